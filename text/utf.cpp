// UTF-8 decoding and encoding, with the replacement rules of the header.
#include "text/utf.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Widens the ASCII bytes at the start of 16 bytes and gives their number,
// 16 when all are ASCII. Writes 16 units whatever the number: those behind
// it are to be overwritten.
int WidenAsciiPrefix(const unsigned char* bytes, char16_t* units) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(units), _mm_unpacklo_epi8(block, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(units + 8), _mm_unpackhi_epi8(block, zero));
  const unsigned high_bits = static_cast<unsigned>(_mm_movemask_epi8(block));
  return high_bits == 0 ? 16 : std::countr_zero(high_bits);
#else
  for (int k = 0; k < 16; ++k) {
    if (bytes[k] >= 0x80) return k;
    units[k] = bytes[k];
  }
  return 16;
#endif
}

// Decodes the sequence at `bytes` when it is a complete, valid two- or
// three-byte character, the common case outside ASCII, writes its unit and
// gives its length; gives 0 for anything else, which DecodeSequence then
// takes. A few straight tests here spare such characters the general loop.
// REQUIRES: bytes[0] >= 0x80 and three bytes to read.
int DecodeTwoOrThreeBytes(const unsigned char* bytes, char16_t* unit) {
  const unsigned lead = bytes[0];
  const unsigned second = bytes[1];
  if (lead >= 0xC2 && lead <= 0xDF) {
    if ((second & 0xC0) != 0x80) return 0;
    *unit = static_cast<char16_t>(((lead & 0x1F) << 6) | (second & 0x3F));
    return 2;
  }
  if ((lead & 0xF0) == 0xE0) {
    const unsigned third = bytes[2];
    if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) return 0;
    const unsigned code_point = ((lead & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F);
    // The same test as the second byte's range: below U+0800 the form is
    // overlong, and U+D800 to U+DFFF are surrogates.
    if (code_point < 0x800 || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
    *unit = static_cast<char16_t>(code_point);
    return 3;
  }
  return 0;
}

// Decodes the sequence that starts at data[i], a byte that is not ASCII,
// whatever it holds, writes its units (one or two) at `next` and gives the
// index of the byte after it.
std::size_t DecodeSequence(const unsigned char* data, std::size_t size, std::size_t i,
                           char16_t*& next) {
  const unsigned char lead = data[i];
  const int trail = TrailLength(lead);
  if (trail == 0) {
    *next++ = kReplacementCharacter;
    return i + 1;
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
  return following;
}

}  // namespace

std::u16string DecodeUtf8(std::string_view bytes) {
  // The units go to a small buffer first and from there to the result in
  // pieces: the result's memory is written once, where filling it in advance
  // would write all of it twice. No step gives more units than it takes
  // bytes, and none writes further than 16 units past where it starts, so
  // the buffer holds what a chunk of kChunkBytes gives, the last step's
  // overrun included: the loop needs no check of the buffer's room.
  std::u16string out;
  out.reserve(bytes.size());
  constexpr std::size_t kBufferUnits = 2048;
  constexpr std::size_t kChunkBytes = kBufferUnits - 16;
  char16_t buffer[kBufferUnits];
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  // The first byte where a step of sixteen would read past the end.
  const std::size_t last_blocks_end = size >= 15 ? size - 15 : 0;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t chunk_end = size - i > kChunkBytes ? i + kChunkBytes : size;
    const std::size_t blocks_end = std::min(chunk_end, last_blocks_end);
    char16_t* next = buffer;
    while (i < chunk_end) {
      if (data[i] < 0x80) {
        if (i >= blocks_end) {
          *next++ = data[i++];
          continue;
        }
        // Most text is ASCII: sixteen bytes at a time, up to the first that
        // is not.
        int ascii = 16;
        while (i < blocks_end && ascii == 16) {
          ascii = WidenAsciiPrefix(data + i, next);
          next += ascii;
          i += static_cast<std::size_t>(ascii);
        }
        continue;
      }
      const int length = size - i >= 3 ? DecodeTwoOrThreeBytes(data + i, next) : 0;
      if (length != 0) {
        ++next;
        i += static_cast<std::size_t>(length);
      } else {
        i = DecodeSequence(data, size, i, next);
      }
    }
    out.append(buffer, static_cast<std::size_t>(next - buffer));
  }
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
