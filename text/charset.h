// Turning the bytes of an HTTP body into the program's 16-bit text: the byte
// order mark decides first, then the charset the reply names, then the zero
// bytes that UTF-16 puts among the first characters, else UTF-8.
#ifndef OHMLET_TEXT_CHARSET_H_
#define OHMLET_TEXT_CHARSET_H_

#include <optional>
#include <string>
#include <string_view>

namespace ohmlet::text {

// The character encodings a body is decoded from.
enum class Charset {
  kUtf8,
  kUsAscii,
  kLatin1,       // ISO-8859-1: every byte is the code point of the same value
  kWindows1252,  // Latin-1 with printable characters in 0x80-0x9F
  kUtf16Le,
  kUtf16Be,
};

// The charset that a charset name stands for, letter case ignored (for
// instance "UTF-8", "us-ascii", "latin1", "ISO-8859-1", "cp1252",
// "utf-16le"); nothing for a name it does not know. "utf-16", which leaves
// the byte order open, is UTF-16LE here; ChooseBodyCharset lets the zero
// bytes decide its order first.
std::optional<Charset> CharsetNamed(std::string_view name);

// The charset that the charset parameter of a Content-Type value names, for
// instance "text/html; Charset=\"ISO-8859-1\"". Nothing when there is no such
// parameter or the name is unknown.
std::optional<Charset> CharsetOfContentType(std::string_view content_type);

// Decodes bytes in the given charset. Never fails: invalid UTF-8 becomes one
// U+FFFD per maximal invalid subpart; a byte that the charset leaves undefined
// (0x80-0xFF in US-ASCII) becomes U+FFFD, except the five undefined bytes of
// windows-1252, which become the C1 control of the same value; in UTF-16 a
// trailing odd byte and a surrogate without its partner become U+FFFD. A byte
// order mark is not removed here.
std::u16string DecodeAs(std::string_view bytes, Charset charset);

// What decided the charset of a body, in the order DecodeBody asks.
enum class CharsetSource {
  kByteOrderMark,
  kContentType,  // the charset parameter of the Content-Type
  kZeroBytes,    // the UTF-16 pattern of zero bytes among the first four, for a body
                 // that names no charset or names "utf-16" without its byte order
  kDefault,      // none of those: UTF-8
};

// The charset DecodeBody reads a body in, and why; `mark_length` is the
// length of the byte order mark it drops (0 unless `source` is the mark).
struct BodyCharset {
  Charset charset;
  CharsetSource source;
  std::size_t mark_length = 0;
};

// The choice DecodeBody makes for these bytes and this Content-Type value.
BodyCharset ChooseBodyCharset(std::string_view bytes, std::string_view content_type);

// The charset's usual name: "UTF-8", "US-ASCII", "ISO-8859-1",
// "windows-1252", "UTF-16LE", "UTF-16BE".
std::string_view CharsetName(Charset charset);

// Decodes an HTTP body by ChooseBodyCharset: a leading byte order mark (UTF-8, UTF-16LE or
// UTF-16BE) decides the charset and is dropped; otherwise the charset of the
// Content-Type value, where "utf-16" is UTF-16LE unless the zero bytes say
// UTF-16BE; otherwise the pattern of zero bytes in the first four,
// since a JSON text begins with two ASCII characters: "x0x0" (x not zero) is
// UTF-16LE and "0x0x" is UTF-16BE; otherwise, a body shorter than four bytes
// included, UTF-8. Never fails.
std::u16string DecodeBody(std::string_view bytes, std::string_view content_type);

}  // namespace ohmlet::text

#endif  // OHMLET_TEXT_CHARSET_H_
