// ASCII letter case, for the protocol texts (schemes, header values, host
// names, metric names) whose letter case does not count. Letters outside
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
