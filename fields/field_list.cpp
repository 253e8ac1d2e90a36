// Listing a status page's fields with the lookup's own rules: which text each
// field gives, and which argument reads it.
#include "fields/field_list.h"

#include <algorithm>
#include <map>
#include <set>

#include "json/reader.h"
#include "poll/lookup.h"
#include "poll/selector.h"
#include "text/decimal.h"

namespace ohmlet::fields {

using poll::NumberOf;
using poll::ParseSelector;
using poll::PortList;
using poll::ReportedText;
using poll::Selector;
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using json::Kind;

// Texts wider than this do not widen the column of texts.
constexpr std::size_t kTextColumn = 16;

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

// What the lookup's rules make of the page's ports, gathered in one pass:
// where each plain name is taken from, the first port of each number and of
// each device kind, and every key that some port holds (a key is always
// read as itself, whatever its shape).
struct PortIndex {
  std::map<std::u16string_view, std::size_t> first_text;
  std::map<double, std::size_t> first_number;
  std::map<std::u16string_view, std::size_t> first_device;
  std::set<std::u16string_view> keys;
};

PortIndex IndexPorts(const JsonArray& ports, std::u16string_view separator) {
  PortIndex index;
  std::size_t number = 0;
  for (const JsonValue& port : ports) {
    ++number;
    const JsonObject* fields = port.AsObject();
    if (fields == nullptr) continue;
    for (const json::JsonMember& field : *fields) {
      index.keys.insert(field.key());
      const std::optional<std::u16string> text = ReportedText(field.value(), separator);
      if (text && !text->empty()) index.first_text.emplace(field.key(), number);
    }
    const JsonValue port_number = NumberOf(fields->Item(u"Port"));
    if (port_number.kind() == Kind::kInteger) {
      index.first_number.emplace(port_number.AsInteger(), number);
    } else if (port_number.kind() == Kind::kDouble) {
      index.first_number.emplace(port_number.AsDouble(), number);
    }
    const JsonValue& dev = fields->Item(u"Dev");
    if (dev.kind() == Kind::kString) index.first_device.emplace(dev.AsString(), number);
  }
  return index;
}

// `argument` when it is a selector of `scope` that no port holds as a key.
std::optional<std::u16string> AsSelector(std::u16string argument, Selector::Scope scope,
                                         const PortIndex& index) {
  if (ParseSelector(argument).scope != scope || index.keys.contains(argument)) return std::nullopt;
  return argument;
}

// The selector that reads the field `key` of the port at `number`: by the
// port's number, else by its device kind, when that port is the first one
// the selector matches.
std::optional<std::u16string> PortSelector(std::u16string_view key, const JsonObject& port,
                                           std::size_t number, const PortIndex& index) {
  const std::u16string field(key);
  const JsonValue port_number = NumberOf(port.Item(u"Port"));
  if (port_number.kind() == Kind::kInteger && port_number.AsInteger() >= 0) {
    const auto first = index.first_number.find(port_number.AsInteger());
    if (first != index.first_number.end() && first->second == number) {
      if (auto selector = AsSelector(field + u"@" + text::DecimalText(port_number.AsInteger()),
                                     Selector::Scope::kPortNumber, index)) {
        return selector;
      }
    }
  }
  const JsonValue& dev = port.Item(u"Dev");
  if (dev.kind() == Kind::kString) {
    const auto first = index.first_device.find(dev.AsString());
    if (first != index.first_device.end() && first->second == number) {
      return AsSelector(field + u"@" + std::u16string(dev.AsString()), Selector::Scope::kDevice,
                        index);
    }
  }
  return std::nullopt;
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

// The argument column for a field that only a selector reaches.
std::u16string SelectorNote(const std::optional<std::u16string>& selector, const JsonValue& value) {
  if (!selector) return u"(no argument reads it)";
  if (NumberOf(value).kind() == Kind::kEmpty) return u"(not a number: no selector reads it)";
  return *selector;
}

void ListDevstatus(const JsonObject& devstatus, const JsonArray& ports, const PortIndex& index,
                   std::u16string_view separator, std::u16string& list) {
  Section section;
  for (const json::JsonMember& field : devstatus) {
    if (field.value().AsArray() == &ports) continue;
    const std::optional<std::u16string> text = ReportedText(field.value(), separator);
    if (!text || text->empty()) {
      section.Add(field.key(), std::u16string(NoText(field.value())), {});
      continue;
    }
    const auto selector =
        AsSelector(std::u16string(field.key()) + u"@devstatus", Selector::Scope::kDevstatus, index);
    section.Add(field.key(), *text, SelectorNote(selector, field.value()));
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

  const PortIndex index = IndexPorts(*ports, decimal_separator);
  std::u16string list =
      u"Each field with the text ohmlet writes for it and the argument that reads it.\n"
      u"A plain name is taken from the first port that gives it as text, else 0;\n"
      u"NAME@PORT, NAME@DEV and NAME@devstatus read one place, NAME@DEV+ sums a kind,\n"
      u"and each writes UNKNOWN where it finds no number.\n";
  ListDevstatus(*document.Root().Item(u"devstatus")->AsObject(), *ports, index, decimal_separator,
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
    Section section;
    for (const json::JsonMember& field : *fields) {
      const std::optional<std::u16string> text = ReportedText(field.value(), decimal_separator);
      if (!text || text->empty()) {
        section.Add(field.key(), std::u16string(NoText(field.value())), {});
      } else if (index.first_text.at(field.key()) == number) {
        section.Add(field.key(), *text, std::u16string(field.key()));
      } else {
        section.Add(field.key(), *text,
                    SelectorNote(PortSelector(field.key(), *fields, number, index), field.value()));
      }
    }
    section.AppendTo(list);
  }
  if (number == 0) list += u"the ports list is empty\n";
  return list;
}

}  // namespace ohmlet::fields
