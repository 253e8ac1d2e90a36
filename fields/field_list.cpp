// Listing a status page's fields: which text each field gives, and which
// argument reads it, as the lookup itself answers for each candidate.
#include "fields/field_list.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>

#include "json/reader.h"
#include "poll/lookup.h"
#include "poll/selector.h"
#include "text/decimal.h"

namespace ohmlet::fields {

using poll::FieldLookup;
using poll::kMaxSelectorPort;
using poll::LazySeparator;
using poll::LookUpField;
using poll::NumberOf;
using poll::PortList;
using poll::ReportedText;
using poll::ValueSource;
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using json::Kind;

// What the argument column says of a field whose text is no number.
constexpr std::u16string_view kNotANumber = u"(not a number: no selector reads it)";

// Texts wider than this do not widen the column of texts.
constexpr std::size_t kTextColumn = 16;

// A lookup walks the ports, so each costs up to the page's number of ports,
// and a page of many ports with fields of their own would take hours to list
// (a 16 MiB page holds some hundred thousand ports). The listing's lookups
// walk at most about this many ports in all, about a second, with at least
// kLeastLookups candidates looked up; past that a field says it was not
// looked up. A controller's page of a few ports is always looked up whole.
constexpr std::size_t kPortVisits = 100'000'000;
constexpr std::size_t kLeastLookups = 64;

std::u16string PortLabel(std::size_t number) {
  return u"ports[" + text::DecimalText(static_cast<std::int64_t>(number)) + u"]";
}

// Why a value gives no text for the report, when it gives none.
std::u16string_view NoText(const JsonValue& value) {
  switch (value.kind()) {
    case Kind::kNull:
      return u"(null: passed over)";
    case Kind::kObject:
      return u"(an object: passed over)";
    case Kind::kArray:
      return u"(a list: passed over)";
    default:
      return u"(empty: passed over)";
  }
}

// Which argument reads a field, asked of the lookup itself: a candidate
// reads the field when LookUpField, given it, reads that very value and
// writes the text listed. Each candidate is looked up once, however many
// fields it is tried for.
class ArgumentFinder {
 public:
  ArgumentFinder(const JsonValue& root, std::size_t port_count,
                 std::u16string_view decimal_separator)
      : root_(root),
        separator_(decimal_separator),
        lookups_left_(std::max(kLeastLookups, kPortVisits / std::max<std::size_t>(port_count, 1))) {
  }

  // The first of `candidates` that reads `field` as `text`; else why none does.
  std::u16string ArgumentFor(const JsonValue& field, std::u16string_view text,
                             std::initializer_list<std::u16string_view> candidates) {
    // A text a grapher cannot draw is marked alike wherever it stands, even
    // where a plain name would write it.
    if (NumberOf(field).kind() == Kind::kEmpty) return std::u16string(kNotANumber);
    bool reached = false;
    for (const std::u16string_view candidate : candidates) {
      if (candidate.empty()) continue;
      const Found* found_or_none = LookUp(candidate);
      if (found_or_none == nullptr) return u"(not looked up: too large a page to check each field)";
      const Found& found = *found_or_none;
      if (found.field != &field) continue;
      if (found.text == text) return std::u16string(candidate);
      reached = true;
    }
    // A selector that reaches the field but writes UNKNOWN for it.
    return reached ? std::u16string(kNotANumber) : u"(no argument reads it)";
  }

 private:
  // What one candidate's lookup read.
  struct Found {
    const JsonValue* field;
    std::u16string text;
  };

  // Nothing once the lookups are used up.
  const Found* LookUp(std::u16string_view candidate) {
    auto at = found_.find(candidate);
    if (at == found_.end()) {
      if (lookups_left_ == 0) return nullptr;
      --lookups_left_;
      const FieldLookup lookup = LookUpField(root_, candidate, separator_);
      const bool read =
          lookup.source == ValueSource::kPort || lookup.source == ValueSource::kDevstatus;
      at = found_.emplace(std::u16string(candidate), Found{lookup.field, read ? lookup.text : u""})
               .first;
    }
    return &at->second;
  }

  const JsonValue& root_;
  const LazySeparator separator_;
  std::size_t lookups_left_;
  std::map<std::u16string, Found, std::less<>> found_;
};

// The texts a person would write after "@" for a port: its "Port" as
// written, the whole number it reads as when that is written otherwise
// ("4" for 4.0 or "04"), and its "Dev".
struct PortPlaces {
  std::u16string port;
  std::u16string number;
  std::u16string dev;
};

PortPlaces PlacesOf(const JsonObject& port) {
  PortPlaces places;
  places.port = ReportedText(port.Item(u"Port"), u".").value_or(std::u16string());
  const JsonValue number = NumberOf(port.Item(u"Port"));
  if (number.kind() == Kind::kInteger) {
    places.number = text::DecimalText(number.AsInteger());
  } else if (number.kind() == Kind::kDouble && number.AsDouble() >= 0 &&
             number.AsDouble() <= kMaxSelectorPort &&
             number.AsDouble() == static_cast<std::int32_t>(number.AsDouble())) {
    places.number = text::DecimalText(static_cast<std::int32_t>(number.AsDouble()));
  }
  if (places.number == places.port) places.number.clear();
  places.dev = ReportedText(port.Item(u"Dev"), u".").value_or(std::u16string());
  return places;
}

std::u16string At(std::u16string_view key, std::u16string_view place) {
  if (place.empty()) return {};
  return std::u16string(key) + u"@" + std::u16string(place);
}

// One section of the listing: its fields' lines, in columns.
class Section {
 public:
  void Add(std::u16string_view name, std::u16string text, std::u16string argument) {
    name_width_ = std::max(name_width_, name.size());
    if (text.size() <= kTextColumn) text_width_ = std::max(text_width_, text.size());
    rows_.push_back({name, std::move(text), std::move(argument)});
  }

  void AppendTo(std::u16string& list) const {
    for (const Row& row : rows_) {
      list += u"  ";
      list += row.name;
      list.append(name_width_ - row.name.size() + 2, u' ');
      list += row.text;
      if (!row.argument.empty()) {
        list.append(text_width_ > row.text.size() ? text_width_ - row.text.size() + 2 : 2, u' ');
        list += row.argument;
      }
      list += u'\n';
    }
  }

 private:
  struct Row {
    std::u16string_view name;
    std::u16string text;
    std::u16string argument;
  };
  std::vector<Row> rows_;
  std::size_t name_width_ = 0;
  std::size_t text_width_ = 0;
};

void ListDevstatus(const JsonObject& devstatus, const JsonArray& ports, ArgumentFinder& finder,
                   std::u16string_view separator, std::u16string& list) {
  Section section;
  for (const json::JsonMember& field : devstatus) {
    if (field.value().AsArray() == &ports) continue;
    const std::optional<std::u16string> text = ReportedText(field.value(), separator);
    if (!text || text->empty()) {
      section.Add(field.key(), std::u16string(NoText(field.value())), {});
      continue;
    }
    section.Add(field.key(), *text,
                finder.ArgumentFor(field.value(), *text, {At(field.key(), u"devstatus")}));
  }
  list += u"devstatus\n";
  section.AppendTo(list);
}

}  // namespace

std::optional<std::u16string> FieldList(std::u16string_view status_text,
                                        std::u16string_view decimal_separator) {
  const json::JsonDocument document = json::ReadDocument(status_text);
  const JsonArray* ports = PortList(document.Root());
  if (ports == nullptr) return std::nullopt;

  ArgumentFinder finder(document.Root(), static_cast<std::size_t>(ports->Count()),
                        decimal_separator);
  std::u16string list =
      u"Each field with the text ohmlet writes for it and the argument that reads it.\n"
      u"A plain name is taken from the first port that gives it as text, else 0;\n"
      u"NAME@PORT, NAME@DEV and NAME@devstatus read one place, NAME@DEV+ sums a kind,\n"
      u"and each writes UNKNOWN where it finds no number.\n";
  ListDevstatus(*document.Root().Item(u"devstatus")->AsObject(), *ports, finder, decimal_separator,
                list);
  std::size_t number = 0;
  for (const JsonValue& port : *ports) {
    ++number;
    list += PortLabel(number);
    const JsonObject* fields = port.AsObject();
    if (fields == nullptr) {
      list += u": not an object, passed over\n";
      continue;
    }
    list += u'\n';
    const PortPlaces places = PlacesOf(*fields);
    Section section;
    for (const json::JsonMember& field : *fields) {
      const std::optional<std::u16string> text = ReportedText(field.value(), decimal_separator);
      if (!text || text->empty()) {
        section.Add(field.key(), std::u16string(NoText(field.value())), {});
        continue;
      }
      const std::u16string_view key = field.key();
      section.Add(key, *text,
                  finder.ArgumentFor(
                      field.value(), *text,
                      {key, At(key, places.port), At(key, places.number), At(key, places.dev)}));
    }
    section.AppendTo(list);
  }
  if (number == 0) list += u"the ports list is empty\n";
  return list;
}

}  // namespace ohmlet::fields
