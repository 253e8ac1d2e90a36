// The port value lookup over the value tree of the status page.
#include "poll/lookup.h"

#include <cmath>
#include <limits>

#include "json/number.h"
#include "json/reader.h"
#include "poll/report.h"
#include "poll/selector.h"
#include "text/decimal.h"

namespace ohmlet::poll {
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using json::Kind;

// The text of a field for a person reading where a value came from; empty
// when the port has none.
std::u16string PlainText(const JsonObject& port, std::u16string_view name) {
  // A fixed "." is used here, so building a PortRef never asks the LazySeparator, and a port is
  // named the same way under any locale.
  return ReportedText(port.Item(name), u".").value_or(std::u16string());
}

// `position` counts from 1, because callers raise it before they use it. They raise it for entries
// that are no objects too, so it stays the true place in the list.
PortRef RefTo(const JsonObject& port, std::size_t position) {
  return {position, PlainText(port, u"Port"), PlainText(port, u"Dev")};
}

// Counts a port passed over, and keeps the first few: a page may hold the
// field without a text in every one of its ports.
void PassOver(FieldLookup& lookup, const JsonObject& port, std::size_t position, Missing why,
              const JsonValue& field) {
  // The count goes up on every call, before the limit is tested, so it stays complete after the
  // list is full: the ninth port makes the count 9 and leaves eight entries.
  if (lookup.passed_over_count++ >= kPassedOverKept) return;
  // An Empty value stands for a field that is not there, so it is kept as nullptr. Other values
  // are kept by address and need the document to outlive the lookup.
  lookup.passed_over.push_back(
      {RefTo(port, position), why, field.kind() == Kind::kEmpty ? nullptr : &field});
}

// An optional "-", digits, and optionally "." and digits.
bool IsPlainDecimal(std::u16string_view text) {
  // `at` is the reading place that the lambda and the checks below share; it starts past a leading
  // "-".
  std::size_t at = !text.empty() && text.front() == u'-' ? 1 : 0;
  const auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') ++at;
    // True only when at least one digit was read. That refuses "-" and ".5" at the first call and
    // "5." at the second.
    return at > from;
  };
  if (!digits()) return false;
  if (at < text.size() && text[at] == u'.') {
    ++at;
    if (!digits()) return false;
  }
  // Something left over means no plain decimal: in "1e3" the digits stop at "e", with `at` 1 of 3.
  return at == text.size();
}

}  // namespace

// The kind of the result is the answer: kInteger or kDouble for a number, kEmpty for none. Callers
// test for kEmpty before they use the value.
JsonValue NumberOf(const JsonValue& value) {
  switch (value.kind()) {
    case Kind::kInteger:
    case Kind::kDouble:
      return value;
    case Kind::kString: {
      const std::u16string_view text = value.AsString();
      // The shape is checked before the JSON number reader sees the text, so the forms a selector
      // takes do not depend on what that reader would accept.
      if (!IsPlainDecimal(text)) return {};
      const json::NumberRead number = json::ReadNumberRun(text);
      // A text of the right shape can still fail to read; it then counts as no number, and
      // NoNumber reports kNotANumber for it.
      return number.failure() ? JsonValue() : number.value();
    }
    default:
      return {};
  }
}

namespace {

// Why a field present on the page gives no number: it has no text form, its
// text is empty, or it is no number.
Missing NoNumber(const JsonValue& field) {
  // Asked only once NumberOf has found no number, so an Integer or a Double does not get here, and
  // a String that does is either empty or not readable as a number.
  switch (field.kind()) {
    case Kind::kEmpty:
      return Missing::kNoField;
    case Kind::kNull:
    case Kind::kObject:
    case Kind::kArray:
      return Missing::kNoTextForm;
    case Kind::kString:
      return field.AsString().empty() ? Missing::kEmptyText : Missing::kNotANumber;
    default:
      return Missing::kNotANumber;
  }
}

// The text form is dereferenced unchecked, which relies on a Double having one. Calling Get() here
// may be what first looks the separator up.
std::u16string DoubleText(double value, const LazySeparator& decimal_separator) {
  return *JsonValue::Double(value).TextForm(decimal_separator.Get());
}

// A value's text as a selector writes it: a number's, else nothing.
std::optional<std::u16string> NumberText(const JsonValue& field,
                                         const LazySeparator& decimal_separator) {
  // NumberOf only decides whether there is a number; the text is taken from the field itself. A
  // String "04.50" is therefore reported as "04.50", not rewritten from its value.
  if (NumberOf(field).kind() == Kind::kEmpty) return std::nullopt;
  switch (field.kind()) {
    case Kind::kInteger:
      return text::DecimalText(field.AsInteger());
    case Kind::kDouble:
      return DoubleText(field.AsDouble(), decimal_separator);
    default:
      return std::u16string(field.AsString());  // a plain decimal, as it stands
  }
}

// `source` is left at its initial kDefault. LookUpPlain also starts from this result and
// overwrites it when a port gives a text.
FieldLookup Default(Missing missing) {
  FieldLookup lookup;
  lookup.text = u"0";
  lookup.missing = missing;
  return lookup;
}

// LookUpSum keeps this as its working result, so each early return there already carries the
// UNKNOWN text and source.
FieldLookup Unknown(Missing missing) {
  FieldLookup lookup;
  lookup.text = kUnknownText;
  lookup.source = ValueSource::kUnknown;
  lookup.missing = missing;
  return lookup;
}

// The first port, in list order, whose field gives a non-empty text.
FieldLookup LookUpPlain(const json::Maybe<JsonArray>& ports, std::u16string_view name,
                        const LazySeparator& decimal_separator) {
  if (!ports) return Default(Missing::kNoPortList);
  // kNoField stands only if no port holds the field; the first port at fault or the first text
  // found replaces it.
  FieldLookup lookup = Default(Missing::kNoField);
  std::size_t position = 0;
  for (const JsonValue& port : *ports) {
    ++position;
    const json::Maybe<JsonObject> fields = port.AsObject();
    if (!fields) continue;
    const JsonValue& field = fields->Item(name);
    // A port without the field is skipped and not recorded, whereas LookUpSum records such a port
    // as passed over.
    if (field.kind() == Kind::kEmpty) continue;
    // Only a Double's text form uses the separator.
    const std::u16string_view separator =
        field.kind() == Kind::kDouble ? decimal_separator.Get() : u".";
    std::optional<std::u16string> text = ReportedText(field, separator);
    if (text && !text->empty()) {
      // This overwrites what an earlier port at fault left in `missing`, `port` and `field`, but
      // keeps `passed_over`. With the values "" and "7", the result is "7" from port 2, with port
      // 1 listed as passed over.
      lookup.text = std::move(*text);
      lookup.source = ValueSource::kPort;
      lookup.missing = Missing::kNone;
      lookup.port = RefTo(*fields, position);
      lookup.field = &field;
      return lookup;
    }
    const Missing why = text ? Missing::kEmptyText : Missing::kNoTextForm;
    // `field` is still null only at the first port at fault, so later ones are listed but do not
    // replace it as the reason.
    if (lookup.field == nullptr) {
      lookup.missing = why;
      lookup.port = RefTo(*fields, position);
      lookup.field = &field;
    }
    PassOver(lookup, *fields, position, why, field);
  }
  return lookup;
}

// Whether some port holds `name` as a key: then it is that key, whatever
// its shape, so that no page that reads today reads differently.
bool SomePortHolds(const json::Maybe<JsonArray>& ports, std::u16string_view name) {
  if (!ports) return false;
  for (const JsonValue& port : *ports) {
    const json::Maybe<JsonObject> fields = port.AsObject();
    // A key that holds null counts as held, since only kEmpty means absent. The argument is then a
    // plain name even if no port gives a text for it.
    if (fields && fields->Item(name).kind() != Kind::kEmpty) return true;
  }
  return false;
}

// The number of one field in one place.
FieldLookup ReadNumber(const JsonValue& field, const LazySeparator& decimal_separator) {
  std::optional<std::u16string> text = NumberText(field, decimal_separator);
  FieldLookup lookup = text ? FieldLookup() : Unknown(NoNumber(field));
  if (text) {
    lookup.text = std::move(*text);
    lookup.source = ValueSource::kPort;
  }
  // Set for a number found and for a value at fault alike; it stays nullptr when the field is not
  // there.
  if (field.kind() != Kind::kEmpty) lookup.field = &field;
  return lookup;
}

// Any scope but kPortNumber is compared by device, which serves both kDevice and kDeviceSum. The
// comparison is exact, case included, and a "Dev" that is no String never matches.
bool MatchesPort(const JsonObject& port, const Selector& selector) {
  if (selector.scope == Selector::Scope::kPortNumber) {
    const JsonValue number = NumberOf(port.Item(u"Port"));
    if (number.kind() == Kind::kInteger) return number.AsInteger() == selector.port_number;
    // A 32-bit port number converts to double exactly, so 4.0 matches 4 and 4.5 matches no port. A
    // "Port" that is no number fails the kind test.
    return number.kind() == Kind::kDouble && number.AsDouble() == selector.port_number;
  }
  const JsonValue& dev = port.Item(u"Dev");
  return dev.kind() == Kind::kString && dev.AsString() == selector.device;
}

// The field of the first port that the selector names.
FieldLookup LookUpInPort(const json::Maybe<JsonArray>& ports, const Selector& selector,
                         const LazySeparator& decimal_separator) {
  if (!ports) return Unknown(Missing::kNoPortList);
  std::size_t position = 0;
  for (const JsonValue& port : *ports) {
    ++position;
    const json::Maybe<JsonObject> fields = port.AsObject();
    if (!fields || !MatchesPort(*fields, selector)) continue;
    // The first match ends the search even when its field gives no number. The result is then
    // UNKNOWN with this port at fault; a later port with the same number or device is not tried.
    FieldLookup lookup = ReadNumber(fields->Item(selector.field), decimal_separator);
    lookup.port = RefTo(*fields, position);
    return lookup;
  }
  return Unknown(selector.scope == Selector::Scope::kPortNumber ? Missing::kNoSuchPort
                                                                : Missing::kNoSuchDevice);
}

// The field summed over every port of the selector's kind.
FieldLookup LookUpSum(const json::Maybe<JsonArray>& ports, const Selector& selector,
                      const LazySeparator& decimal_separator) {
  if (!ports) return Unknown(Missing::kNoPortList);
  // Integers add exactly (a page holds far fewer than 2^32 of them); the
  // Doubles apart.
  std::int64_t integers = 0;
  double doubles = 0;
  bool only_integers = true;
  bool any_port = false;
  FieldLookup lookup = Unknown(Missing::kNoNumericAddend);
  std::size_t position = 0;
  for (const JsonValue& port : *ports) {
    ++position;
    const json::Maybe<JsonObject> fields = port.AsObject();
    if (!fields || !MatchesPort(*fields, selector)) continue;
    // Tells "no port of this kind" (kNoSuchDevice) from "ports of this kind, but none with a
    // number" (kNoNumericAddend).
    any_port = true;
    const JsonValue& field = fields->Item(selector.field);
    const JsonValue number = NumberOf(field);
    if (number.kind() == Kind::kEmpty) {
      PassOver(lookup, *fields, position, NoNumber(field), field);
      continue;
    }
    if (number.kind() == Kind::kInteger) {
      integers += number.AsInteger();
    } else {
      doubles += number.AsDouble();
      // One Double among the addends puts the whole sum under the Double rule, even if the total
      // is whole: 2 and 3.0 are written as the Double 5.
      only_integers = false;
    }
    lookup.addends.push_back(RefTo(*fields, position));
  }
  if (!any_port) return Unknown(Missing::kNoSuchDevice);
  // Still UNKNOWN with kNoNumericAddend, and `passed_over` tells why each port kept there gave
  // nothing.
  if (lookup.addends.empty()) return lookup;
  // The 64-bit total is tested, not the addends: 2147483647 and 1 make 2147483648, which is past
  // 32 bits and so is written as a Double.
  if (only_integers && integers >= std::numeric_limits<std::int32_t>::min() &&
      integers <= std::numeric_limits<std::int32_t>::max()) {
    lookup.text = text::DecimalText(integers);
  } else {
    const double sum = static_cast<double>(integers) + doubles;
    // Finite addends can still overflow: 1e308 and 1e308 add up to infinity. The text stays
    // UNKNOWN, while `addends` keeps the ports that were added.
    if (!std::isfinite(sum)) {
      lookup.missing = Missing::kSumOutOfRange;
      return lookup;
    }
    lookup.text = DoubleText(sum, decimal_separator);
  }
  lookup.source = ValueSource::kSum;
  lookup.missing = Missing::kNone;
  return lookup;
}

FieldLookup LookUpInDevstatus(const JsonValue& root, const Selector& selector,
                              const LazySeparator& decimal_separator) {
  const JsonValue* devstatus = root.Item(u"devstatus");
  const json::Maybe<JsonObject> fields =
      devstatus != nullptr ? devstatus->AsObject() : json::Maybe<JsonObject>();
  if (!fields) return Unknown(Missing::kNoPortList);
  FieldLookup lookup = ReadNumber(fields->Item(selector.field), decimal_separator);
  // ReadNumber marks any number found as kPort, so only that is renamed; an UNKNOWN result keeps
  // its source. `port` stays unset, as no port was read.
  if (lookup.source == ValueSource::kPort) lookup.source = ValueSource::kDevstatus;
  return lookup;
}

}  // namespace

// Each step needs the one before it, so a missing key or a "ports" that is no list ends in an
// empty Maybe, not an error.
json::Maybe<JsonArray> PortList(const JsonValue& root) {
  const JsonValue* devstatus = root.Item(u"devstatus");
  const JsonValue* ports = devstatus != nullptr ? devstatus->Item(kPortListKey) : nullptr;
  return ports != nullptr ? ports->AsArray() : json::Maybe<JsonArray>();
}

std::optional<std::u16string> ReportedText(const JsonValue& value,
                                           std::u16string_view decimal_separator) {
  // No text and an empty text are different answers here; LookUpPlain reports them as kNoTextForm
  // and kEmptyText. Blanking keeps the length, so a text of one line break becomes " " and counts
  // as found.
  std::optional<std::u16string> text = value.TextForm(decimal_separator);
  if (text) BlankLineBreaks(*text);
  return text;
}

FieldLookup LookUpField(const JsonValue& root, std::optional<std::u16string_view> argument,
                        const LazySeparator& decimal_separator) {
  if (!argument) return Default(Missing::kNoFieldName);
  const json::Maybe<JsonArray> ports = PortList(root);
  Selector selector = ParseSelector(*argument);
  if (selector.scope != Selector::Scope::kPlain && SomePortHolds(ports, *argument)) {
    // Starting from a fresh Selector also clears the device and port number that were parsed. If a
    // port has the key "Out_I@4", the scope becomes kPlain and the field is that whole text.
    selector = Selector();
    selector.field = *argument;
  }
  FieldLookup lookup;
  switch (selector.scope) {
    case Selector::Scope::kPlain:
      lookup = LookUpPlain(ports, *argument, decimal_separator);
      break;
    case Selector::Scope::kPortNumber:
    case Selector::Scope::kDevice:
      lookup = LookUpInPort(ports, selector, decimal_separator);
      break;
    case Selector::Scope::kDeviceSum:
      lookup = LookUpSum(ports, selector, decimal_separator);
      break;
    case Selector::Scope::kDevstatus:
      lookup = LookUpInDevstatus(root, selector, decimal_separator);
      break;
  }
  // Set last, because each case above replaces the whole lookup. Its views need the argument's
  // text to outlive the result.
  lookup.selector = selector;
  return lookup;
}

PortValues LookUpPortValues(const JsonValue& root, const FieldNames& names,
                            const LazySeparator& decimal_separator) {
  PortValues values;
  // The names are looked up independently, but share one separator, which is found at most once
  // for both.
  values.value1 = LookUpField(root, names.name1, decimal_separator).text;
  values.value2 = LookUpField(root, names.name2, decimal_separator).text;
  return values;
}

PortValues LookUpPortValues(std::u16string_view status_text, const FieldNames& names,
                            const LazySeparator& decimal_separator) {
  // The document lives only in this call. That is enough because PortValues owns its strings,
  // while a FieldLookup would be left pointing into it.
  const json::JsonDocument document = json::ReadDocument(status_text);
  return LookUpPortValues(document.Root(), names, decimal_separator);
}

}  // namespace ohmlet::poll
