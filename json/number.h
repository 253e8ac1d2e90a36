// Number texts: the run of number characters that a number value stands in,
// and its conversion to an Integer or to the correctly rounded Double.
//
//   const JSON::NumberRead number = JSON::ReadNumberRun(u"-1.5e3,");
//   // number.value is the Double -1500, number.length 6, no failure
#ifndef OHMLET_JSON_NUMBER_H_
#define OHMLET_JSON_NUMBER_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "json/parse_errors.h"
#include "json/value.h"

namespace ohmlet::JSON {

// A number run, converted or failed.
struct NumberRead {
  // An Integer or a Double; Empty after a failure.
  JsonValue value;
  // Failure::kTypeMismatch for a run that is not a number text (the empty
  // run included), Failure::kOverflow for one beyond its type's range.
  std::optional<Failure> failure = std::nullopt;
  // The units of the run, failed or not.
  std::size_t length = 0;
};

// Takes the run of number characters ("+-0123456789.eE", in any order) at
// the front of `text` and converts it: a Double when the run holds ".", "e"
// or "E", an Integer otherwise.
//
// An Integer text is an optional sign and digits, within the 32-bit range. A
// Double text is an optional sign, digits with at most one point and at
// least one digit, and an optional exponent of "e" or "E", a sign and
// digits; the point is always ".", whatever the locale. A Double is the
// correctly rounded value of its text; one too small for a double is the
// nearest double (zero), one too large overflows.
NumberRead ReadNumberRun(std::u16string_view text);

}  // namespace ohmlet::JSON

#endif  // OHMLET_JSON_NUMBER_H_
