// The port value lookup: the two named fields among the ports of a status page.
#ifndef OHMLET_DRIVER_LOOKUP_H_
#define OHMLET_DRIVER_LOOKUP_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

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

// The decimal separator that Double values are written with, found when it
// is first needed: finding the user's separator reads the locale's files,
// which costs a poll more than reading a status page, and a page whose chosen
// fields are no Doubles never needs it.
class LazySeparator {
 public:
  // A separator known already.
  LazySeparator(std::u16string_view separator) : separator_(std::in_place, separator) {}
  LazySeparator(const char16_t* separator) : LazySeparator(std::u16string_view(separator)) {}
  // The separator that `find` gives; it is called at most once.
  explicit LazySeparator(std::u16string (*find)()) : find_(find) {}

  std::u16string_view Get() const {
    if (!separator_) separator_ = find_();
    return *separator_;
  }

 private:
  std::u16string (*find_)() = nullptr;
  mutable std::optional<std::u16string> separator_;
};

// The list of ports of a status document: root, "devstatus", "ports".
// Nothing when the document is off that path.
const json::JsonArray* PortList(const json::JsonValue& root);

// Writes each CR and each LF in `text` as a blank: the rule that keeps every
// text the report carries on a line of its own, whether it comes from the
// page or from the command line (a grapher reads the report line by line).
void BlankLineBreaks(std::span<char16_t> text);

// The text the report carries for a field's value: its text form, with its
// line breaks blanked by BlankLineBreaks, so that a value read from the page
// can never spill onto the report's other lines. Nothing for a value without
// a text form: Null, an object, a list.
std::optional<std::u16string> ReportedText(const json::JsonValue& value,
                                           std::u16string_view decimal_separator);

// Reads the status text as a JSON document and walks root, "devstatus",
// "ports". Each value is the ReportedText of its field in the first port, in
// list order, whose field gives a non-empty text; "0" when no port does.
// Names match exactly, case included; texts are taken as they stand but for
// line breaks. A document off that path, or a port that is no object, gives
// nothing, so that value ends as "0". Doubles are written with
// `decimal_separator`, which is asked for only when a Double is written.
// Neither value is empty afterwards, and neither holds a CR or an LF.
PortValues LookUpPortValues(std::u16string_view status_text, const FieldNames& names,
                            const LazySeparator& decimal_separator);

}  // namespace ohmlet

#endif  // OHMLET_DRIVER_LOOKUP_H_
