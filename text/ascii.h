// ASCII letter case and hexadecimal digits, for the protocol texts (schemes,
// header values, host names, metric names, escapes) whose letter case does
// not count. Letters outside
// ASCII are left as they are: these texts are ASCII by their rules.
#ifndef OHMLET_TEXT_ASCII_H_
#define OHMLET_TEXT_ASCII_H_

#include <algorithm>
#include <string>
#include <string_view>

namespace ohmlet::text {

// The lower-case letter for an ASCII capital; any other unit as it is.
template <typename Char>
constexpr Char AsciiLower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

// The value of a hexadecimal digit, either case; -1 for any other unit.
template <typename Char>
constexpr int HexDigitValue(Char c) {
  if (c >= Char('0') && c <= Char('9')) return static_cast<int>(c - Char('0'));
  if (c >= Char('a') && c <= Char('f')) return static_cast<int>(c - Char('a')) + 10;
  if (c >= Char('A') && c <= Char('F')) return static_cast<int>(c - Char('A')) + 10;
  return -1;
}

// The text with its ASCII capitals in lower case.
template <typename Char>
std::basic_string<Char> AsciiLowerCase(std::basic_string_view<Char> text) {
  std::basic_string<Char> lower(text);
  for (Char& c : lower) c = AsciiLower(c);
  return lower;
}

inline std::string AsciiLowerCase(std::string_view text) { return AsciiLowerCase<char>(text); }

// Whether the two texts are the same but for the letter case of ASCII letters.
template <typename Char>
constexpr bool EqualIgnoringAsciiCase(std::basic_string_view<Char> a,
                                      std::basic_string_view<Char> b) {
  return std::ranges::equal(a, b, [](Char x, Char y) { return AsciiLower(x) == AsciiLower(y); });
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return EqualIgnoringAsciiCase<char>(a, b);
}

constexpr bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return EqualIgnoringAsciiCase<char16_t>(a, b);
}

}  // namespace ohmlet::text

#endif  // OHMLET_TEXT_ASCII_H_
