// The port value lookup over the value tree of the status page.
#include "driver/lookup.h"

#include "json/reader.h"

namespace ohmlet {
namespace {

using json::JsonArray;
using json::JsonValue;

// One try at a value: it stays empty when the port is no object or the field
// has no text form (null, an object, a list), and may stay empty when the
// field is missing or holds the empty string.
void TryField(const JsonValue& port, std::u16string_view name,
              const LazySeparator& decimal_separator, std::u16string& value) {
  const JsonValue* field = port.Item(name);
  if (field == nullptr) return;
  // Only a Double's text form uses the separator.
  const std::u16string_view separator =
      field->kind() == json::Kind::kDouble ? decimal_separator.Get() : u".";
  if (std::optional<std::u16string> text = ReportedText(*field, separator)) {
    value = std::move(*text);
  }
}

}  // namespace

void BlankLineBreaks(std::span<char16_t> text) {
  for (char16_t& c : text) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
}

const JsonArray* PortList(const JsonValue& root) {
  const JsonValue* devstatus = root.Item(u"devstatus");
  const JsonValue* ports = devstatus != nullptr ? devstatus->Item(u"ports") : nullptr;
  return ports != nullptr ? ports->AsArray() : nullptr;
}

std::optional<std::u16string> ReportedText(const JsonValue& value,
                                           std::u16string_view decimal_separator) {
  std::optional<std::u16string> text = value.TextForm(decimal_separator);
  if (text) BlankLineBreaks(*text);
  return text;
}

PortValues LookUpPortValues(std::u16string_view status_text, const FieldNames& names,
                            const LazySeparator& decimal_separator) {
  const json::JsonDocument document = json::ReadDocument(status_text);
  PortValues values;
  if (const JsonArray* ports = PortList(document.Root())) {
    for (const JsonValue& port : *ports) {
      if (values.value1.empty()) TryField(port, names.name1, decimal_separator, values.value1);
      if (values.value2.empty() && names.name2) {
        TryField(port, *names.name2, decimal_separator, values.value2);
      }
    }
  }
  if (values.value1.empty()) values.value1 = u"0";
  if (values.value2.empty()) values.value2 = u"0";
  return values;
}

}  // namespace ohmlet
