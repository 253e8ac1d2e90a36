// The port value lookup: the two named fields among the ports of a status
// page, each by a plain name or a selector (poll/selector.h), and where
// each value came from.
#ifndef OHMLET_POLL_LOOKUP_H_
#define OHMLET_POLL_LOOKUP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.h"
#include "poll/selector.h"

namespace ohmlet::poll {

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

// The key of the list of ports among the fields of "devstatus".
inline constexpr std::u16string_view kPortListKey = u"ports";

// The list of ports of a status document: root, "devstatus", "ports".
// Nothing when the document is off that path.
json::Maybe<json::JsonArray> PortList(const json::JsonValue& root);

// The text the report carries for a field's value: its text form, with its
// line breaks blanked by BlankLineBreaks (poll/report.h), so that a value read from the page
// can never spill onto the report's other lines. Nothing for a value without
// a text form: Null, an object, a list.
std::optional<std::u16string> ReportedText(const json::JsonValue& value,
                                           std::u16string_view decimal_separator);

// The text a selector writes when what it names gives no number: a grapher
// logs that value as unknown and leaves a gap, where "0" would draw a zero.
inline constexpr std::u16string_view kUnknownText = u"UNKNOWN";

// One port of the list as a person finds it on the page.
struct PortRef {
  std::size_t position = 0;  // its place in the list: ports[1] is the first
  std::u16string port;       // the text of its "Port" field; empty when it has none
  std::u16string dev;        // the text of its "Dev" field; empty when it has none

  friend bool operator==(const PortRef&, const PortRef&) = default;
};

// Where a looked-up value came from.
enum class ValueSource : std::uint8_t {
  kPort,       // the field of one port: FieldLookup::port
  kDevstatus,  // the field of the "devstatus" object
  kSum,        // the sum of the field over FieldLookup::addends
  kDefault,    // "0": a plain name that no port gives as text
  kUnknown,    // kUnknownText: a selector whose place gives no number
};

// Why a value is the default or UNKNOWN; kNone when it was found.
enum class Missing : std::uint8_t {
  kNone,
  kNoFieldName,      // only two arguments: there is no second name
  kNoPortList,       // no "devstatus" object with a "ports" list (for a
                     // devstatus selector: no "devstatus" object)
  kNoSuchPort,       // no port has the selector's "Port" number
  kNoSuchDevice,     // no port has the selector's "Dev" kind
  kNoField,          // the field is not there: in no port (plain name), or
                     // not in the place the selector names
  kNoTextForm,       // the field holds null, an object or a list
  kEmptyText,        // the field holds the empty text
  kNotANumber,       // the field's text is no number
  kNoNumericAddend,  // a sum: no port of the kind gives a number for the field
  kSumOutOfRange,    // a sum: beyond the range of a double
};

// A port that holds the field but gave no value for it, and why.
struct PassedOver {
  PortRef port;
  // kNoTextForm or kEmptyText; for a sum also kNoField and kNotANumber.
  Missing why = Missing::kNone;
  // The field's value in that port; nullptr for kNoField. Points into the
  // document looked in.
  const json::JsonValue* field = nullptr;
};

// How many passed-over ports a FieldLookup keeps; it counts them all.
inline constexpr std::size_t kPassedOverKept = 8;

// One value as the lookup found it, and where from.
struct FieldLookup {
  // The text the report carries: never empty, no CR or LF.
  std::u16string text;
  ValueSource source = ValueSource::kDefault;
  // Why the value is the default or UNKNOWN.
  Missing missing = Missing::kNone;
  // The argument as the lookup read it: scope kPlain, the whole argument its
  // field, for a plain name and for a selector-shaped name that some port
  // holds as a key; else its ParseSelector. Views into the argument.
  Selector selector;
  // kPort: the port read. kDefault and kUnknown: the port at fault when
  // there is one (the port selected, or for a plain name the first port
  // that holds the field without a text: passed_over's first).
  std::optional<PortRef> port;
  // kSum: the ports whose numbers were added, in list order.
  std::vector<PortRef> addends;
  // The ports passed over, in list order, the first kPassedOverKept of
  // them: for a plain name those before the one read (all, for the default)
  // that hold the field without a text; for a sum those of the kind whose
  // field gives no number. Nothing for the other selectors.
  std::vector<PassedOver> passed_over;
  // How many ports were passed over, kept or not.
  std::size_t passed_over_count = 0;
  // The field's value that was read, or the one at fault; nullptr for a
  // sum and where no field was found. Points into the document looked in.
  const json::JsonValue* field = nullptr;

  // Whether the argument was read as a selector.
  bool IsSelector() const { return selector.scope != Selector::Scope::kPlain; }
};

// A value as a number, as a selector reads it: an Integer or a Double as it
// is, a String holding a plain decimal number (an optional "-", digits,
// optionally "." and digits; within a double's range) as the Integer or
// Double its text reads as. Empty for anything else ("+5", "5.", "1e3",
// " 5"). A port's number, for a selector by port number, is its "Port"
// field read so: 4, 4.0, "4", "04" and "4.0" are all port 4.
json::JsonValue NumberOf(const json::JsonValue& value);

// Looks one field-name argument up in a status document's value tree; no
// argument (only two were given) gives "0". A plain name, and any argument
// that some port holds as a key exactly, is the ReportedText of the field in
// the first port, in list order, whose field gives a non-empty text, "0"
// when none does. A selector (ParseSelector) reads one place, or sums over
// ports, and gives the number found there: an Integer's decimal text, a
// Double's text form, a String holding a plain decimal number (an optional
// "-", digits, optionally "." and digits) as it stands; a sum by the Integer
// rule when every addend is an Integer and the sum is within 32 bits, else
// by the Double rule, its addends the ports of the kind whose field is a
// number. Where it finds no number it gives kUnknownText. Doubles are
// written with `decimal_separator`, asked for only when a Double is written.
// Total, and linear in the document.
FieldLookup LookUpField(const json::JsonValue& root, std::optional<std::u16string_view> argument,
                        const LazySeparator& decimal_separator);

// Looks both names up with LookUpField in a document already read: value1
// is LookUpField(root, names.name1).text, value2 the same for name2.
PortValues LookUpPortValues(const json::JsonValue& root, const FieldNames& names,
                            const LazySeparator& decimal_separator);

// Reads the status text as a JSON document (json::ReadDocument) and looks
// both names up in it as above: each value is the text LookUpField gives.
// For plain names that is the ReportedText of the field in the first port, in list order,
// whose field gives a non-empty text, "0" when no port does; names match
// exactly, case included; texts are taken as they stand but for line
// breaks. A document off the expected path, or a port that is no object,
// gives nothing, so that value ends as "0" (or UNKNOWN for a selector).
// Neither value is empty afterwards, and neither holds a CR or an LF.
PortValues LookUpPortValues(std::u16string_view status_text, const FieldNames& names,
                            const LazySeparator& decimal_separator);

}  // namespace ohmlet::poll

#endif  // OHMLET_POLL_LOOKUP_H_
