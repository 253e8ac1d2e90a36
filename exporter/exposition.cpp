// The exposition text of a status page: the reader's value tree walked port
// by port, each numeric field a sample of the family its name gives.
#include "exporter/exposition.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "json/reader.h"
#include "poll/lookup.h"
#include "text/utf.h"

namespace ohmlet::exporter {

using poll::PortList;
using poll::ReportedText;
namespace {

using json::JsonValue;
using json::Kind;

// One family: its samples in the order met, under one HELP and TYPE.
struct Family {
  std::string name;
  std::string_view help;
  std::string samples;
};

// The families of one page in the order their first sample was met; the
// exposition format wants each family's samples together.
class Families {
 public:
  void Add(std::string name, std::string_view help, std::string_view labels,
           std::string_view value) {
    auto [at, added] = index_.try_emplace(name, families_.size());
    if (added) families_.push_back({std::move(name), help, {}});
    Family& family = families_[at->second];
    family.samples += family.name;
    family.samples += '{';
    family.samples += labels;
    family.samples += "} ";
    family.samples += value;
    family.samples += '\n';
  }

  std::string Text() const {
    std::string text;
    for (const Family& family : families_) {
      text += "# HELP " + family.name + ' ' + std::string(family.help) + '\n';
      text += "# TYPE " + family.name + " gauge\n";
      text += family.samples;
    }
    return text;
  }

 private:
  std::vector<Family> families_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

constexpr std::string_view kPortHelp =
    "A numeric field of each port of the status page; the field label holds its name.";
constexpr std::string_view kDevstatusHelp =
    "A numeric field of the status page's devstatus object; the field label holds its name.";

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

void AddPort(const JsonValue& port, std::size_t number, Families& families) {
  const json::JsonObject* fields = port.AsObject();
  if (fields == nullptr) return;
  std::string dev;
  if (const JsonValue* kind = port.Item(u"Dev")) {
    if (std::optional<std::u16string> name = ReportedText(*kind, u".")) dev = LabelValue(*name);
  }
  const std::string common = "port=\"" + std::to_string(number) + "\",dev=\"" + dev + "\",field=\"";
  for (const json::JsonMember& field : *fields) {
    if (std::optional<std::string> value = FieldValue(field.value())) {
      families.Add(MetricName("ohmlet_port_", field.key()), kPortHelp,
                   common + LabelValue(field.key()) + '"', *value);
    }
  }
}

void AddGauge(std::string& text, std::string_view name, std::string_view help,
              std::string_view value) {
  text += "# HELP ";
  text += name;
  text += ' ';
  text += help;
  text += "\n# TYPE ";
  text += name;
  text += " gauge\n";
  text += name;
  text += ' ';
  text += value;
  text += '\n';
}

}  // namespace

PageReading ReadPage(std::u16string_view status_text) {
  const json::JsonDocument document = json::ReadDocument(status_text);
  PageReading reading;
  reading.problems = document.Errors().size() + (document.Errors().InvalidJson() ? 1 : 0);
  const json::JsonObject* devstatus = nullptr;
  if (const JsonValue* found = document.Root().Item(u"devstatus")) devstatus = found->AsObject();
  reading.status_page = devstatus != nullptr;
  if (!reading.status_page) return reading;

  Families families;
  if (const json::JsonArray* ports = PortList(document.Root())) {
    std::size_t number = 0;
    for (const JsonValue& port : *ports) AddPort(port, ++number, families);
  }
  for (const json::JsonMember& field : *devstatus) {
    if (std::optional<std::string> value = FieldValue(field.value())) {
      families.Add(MetricName("ohmlet_devstatus_", field.key()), kDevstatusHelp,
                   "field=\"" + LabelValue(field.key()) + '"', *value);
    }
  }
  reading.families = families.Text();
  return reading;
}

std::string ScrapeText(int http_status, const PageReading* reading, double duration_seconds) {
  const bool up = http_status == 200 && reading != nullptr && reading->status_page;
  std::string text;
  AddGauge(text, "ohmlet_up",
           "Whether the status page came with status 200 and holds a devstatus object.",
           up ? "1" : "0");
  AddGauge(text, "ohmlet_scrape_duration_seconds",
           "How long the fetch and the reading of the status page took.",
           SampleValue(duration_seconds));
  AddGauge(text, "ohmlet_http_status_code",
           "The status code of the controller's reply; 0 when no reply came.",
           std::to_string(http_status));
  AddGauge(text, "ohmlet_page_problems",
           "The problems the lenient reader met on the page; 0 for strict JSON.",
           std::to_string(reading != nullptr ? reading->problems : 0));
  if (reading != nullptr) text += reading->families;
  return text;
}

std::string MetricName(std::string_view prefix, std::u16string_view field) {
  std::string name(prefix);
  for (char16_t c : field) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    name += IsNameCharacter(c) ? static_cast<char>(c) : '_';
  }
  return name;
}

std::string LabelValue(std::u16string_view text) {
  const std::string utf8 = text::EncodeUtf8(text);
  std::string escaped;
  escaped.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '"':
        escaped += "\\\"";
        break;
      case '\n':
        escaped += "\\n";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string SampleValue(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char digits[32];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end.ptr);
}

}  // namespace ohmlet::exporter
