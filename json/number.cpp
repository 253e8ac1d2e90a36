// Number runs and their conversion: the usual shape in one pass, every other
// run by the full rules.
#include "json/number.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "json/tolerances.h"

namespace ohmlet::JSON {
namespace {

NumberRead Failed(Failure failure) { return {JsonValue(), failure}; }

constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// What the characters of a number run are, so that one pass over the run
// tells an Integer text from a Double text.
enum NumberClass : unsigned char {
  kNotNumber = 0,
  kDigit = 1,
  kSign = 2,
  kDoubleMark = 4,  // ".", "e" or "E"
};

struct NumberClassTable {
  unsigned char of[128] = {};
  constexpr NumberClassTable() {
    for (char16_t c = 0; c < 128; ++c) {
      if (!detail::IsNumberCharacter(c)) continue;
      of[c] = IsDigit(c) ? kDigit : (c == u'+' || c == u'-') ? kSign : kDoubleMark;
    }
  }
};
constexpr NumberClassTable kNumberClasses;

unsigned NumberClassOf(char16_t c) { return c < 128 ? kNumberClasses.of[c] : 0u; }

// An Integer text: an optional sign and one or more digits, within the
// 32-bit range.
NumberRead ConvertInteger(std::u16string_view run) {
  std::size_t i = 0;
  const bool negative = run[0] == u'-';
  if (run[0] == u'-' || run[0] == u'+') ++i;
  if (i == run.size()) return Failed(Failure::kTypeMismatch);
  std::int64_t magnitude = 0;
  for (; i < run.size(); ++i) {
    if (!IsDigit(run[i])) return Failed(Failure::kTypeMismatch);
    // Past 2^31 the value only matters as "too large"; leading zeros may
    // still follow any number of digits.
    if (magnitude <= (std::int64_t{1} << 31)) magnitude = magnitude * 10 + (run[i] - u'0');
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return Failed(Failure::kOverflow);
  return {JsonValue::Integer(static_cast<std::int32_t>(value))};
}

// A Double text: an optional sign, digits with at most one point and at least
// one digit, and an optional exponent of "e" or "E", a sign and digits. The
// point is always ".": a JSON number does not depend on the locale.
NumberRead ConvertDouble(std::u16string_view run) {
  std::size_t i = 0;
  const bool negative = run[0] == u'-';
  if (run[0] == u'-' || run[0] == u'+') ++i;
  const std::size_t unsigned_begin = i;
  // Where the first significant digit stands, to tell an overflow from an
  // underflow when the conversion finds the value out of range.
  bool point = false;
  std::int64_t integer_digits = 0;
  std::int64_t fraction_digits = 0;
  bool significant = false;
  bool significant_in_fraction = false;
  std::int64_t significant_position = 0;
  for (; i < run.size() && (IsDigit(run[i]) || run[i] == u'.'); ++i) {
    if (run[i] == u'.') {
      if (point) return Failed(Failure::kTypeMismatch);
      point = true;
      continue;
    }
    const std::int64_t position = point ? ++fraction_digits : ++integer_digits;
    if (!significant && run[i] != u'0') {
      significant = true;
      significant_in_fraction = point;
      significant_position = position;
    }
  }
  if (integer_digits + fraction_digits == 0) return Failed(Failure::kTypeMismatch);
  std::int64_t exponent = 0;
  if (i < run.size() && (run[i] == u'e' || run[i] == u'E')) {
    ++i;
    const bool negative_exponent = i < run.size() && run[i] == u'-';
    if (i < run.size() && (run[i] == u'-' || run[i] == u'+')) ++i;
    if (i == run.size()) return Failed(Failure::kTypeMismatch);
    for (; i < run.size(); ++i) {
      if (!IsDigit(run[i])) return Failed(Failure::kTypeMismatch);
      exponent = std::min<std::int64_t>(exponent * 10 + (run[i] - u'0'), 1'000'000'000);
    }
    if (negative_exponent) exponent = -exponent;
  }
  if (i != run.size()) return Failed(Failure::kTypeMismatch);

  // from_chars takes no "+"; the rest of the run is ASCII by now.
  constexpr std::size_t kShortRun = 64;
  char short_buffer[kShortRun];
  std::string long_buffer;
  char* narrow = short_buffer;
  if (run.size() >= kShortRun) {
    long_buffer.resize(run.size());
    narrow = long_buffer.data();
  }
  std::size_t length = 0;
  if (negative) narrow[length++] = '-';
  for (std::size_t k = unsigned_begin; k < run.size(); ++k) {
    narrow[length++] = static_cast<char>(run[k]);
  }
  double value = 0;
  const std::from_chars_result result = std::from_chars(narrow, narrow + length, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small for a double gives the nearest double, zero; too large fails.
    const std::int64_t power =
        significant_in_fraction ? -significant_position : integer_digits - significant_position;
    if (power + exponent > 0) return Failed(Failure::kOverflow);
    value = negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || result.ptr != narrow + length) {
    return Failed(Failure::kTypeMismatch);
  }
  return {JsonValue::Double(value)};
}

// The usual shape of a number, -?digits(.digits)?([eE][+-]?digits)? with an
// optional "+" in front, read in the same pass that finds the end of the
// run. Every other run is left to ConvertInteger and ConvertDouble, which
// also give the same results as this for the usual shape: it is only the
// faster way to them.
struct UsualNumber {
  enum Outcome { kNotUsual, kValue, kOverflow } outcome = kNotUsual;
  JsonValue value;
  std::size_t length = 0;  // the run's length, unless kNotUsual
};

UsualNumber ReadUsualNumber(std::u16string_view rest) {
  // Powers of ten that a double holds exactly: a mantissa below 2^53 times or
  // divided by one of them is the correctly rounded value in one operation.
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kMantissaLimit = std::uint64_t{1} << 53;
  UsualNumber result;
  const char16_t* p = rest.data();
  const char16_t* const end = p + rest.size();
  bool negative = false;
  if (p < end && (*p == u'-' || *p == u'+')) negative = *p++ == u'-';
  std::uint64_t mantissa = 0;
  bool exact = true;  // every digit went into the mantissa
  std::int64_t exponent = 0;
  const auto take_digits = [&](bool fraction) {
    const char16_t* const first = p;
    for (; p < end && IsDigit(*p); ++p) {
      if (mantissa < kMantissaLimit) {
        mantissa = mantissa * 10 + (*p - u'0');
        if (fraction) --exponent;
      } else {
        exact = false;
      }
    }
    return p - first;
  };
  std::ptrdiff_t digits = take_digits(false);
  bool is_double = false;
  if (p < end && *p == u'.') {
    ++p;
    is_double = true;
    digits += take_digits(true);
  }
  if (digits == 0) return result;
  if (p < end && (*p == u'e' || *p == u'E')) {
    ++p;
    is_double = true;
    bool negative_exponent = false;
    if (p < end && (*p == u'-' || *p == u'+')) negative_exponent = *p++ == u'-';
    std::int64_t written = 0;
    const char16_t* const first = p;
    for (; p < end && IsDigit(*p); ++p)
      written = std::min<std::int64_t>(written * 10 + (*p - u'0'), 1000);
    if (p == first) return result;
    exponent += negative_exponent ? -written : written;
  }
  if (p < end && NumberClassOf(*p) != kNotNumber) return result;  // the run goes on
  result.length = static_cast<std::size_t>(p - rest.data());
  if (!is_double) {
    if (!exact || mantissa > (negative ? 2147483648u : 2147483647u)) {
      result.outcome = UsualNumber::kOverflow;
    } else {
      result.outcome = UsualNumber::kValue;
      result.value = JsonValue::Integer(
          static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(mantissa) : mantissa));
    }
    return result;
  }
  if (!exact || mantissa > kMantissaLimit || exponent < -22 || exponent > 22) return result;
  double value = static_cast<double>(mantissa);
  value = exponent < 0 ? value / kExactPowers[-exponent] : value * kExactPowers[exponent];
  result.outcome = UsualNumber::kValue;
  result.value = JsonValue::Double(negative ? -value : value);
  return result;
}

}  // namespace

NumberRead ReadNumberRun(std::u16string_view text) {
  const UsualNumber usual = ReadUsualNumber(text);
  if (usual.outcome != UsualNumber::kNotUsual) {
    if (usual.outcome == UsualNumber::kOverflow)
      return {JsonValue(), Failure::kOverflow, usual.length};
    return {usual.value, std::nullopt, usual.length};
  }
  unsigned classes = kNotNumber;
  std::size_t length = 0;
  for (; length < text.size(); ++length) {
    const unsigned number_class = NumberClassOf(text[length]);
    if (number_class == kNotNumber) break;
    classes |= number_class;
  }
  if (length == 0) return Failed(Failure::kTypeMismatch);  // not a number character at all
  const std::u16string_view run = text.substr(0, length);
  NumberRead number = (classes & kDoubleMark) ? ConvertDouble(run) : ConvertInteger(run);
  number.length = length;
  return number;
}

}  // namespace ohmlet::JSON
