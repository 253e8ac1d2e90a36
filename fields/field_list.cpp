// Listing a status page's fields: which text each field gives, and which
// argument reads it, as the lookup itself answers for each candidate.
#include "fields/field_list.h"

#include <algorithm>

#include "fields/argument_finder.h"
#include "json/reader.h"
#include "poll/lookup.h"
#include "text/decimal.h"
#include "text/terminal.h"

namespace ohmlet::fields {

using poll::PortList;
using poll::ReportedText;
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

// One section of the listing: its fields' lines, in columns. Each column
// holds the page's text, so it is escaped for the terminal, and the columns
// are as wide as what is shown.
class Section {
 public:
  void Add(std::u16string_view name, std::u16string_view text, std::u16string_view argument) {
    Row row{text::EscapeForTerminal(name), text::EscapeForTerminal(text),
            text::EscapeForTerminal(argument)};
    name_width_ = std::max(name_width_, row.name.size());
    if (row.text.size() <= kTextColumn) text_width_ = std::max(text_width_, row.text.size());
    rows_.push_back(std::move(row));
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
    std::u16string name;
    std::u16string text;
    std::u16string argument;
  };
  std::vector<Row> rows_;
  std::size_t name_width_ = 0;
  std::size_t text_width_ = 0;
};

void ListDevstatus(const JsonObject& devstatus, ArgumentFinder& finder,
                   std::u16string_view separator, std::u16string& list) {
  Section section;
  for (const json::JsonMember& field : devstatus) {
    // The member the port list is: an empty list is no container of its
    // own (json/value.h), so it is known by its key.
    if (field.key() == poll::kPortListKey) continue;
    const std::optional<std::u16string> text = ReportedText(field.value(), separator);
    if (!text || text->empty()) {
      section.Add(field.key(), NoText(field.value()), {});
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
  const json::Maybe<JsonArray> ports = PortList(document.Root());
  if (!ports) return std::nullopt;

  ArgumentFinder finder(document.Root(), static_cast<std::size_t>(ports->Count()),
                        decimal_separator);
  std::u16string list =
      u"Each field with the text ohmlet writes for it and the argument that reads it.\n"
      u"A plain name is taken from the first port that gives it as text, else 0;\n"
      u"NAME@PORT, NAME@DEV and NAME@devstatus read one place, NAME@DEV+ sums a kind,\n"
      u"and each writes UNKNOWN where it finds no number.\n";
  ListDevstatus(*document.Root().Item(u"devstatus")->AsObject(), finder, decimal_separator, list);
  std::size_t number = 0;
  for (const JsonValue& port : *ports) {
    ++number;
    list += PortLabel(number);
    const json::Maybe<JsonObject> fields = port.AsObject();
    if (!fields) {
      list += u": not an object, passed over\n";
      continue;
    }
    list += u'\n';
    const PortPlaces places = PlacesOf(*fields);
    Section section;
    for (const json::JsonMember& field : *fields) {
      const std::optional<std::u16string> text = ReportedText(field.value(), decimal_separator);
      if (!text || text->empty()) {
        section.Add(field.key(), NoText(field.value()), {});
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
