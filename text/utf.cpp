// UTF-8 decoding and encoding, with the replacement rules of the header.
#include "text/utf.h"

#include <cstdint>
#include <cstring>

namespace ohmlet::text {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The range the second byte of a sequence must lie in; the lead byte narrows
// it to rule out overlong forms, surrogates and code points past U+10FFFF.
struct SecondByteRange {
  unsigned char low;
  unsigned char high;
};

SecondByteRange SecondByteRangeFor(unsigned char lead) {
  switch (lead) {
    case 0xE0:
      return {0xA0, 0xBF};
    case 0xED:
      return {0x80, 0x9F};
    case 0xF0:
      return {0x90, 0xBF};
    case 0xF4:
      return {0x80, 0x8F};
    default:
      return {0x80, 0xBF};
  }
}

// How many bytes follow a lead byte; 0 for a byte that cannot lead.
int TrailLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

}  // namespace

std::u16string DecodeUtf8(std::string_view bytes) {
  // Each byte gives at most one unit, so the result fits in bytes.size()
  // units; writing through a pointer keeps the loop free of capacity checks.
  std::u16string out(bytes.size(), u'\0');
  char16_t* const begin = out.data();
  char16_t* next = begin;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    // Most text is ASCII: eight bytes at a time while none has its high bit.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      if (word & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) next[k] = data[i + k];
      next += 8;
      i += 8;
    }
    if (i >= size) break;
    const unsigned char lead = data[i];
    if (lead < 0x80) {
      *next++ = lead;
      ++i;
      continue;
    }
    const int trail = TrailLength(lead);
    if (trail == 0) {
      *next++ = kReplacementCharacter;
      ++i;
      continue;
    }
    char32_t code_point = lead & (0x3F >> trail);
    std::size_t following = i + 1;
    const SecondByteRange second = SecondByteRangeFor(lead);
    bool complete = true;
    for (int k = 0; k < trail; ++k, ++following) {
      if (following >= size) {
        complete = false;
        break;
      }
      const unsigned char byte = data[following];
      const bool fits = k == 0 ? byte >= second.low && byte <= second.high : IsContinuation(byte);
      if (!fits) {
        complete = false;
        break;
      }
      code_point = (code_point << 6) | (byte & 0x3F);
    }
    // An incomplete sequence is one maximal subpart: the bytes read so far
    // become one replacement, and the offending byte starts afresh.
    if (!complete) {
      *next++ = kReplacementCharacter;
    } else if (code_point < 0x10000) {
      *next++ = static_cast<char16_t>(code_point);
    } else {
      code_point -= 0x10000;
      *next++ = static_cast<char16_t>(0xD800 + (code_point >> 10));
      *next++ = static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
    }
    i = following;
  }
  out.resize(static_cast<std::size_t>(next - begin));
  return out;
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code_point = text[i];
    if (code_point < 0x80) {
      out.push_back(static_cast<char>(code_point));
      continue;
    }
    if (code_point >= 0xD800 && code_point <= 0xDFFF) {
      const bool pairs = code_point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                         text[i + 1] <= 0xDFFF;
      if (pairs) {
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        code_point = kReplacementCharacter;
      }
    }
    if (code_point < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    } else if (code_point < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
  return out;
}

}  // namespace ohmlet::text
