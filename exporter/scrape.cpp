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
  // The limit covers the whole page, since ReadPage hands one PageFamilies to the ports and then
  // to the devstatus fields.
  explicit PageFamilies(std::size_t max_samples) : samples_left_(max_samples) {}

  // False, with nothing added, once max_samples samples are in.
  bool Add(std::string name, std::string_view help, std::vector<Label> labels, std::string value) {
    // Tested before anything changes, so a refused sample leaves no empty family and no bytes
    // behind. With max_samples 0 the first Add is refused already.
    if (samples_left_ == 0) return false;
    --samples_left_;
    // The name goes in as an lvalue, so the map copies it and it is still whole for the move into
    // the new family below. The number stored is the place that family is about to take: 0 for the
    // first, 1 for the next new name.
    auto [at, added] = index_.try_emplace(name, families_.size());
    if (added) {
      families_.push_back({std::move(name), std::string(help), MetricType::kGauge, {}});
      const Family& family = families_.back();
      // The name is counted twice, for the family's copy and the index's key.
      bytes_ +=
          sizeof(Family) + kIndexNodeBytes + 2 * HeapBytes(family.name) + HeapBytes(family.help);
    }
    // Reached through its position rather than a kept pointer, because families_ moves its
    // elements when it grows.
    Sample& sample =
        families_[at->second].samples.emplace_back(Sample{std::move(labels), std::move(value)});
    bytes_ += sizeof(Sample) + HeapBytes(sample.value);
    for (const Label& label : sample.labels) {
      bytes_ += sizeof(Label) + HeapBytes(label.name) + HeapBytes(label.value);
    }
    return true;
  }

  std::size_t bytes() const { return bytes_; }
  // Callable only on an rvalue: afterwards index_ still holds positions in a vector that has been
  // moved away, so no Add may follow.
  std::vector<Family> Take() && { return std::move(families_); }

 private:
  // A node of the name index, apart from its name's own text.
  static constexpr std::size_t kIndexNodeBytes = 64 + sizeof(std::string);

  // The text a string keeps beside itself, once it is too long to hold inside.
  static std::size_t HeapBytes(const std::string& text) {
    // An empty string's capacity is the room inside the object. Where that is 15, a text of 15
    // characters counts 0, and one with capacity 40 counts 41, with the terminating null.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
  }

  std::vector<Family> families_;
  // Family name to its position in families_; the two grow together, one entry for each family.
  std::map<std::string, std::size_t, std::less<>> index_;
  std::size_t samples_left_;
  std::size_t bytes_ = 0;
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
      // Infinities and NaN go through SampleValue, as the scrape's duration does, and not through
      // the JSON text form.
      if (!std::isfinite(value.AsDouble())) return SampleValue(value.AsDouble());
      return text::EncodeUtf8(*value.TextForm(u"."));
    // The kind decides, not the look of the text: a string "12" gives no sample.
    default:
      return std::nullopt;
  }
}

// Upper case is missing because MetricName lowers each character first. Whatever passes is ASCII,
// so the cast to char there loses nothing.
bool IsNameCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// False once the families take no more samples.
bool AddPort(const JsonValue& port, std::size_t number, PageFamilies& families) {
  const json::Maybe<json::JsonObject> fields = port.AsObject();
  // A port that is no object is passed over, and true lets the walk go on to the next one.
  if (!fields) return true;
  std::string dev;
  if (const JsonValue* kind = port.Item(u"Dev")) {
    if (std::optional<std::u16string> name = poll::ReportedText(*kind, u".")) {
      dev = text::EncodeUtf8(*name);
    }
  }
  const std::string position = std::to_string(number);
  // "Dev" is not skipped here: when it is numeric it gives a sample of its own besides filling the
  // dev label.
  for (const json::JsonMember& field : *fields) {
    if (std::optional<std::string> value = FieldValue(field.value())) {
      if (!families.Add(
              MetricName("ohmlet_port_", field.key()), kPortHelp,
              {{"port", position}, {"dev", dev}, {"field", text::EncodeUtf8(field.key())}},
              std::move(*value))) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

PageReading ReadPage(std::u16string_view status_text, std::size_t max_samples) {
  const json::JsonDocument document = json::ReadDocument(status_text);
  PageReading reading;
  // Set before the early return below, so a page without devstatus still reports its problems.
  reading.problems = document.Errors().size() + (document.Errors().InvalidJson() ? 1 : 0);
  json::Maybe<json::JsonObject> devstatus;
  if (const JsonValue* found = document.Root().Item(u"devstatus")) devstatus = found->AsObject();
  reading.status_page = devstatus.has_value();
  if (!reading.status_page) return reading;

  PageFamilies families(max_samples);
  bool all_taken = true;
  if (const json::Maybe<json::JsonArray> ports = poll::PortList(document.Root())) {
    std::size_t number = 0;
    for (const JsonValue& port : *ports) {
      // The number rises for skipped entries too: in a list of object, null, object the samples
      // carry port 1 and port 3.
      all_taken = AddPort(port, ++number, families);
      if (!all_taken) break;
    }
  }
  for (const json::JsonMember& field : *devstatus) {
    // Also stops at once when the ports have already used up the samples.
    if (!all_taken) break;
    if (std::optional<std::string> value = FieldValue(field.value())) {
      all_taken = families.Add(MetricName("ohmlet_devstatus_", field.key()), kDevstatusHelp,
                               {{"field", text::EncodeUtf8(field.key())}}, std::move(*value));
    }
  }
  // Only a sample beyond the limit sets this. With max_samples 2, two numeric fields fit; a third
  // makes Add return false, and the two already gathered are dropped with `families`.
  reading.too_many_samples = !all_taken;
  if (all_taken) {
    reading.family_bytes = families.bytes();
    reading.families = std::move(families).Take();
  }
  return reading;
}

std::vector<Family> ScrapeFamilies(int http_status, std::optional<PageReading> reading,
                                   double duration_seconds) {
  const bool up =
      http_status == 200 && reading && reading->status_page && !reading->too_many_samples;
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
    // Added whatever `up` says: a reading with families passed with status 500 gives ohmlet_up 0
    // and the families as well.
    for (Family& family : reading->families) families.push_back(std::move(family));
  }
  return families;
}

std::string MetricName(std::string_view prefix, std::u16string_view field) {
  std::string name(prefix);
  for (const char16_t field_char : field) {
    const char16_t c = text::AsciiLower(field_char);
    // With the prefix "ohmlet_port_", the field "Volts-AC" gives "ohmlet_port_volts_ac"; a
    // surrogate pair gives two underscores.
    name += IsNameCharacter(c) ? static_cast<char>(c) : '_';
  }
  return name;
}

}  // namespace ohmlet::exporter
