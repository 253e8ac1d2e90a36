// Number texts: the run of number characters that a number value stands in,
// and its conversion to an Integer or to the correctly rounded Double.
//
//   const json::NumberRead number = json::ReadNumberRun(u"-1.5e3,");
//   // number.value() is the Double -1500, number.length() 6, no failure
#ifndef OHMLET_JSON_NUMBER_H_
#define OHMLET_JSON_NUMBER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/parse_errors.h"
#include "json/tolerances.h"
#include "json/value.h"

namespace ohmlet::json {

// A number run, converted or failed. Sixteen bytes, so that it comes back
// in registers; the value is made where the kind is known, so that taking it
// needs no second look at the kind.
class NumberRead {
 public:
  static NumberRead Integer(std::int32_t value, std::size_t length) {
    return NumberRead(JsonValue::Integer(value), length, std::nullopt);
  }
  static NumberRead Double(double value, std::size_t length) {
    return NumberRead(JsonValue::Double(value), length, std::nullopt);
  }
  static NumberRead Failed(Failure failure, std::size_t length) {
    return NumberRead(JsonValue(), length, failure);
  }

  // An Integer or a Double; Empty after a failure.
  JsonValue value() const { return value_; }
  // Failure::kTypeMismatch for a run that is not a number text (the empty
  // run included), Failure::kOverflow for one beyond its type's range.
  std::optional<Failure> failure() const {
    return failed_ ? std::optional<Failure>(failure_) : std::nullopt;
  }
  // The units of the run, failed or not.
  std::size_t length() const { return length_; }

 private:
  NumberRead(JsonValue value, std::size_t length, std::optional<Failure> failure)
      : value_(value),
        length_(static_cast<std::uint32_t>(length)),
        failed_(failure.has_value()),
        failure_(failure.value_or(Failure::kTypeMismatch)) {}

  JsonValue value_;
  std::uint32_t length_;
  // A plain flag rather than an optional, which g++ takes for uninitialised
  // when it is empty.
  bool failed_;
  Failure failure_;
};
static_assert(sizeof(NumberRead) == 16);

// Takes the run of number characters ("+-0123456789.eE", in any order) at
// the front of `text` and converts it: a Double when the run holds ".", "e"
// or "E", an Integer otherwise.
//
// An Integer text is an optional sign and digits; beyond the 32-bit range it
// is read as the Double of the same value, and only beyond a double's range
// does it overflow. A
// Double text is an optional sign, digits with at most one point and at
// least one digit, and an optional exponent of "e" or "E", a sign and
// digits; the point is always ".", whatever the locale. A Double is the
// correctly rounded value of its text; one too small for a double is the
// nearest double (zero), one too large overflows.
// REQUIRES: text.size() < 2^32 (the reader's texts are shorter).
inline NumberRead ReadNumberRun(std::u16string_view text);

// ReadNumberRun of the text from `first` up to `last`, for a reader that
// keeps its place as a pointer: the same results, without a string_view to
// cut.
// REQUIRES: first <= last, last - first < 2^32.
inline NumberRead ReadNumberRun(const char16_t* first, const char16_t* last);

namespace detail {

// ReadNumberRun for any run: the sign, digits, point and exponent checked
// one by one, and the digits converted by the C++ library.
NumberRead ReadNumberRunByTheFullRules(std::u16string_view text);

constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace detail

// The usual shape of a number, -?digits(.digits)?([eE][+-]?digits)? with an
// optional "+" in front and at most nineteen digits, is read in the same pass
// that finds the end of the run, here where the reader's loop can take it
// in; every other run goes to the full rules, which give the same results
// for the usual shape too: this is only the faster way to them.
inline NumberRead ReadNumberRun(const char16_t* first, const char16_t* last) {
  using detail::IsDigit;
  // Powers of ten that a double holds exactly: a mantissa below 2^53 times or
  // divided by one of them is the correctly rounded value in one operation.
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kMantissaLimit = std::uint64_t{1} << 53;
  // Nineteen digits always fit in 64 bits, so that the digit loops need no
  // check of the mantissa: a longer run wraps it, and goes to the full rules.
  constexpr std::ptrdiff_t kMostDigits = 19;
  const auto by_the_full_rules = [&] {
    return detail::ReadNumberRunByTheFullRules(
        std::u16string_view(first, static_cast<std::size_t>(last - first)));
  };
  const char16_t* p = first;
  bool negative = false;
  if (p < last && (*p == u'-' || *p == u'+')) negative = *p++ == u'-';
  std::uint64_t mantissa = 0;
  const auto take_digits = [&] {
    const char16_t* const digits_begin = p;
    for (; p < last && IsDigit(*p); ++p) mantissa = mantissa * 10 + (*p - u'0');
    return p - digits_begin;
  };
  std::ptrdiff_t digits = take_digits();
  std::int64_t exponent = 0;
  bool is_double = false;
  if (p < last && *p == u'.') {
    ++p;
    is_double = true;
    const std::ptrdiff_t fraction_digits = take_digits();
    digits += fraction_digits;
    exponent = -fraction_digits;
  }
  if (digits == 0 || digits > kMostDigits) return by_the_full_rules();
  if (p < last && (*p == u'e' || *p == u'E')) {
    ++p;
    is_double = true;
    bool negative_exponent = false;
    if (p < last && (*p == u'-' || *p == u'+')) negative_exponent = *p++ == u'-';
    std::int64_t written = 0;
    const char16_t* const exponent_begin = p;
    for (; p < last && IsDigit(*p); ++p)
      written = std::min<std::int64_t>(written * 10 + (*p - u'0'), 1000);
    if (p == exponent_begin) return by_the_full_rules();
    exponent += negative_exponent ? -written : written;
  }
  // The run goes on: not of the usual shape.
  if (p < last && detail::IsNumberCharacter(*p)) return by_the_full_rules();
  const std::size_t length = static_cast<std::size_t>(p - first);
  if (!is_double) {
    if (mantissa > (negative ? 2147483648u : 2147483647u)) {
      // Beyond the 32-bit range an Integer text is read as a Double; below
      // 2^53 the mantissa is that double exactly.
      if (mantissa > kMantissaLimit) return by_the_full_rules();
      const double value = static_cast<double>(mantissa);
      return NumberRead::Double(negative ? -value : value, length);
    }
    return NumberRead::Integer(
        static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(mantissa) : mantissa),
        length);
  }
  if (mantissa > kMantissaLimit || exponent < -22 || exponent > 22) return by_the_full_rules();
  double value = static_cast<double>(mantissa);
  value = exponent < 0 ? value / kExactPowers[-exponent] : value * kExactPowers[exponent];
  return NumberRead::Double(negative ? -value : value, length);
}

inline NumberRead ReadNumberRun(std::u16string_view text) {
  return ReadNumberRun(text.data(), text.data() + text.size());
}

}  // namespace ohmlet::json

#endif  // OHMLET_JSON_NUMBER_H_
