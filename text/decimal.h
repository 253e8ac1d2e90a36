// Whole numbers as 16-bit decimal text: the one writer of integers in the
// program.
#ifndef OHMLET_TEXT_DECIMAL_H_
#define OHMLET_TEXT_DECIMAL_H_

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ohmlet::text {

namespace detail {

// The digits of a number, written once into a buffer that holds any 64-bit
// number, so that either form below widens them in one step without a
// temporary string.
struct DecimalDigits {
  explicit DecimalDigits(std::int64_t number)
      : end(std::to_chars(digits, digits + sizeof digits, number).ptr) {}
  std::size_t size() const { return static_cast<std::size_t>(end - digits); }

  char digits[24];
  const char* end;
};

}  // namespace detail

// Appends the number in decimal digits, behind "-" when negative: no sign
// otherwise, no blank, no leading zero.
inline void AppendDecimal(std::int64_t number, std::u16string& out) {
  const detail::DecimalDigits decimal(number);
  const std::size_t at = out.size();
  out.resize(at + decimal.size());
  std::copy(decimal.digits, decimal.end, out.begin() + static_cast<std::ptrdiff_t>(at));
}

// The number as AppendDecimal writes it.
inline std::u16string DecimalText(std::int64_t number) {
  const detail::DecimalDigits decimal(number);
  return {decimal.digits, decimal.end};
}

}  // namespace ohmlet::text

#endif  // OHMLET_TEXT_DECIMAL_H_
