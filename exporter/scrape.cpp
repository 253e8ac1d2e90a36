// The families of a status page: the reader's value tree walked port by
// port, each numeric field a sample of the family its name gives.
#include "exporter/scrape.h"

#include <cmath>
#include <map>
#include <utility>

#include "json/reader.h"
#include "poll/lookup.h"
#include "text/ascii.h"
#include "text/utf.h"

namespace ohmlet::exporter {
namespace {

using json::JsonValue;
using json::Kind;

constexpr std::string_view kPortHelp =
    "A numeric field of each port of the status page; the field label holds its name.";
constexpr std::string_view kDevstatusHelp =
    "A numeric field of the status page's devstatus object; the field label holds its name.";

// The families of one page in the order their first sample was met; the
// exposition format wants each family's samples together.
class PageFamilies {
 public:
  void Add(std::string name, std::string_view help, std::vector<Label> labels, std::string value) {
    auto [at, added] = index_.try_emplace(name, families_.size());
    if (added) families_.push_back({std::move(name), std::string(help), MetricType::kGauge, {}});
    families_[at->second].samples.push_back({std::move(labels), std::move(value)});
  }

  std::vector<Family> Take() && { return std::move(families_); }

 private:
  std::vector<Family> families_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

// The sample value of a field, or nothing for a field that is not numeric.
// Numbers keep the text form that ohmlet writes, so both read the same.
std::optional<std::string> FieldValue(const JsonValue& value) {
  switch (value.kind()) {
    case Kind::kBoolean:
      return value.AsBoolean() ? "1" : "0";
    case Kind::kInteger:
      return text::EncodeUtf8(*value.TextForm(u"."));
    case Kind::kDouble:
      if (!std::isfinite(value.AsDouble())) return SampleValue(value.AsDouble());
      return text::EncodeUtf8(*value.TextForm(u"."));
    default:
      return std::nullopt;
  }
}

bool IsNameCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

void AddPort(const JsonValue& port, std::size_t number, PageFamilies& families) {
  const json::Maybe<json::JsonObject> fields = port.AsObject();
  if (!fields) return;
  std::string dev;
  if (const JsonValue* kind = port.Item(u"Dev")) {
    if (std::optional<std::u16string> name = poll::ReportedText(*kind, u".")) {
      dev = text::EncodeUtf8(*name);
    }
  }
  const std::string position = std::to_string(number);
  for (const json::JsonMember& field : *fields) {
    if (std::optional<std::string> value = FieldValue(field.value())) {
      families.Add(MetricName("ohmlet_port_", field.key()), kPortHelp,
                   {{"port", position}, {"dev", dev}, {"field", text::EncodeUtf8(field.key())}},
                   std::move(*value));
    }
  }
}

}  // namespace

PageReading ReadPage(std::u16string_view status_text) {
  const json::JsonDocument document = json::ReadDocument(status_text);
  PageReading reading;
  reading.problems = document.Errors().size() + (document.Errors().InvalidJson() ? 1 : 0);
  json::Maybe<json::JsonObject> devstatus;
  if (const JsonValue* found = document.Root().Item(u"devstatus")) devstatus = found->AsObject();
  reading.status_page = devstatus.has_value();
  if (!reading.status_page) return reading;

  PageFamilies families;
  if (const json::Maybe<json::JsonArray> ports = poll::PortList(document.Root())) {
    std::size_t number = 0;
    for (const JsonValue& port : *ports) AddPort(port, ++number, families);
  }
  for (const json::JsonMember& field : *devstatus) {
    if (std::optional<std::string> value = FieldValue(field.value())) {
      families.Add(MetricName("ohmlet_devstatus_", field.key()), kDevstatusHelp,
                   {{"field", text::EncodeUtf8(field.key())}}, std::move(*value));
    }
  }
  reading.families = std::move(families).Take();
  return reading;
}

std::vector<Family> ScrapeFamilies(int http_status, std::optional<PageReading> reading,
                                   double duration_seconds) {
  const bool up = http_status == 200 && reading && reading->status_page;
  std::vector<Family> families;
  families.reserve(4 + (reading ? reading->families.size() : 0));
  families.push_back(SingleSample(
      "ohmlet_up", "Whether the status page came with status 200 and holds a devstatus object.",
      MetricType::kGauge, up ? "1" : "0"));
  families.push_back(SingleSample("ohmlet_scrape_duration_seconds",
                                  "How long the fetch and the reading of the status page took.",
                                  MetricType::kGauge, SampleValue(duration_seconds)));
  families.push_back(SingleSample(
      "ohmlet_http_status_code", "The status code of the controller's reply; 0 when no reply came.",
      MetricType::kGauge, std::to_string(http_status)));
  families.push_back(SingleSample(
      "ohmlet_page_problems", "The problems the lenient reader met on the page; 0 for strict JSON.",
      MetricType::kGauge, std::to_string(reading ? reading->problems : 0)));
  if (reading) {
    for (Family& family : reading->families) families.push_back(std::move(family));
  }
  return families;
}

std::string MetricName(std::string_view prefix, std::u16string_view field) {
  std::string name(prefix);
  for (const char16_t field_char : field) {
    const char16_t c = text::AsciiLower(field_char);
    name += IsNameCharacter(c) ? static_cast<char>(c) : '_';
  }
  return name;
}

}  // namespace ohmlet::exporter
