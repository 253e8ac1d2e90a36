// Listing a status page's fields, port by port, with the lookup's own rules.
#include "tools/field_list.h"

#include <algorithm>
#include <map>

#include "driver/lookup.h"
#include "json/reader.h"
#include "text/decimal.h"

namespace ohmlet {
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using json::Kind;

std::u16string PortLabel(std::size_t number) {
  return u"ports[" + text::DecimalText(static_cast<std::int64_t>(number)) + u"]";
}

// Why a value gives no text for the report, when it gives none.
std::u16string_view Missing(const JsonValue& value) {
  switch (value.kind()) {
    case Kind::kNull:
      return u"(null: passed over)";
    case Kind::kObject:
      return u"(an object: passed over)";
    case Kind::kArray:
      return u"(a list: passed over)";
    // The remaining kinds come here only after ReportedText gave no text or an empty one, which
    // FieldList tests before it calls.
    default:
      return u"(empty: passed over)";
  }
}

// The port each field name is taken from: the first whose field gives text.
std::map<std::u16string_view, std::size_t> FirstPorts(const JsonArray& ports,
                                                      std::u16string_view separator) {
  // The keys are views, not copies, so the text they refer to must outlive the map.
  std::map<std::u16string_view, std::size_t> first;
  std::size_t number = 0;
  for (const JsonValue& port : ports) {
    // Counted before the object test, so a port that is passed over still takes a number and the
    // numbers agree with those FieldList prints.
    ++number;
    const JsonObject* fields = port.AsObject();
    if (fields == nullptr) continue;
    for (const json::JsonMember& field : *fields) {
      const std::optional<std::u16string> text = ReportedText(field.value(), separator);
      // emplace leaves an existing entry alone, so the earliest port wins: when a field is null in
      // port 1 and has text in ports 2 and 3, the entry is 2.
      if (text && !text->empty()) first.emplace(field.key(), number);
    }
  }
  return first;
}

}  // namespace

std::optional<std::u16string> FieldList(std::u16string_view status_text,
                                        std::u16string_view decimal_separator) {
  const json::JsonDocument document = json::ReadDocument(status_text);
  const JsonArray* ports = PortList(document.Root());
  if (ports == nullptr) return std::nullopt;

  // A pass over all ports comes first, so that the listing below can tell for each field whether
  // an earlier port supplies it.
  const auto first = FirstPorts(*ports, decimal_separator);
  std::u16string list =
      u"Each field name with the text ohmlet writes for it; a name is taken from\n"
      u"the first port that gives it as text.\n";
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
    std::size_t width = 0;
    for (const json::JsonMember& field : *fields) width = std::max(width, field.key().size());
    for (const json::JsonMember& field : *fields) {
      list += u"  ";
      list += field.key();
      // Pads to the longest name of this port plus two spaces: with a width of 10, a name of 4
      // gets 8. The width is the maximum over these same names, so the subtraction cannot wrap
      // below zero.
      list.append(width - field.key().size() + 2, u' ');
      const std::optional<std::u16string> text = ReportedText(field.value(), decimal_separator);
      if (!text || text->empty()) {
        list += Missing(field.value());
      } else {
        list += *text;
        // The entry exists because FirstPorts applied the same test with the same separator; if
        // the two tests differed, at() could throw.
        const std::size_t from = first.at(field.key());
        if (from != number) list += u"  (ohmlet uses " + PortLabel(from) + u")";
      }
      list += u'\n';
    }
  }
  if (number == 0) list += u"the ports list is empty\n";
  return list;
}

}  // namespace ohmlet
