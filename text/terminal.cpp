// Escapes for a terminal.
#include "text/terminal.h"

namespace ohmlet::text {

std::u16string EscapeForTerminal(std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    // A high surrogate with its low one right behind it goes out whole; the extra step of i keeps
    // the low half from being met again as a lone one.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += c;
      out += text[++i];
      continue;
    }
    // Nothing in these ranges passes 0x9F, so two digits hold it: ESC, 0x1B, comes out as \x1b.
    if ((c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F)) {
      out += u"\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (high || low || c == 0x061C || c == 0x200E || c == 0x200F ||
               (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      out += u"\\u";
      // Highest digit first: U+202E gives 2, 0, 2, e.
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace ohmlet::text
