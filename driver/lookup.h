// The port value lookup: the two named fields among the ports of a status page.
#ifndef OHMLET_DRIVER_LOOKUP_H_
#define OHMLET_DRIVER_LOOKUP_H_

#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace ohmlet {

// The two values of the report's first two lines.
struct PortValues {
  std::u16string value1;
  std::u16string value2;
};

// The field names a lookup looks for. There is no second name when the
// program was given only two arguments.
struct FieldNames {
  std::u16string_view name1;
  std::optional<std::u16string_view> name2;
};

// The text the report carries for a field's value: its text form, with each
// CR and each LF written as a blank, so that a value read from the page can
// never spill onto the report's other lines (a grapher reads the report line
// by line). Nothing for a value without a text form: Null, an object, a list.
std::optional<std::u16string> ReportedText(const JSON::JsonValue& value,
                                           std::u16string_view decimal_separator);

// Reads the status text as a JSON document and walks root, "devstatus",
// "ports". Each value is the ReportedText of its field in the first port, in
// list order, whose field gives a non-empty text; "0" when no port does.
// Names match exactly, case included; texts are taken as they stand but for
// line breaks. A document off that path, or a port that is no object, gives
// nothing, so that value ends as "0". Doubles are written with
// `decimal_separator`. Neither value is empty afterwards, and neither holds
// a CR or an LF.
PortValues LookUpPortValues(std::u16string_view status_text, const FieldNames& names,
                            std::u16string_view decimal_separator);

}  // namespace ohmlet

#endif  // OHMLET_DRIVER_LOOKUP_H_
