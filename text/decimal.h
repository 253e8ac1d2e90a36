// Whole numbers as 16-bit decimal text.
#ifndef OHMLET_TEXT_DECIMAL_H_
#define OHMLET_TEXT_DECIMAL_H_

#include <charconv>
#include <cstdint>
#include <string>

namespace ohmlet::text {

// The number in decimal digits, behind "-" when negative: no sign otherwise,
// no blank, no leading zero.
inline std::u16string DecimalText(std::int64_t number) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  return {digits, end.ptr};
}

}  // namespace ohmlet::text

#endif  // OHMLET_TEXT_DECIMAL_H_
