// Number runs by the full rules: every run that the usual shape's one pass
// in number.h leaves.
#include "json/number.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "json/tolerances.h"

namespace ohmlet::json {
namespace {

using detail::IsDigit;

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

// A Double text: an optional sign, digits with at most one point and at least
// one digit, and an optional exponent of "e" or "E", a sign and digits. The
// point is always ".": a JSON number does not depend on the locale.
NumberRead ConvertDouble(std::u16string_view run) {
  const auto failed = [&](Failure failure) { return NumberRead::Failed(failure, run.size()); };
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
      if (point) return failed(Failure::kTypeMismatch);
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
  if (integer_digits + fraction_digits == 0) return failed(Failure::kTypeMismatch);
  std::int64_t exponent = 0;
  if (i < run.size() && (run[i] == u'e' || run[i] == u'E')) {
    ++i;
    const bool negative_exponent = i < run.size() && run[i] == u'-';
    if (i < run.size() && (run[i] == u'-' || run[i] == u'+')) ++i;
    if (i == run.size()) return failed(Failure::kTypeMismatch);
    for (; i < run.size(); ++i) {
      if (!IsDigit(run[i])) return failed(Failure::kTypeMismatch);
      exponent = std::min<std::int64_t>(exponent * 10 + (run[i] - u'0'), 1'000'000'000);
    }
    if (negative_exponent) exponent = -exponent;
  }
  if (i != run.size()) return failed(Failure::kTypeMismatch);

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
    if (power + exponent > 0) return failed(Failure::kOverflow);
    value = negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || result.ptr != narrow + length) {
    return failed(Failure::kTypeMismatch);
  }
  return NumberRead::Double(value, run.size());
}

// An Integer text: an optional sign and one or more digits. Beyond the
// 32-bit range it is the Double of the same digits, so that a large counter
// or a timestamp in milliseconds is a number like any other rather than a
// failure that ends the reading of the whole page.
NumberRead ConvertInteger(std::u16string_view run) {
  const auto failed = [&](Failure failure) { return NumberRead::Failed(failure, run.size()); };
  std::size_t i = 0;
  const bool negative = run[0] == u'-';
  if (run[0] == u'-' || run[0] == u'+') ++i;
  if (i == run.size()) return failed(Failure::kTypeMismatch);
  std::int64_t magnitude = 0;
  for (; i < run.size(); ++i) {
    if (!IsDigit(run[i])) return failed(Failure::kTypeMismatch);
    // Past 2^31 the value only matters as "too large"; leading zeros may
    // still follow any number of digits.
    if (magnitude <= (std::int64_t{1} << 31)) magnitude = magnitude * 10 + (run[i] - u'0');
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return ConvertDouble(run);
  return NumberRead::Integer(static_cast<std::int32_t>(value), run.size());
}

}  // namespace

NumberRead detail::ReadNumberRunByTheFullRules(std::u16string_view text) {
  unsigned classes = kNotNumber;
  std::size_t length = 0;
  for (; length < text.size(); ++length) {
    const unsigned number_class = NumberClassOf(text[length]);
    if (number_class == kNotNumber) break;
    classes |= number_class;
  }
  // The empty run, before a character that is not a number character at
  // all, is a type mismatch too.
  if (length == 0) return NumberRead::Failed(Failure::kTypeMismatch, 0);
  const std::u16string_view run = text.substr(0, length);
  return (classes & kDoubleMark) ? ConvertDouble(run) : ConvertInteger(run);
}

}  // namespace ohmlet::json
