// Conversions between the program's 16-bit text and UTF-8 bytes.
#ifndef OHMLET_TEXT_UTF_H_
#define OHMLET_TEXT_UTF_H_

#include <string>
#include <string_view>

namespace ohmlet::text {

// The character that stands in for bytes or code units that do not decode.
inline constexpr char16_t kReplacementCharacter = u'\uFFFD';

// Decodes UTF-8 into 16-bit text. Each maximal invalid subpart becomes one
// U+FFFD, as Unicode recommends; characters beyond U+FFFF become a surrogate
// pair. Never fails.
std::u16string DecodeUtf8(std::string_view bytes);

// Encodes 16-bit text as UTF-8. A surrogate that is not part of a pair becomes
// U+FFFD. Never fails.
std::string EncodeUtf8(std::u16string_view text);

}  // namespace ohmlet::text

#endif  // OHMLET_TEXT_UTF_H_
