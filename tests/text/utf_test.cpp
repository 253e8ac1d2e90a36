// UTF-8 in and out, with the replacement rules for bad input.
#include "text/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ohmlet::text {
namespace {

TEST(EncodeUtf8, WritesAsciiControlsAndOtherCharacters) {
  struct Case {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"", ""},
      {u"Buy_I\r\n\t0\r\n", "Buy_I\r\n\t0\r\n"},
      {u"\u00e9", "\xC3\xA9"},
      {u"\u20ac", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"a\xD800"
       u"b",
       "a\xEF\xBF\xBD"
       "b"},                                          // lone high surrogate
      {u"\xDC00", "\xEF\xBF\xBD"},                    // lone low surrogate
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in the wrong order
      {u"\xDC00\xDC00", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // two low surrogates
      {u"\xD800\uE000", "\xEF\xBF\xBD\xEE\x80\x80"},  // high, then a unit above the low ones
      {u"a\xD800", "a\xEF\xBF\xBD"},                  // high surrogate at the end
      {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},          // the last pair: U+10FFFF
      {std::u16string(1, u'\0'), std::string(1, '\0')},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeUtf8(c.text), c.bytes);
}

TEST(DecodeUtf8, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"plain\r\n", u"plain\r\n"},
      {"\xC3\xA9\xE2\x82\xAC", u"\u00e9\u20ac"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xE0\xA0\x80", u"\u0800"},                        // the first three-byte character
      {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},            // overlong: U+07FF in three bytes
      {"\x80", u"\uFFFD"},                                // lone continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong lead
      {"\xE2\x82", u"\uFFFD"},                            // truncated at the end: one subpart
      {"\xE2\x82x", u"\uFFFDx"},                          // truncated before an ASCII byte
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF1\x80\x80\xE1\x80\xC2", u"\uFFFD\uFFFD\uFFFD"},
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.bytes), c.text) << c.bytes.size() << " bytes";
}

// Long texts go sixteen ASCII bytes at a time and through a buffer: the
// other characters may stand anywhere in a block of sixteen, and texts run
// over many buffers' worth.
TEST(DecodeUtf8, DecodesLongTextsWhereverTheirOtherCharactersStand) {
  const struct {
    std::string bytes;
    std::u16string text;
  } others[] = {
      {"\xC3\xA9", u"\u00e9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xE2\x82", u"\uFFFD"},  // cut short before the ASCII that follows
      {"\xFF", u"\uFFFD"},
  };
  for (std::size_t ascii = 0; ascii <= 33; ++ascii) {
    std::string bytes;
    std::u16string text;
    for (int piece = 0; piece < 400; ++piece) {
      const auto& other = others[piece % 4];
      const char letter = static_cast<char>('a' + piece % 26);
      bytes += std::string(ascii, letter) + other.bytes;
      text += std::u16string(ascii, static_cast<char16_t>(letter)) + other.text;
    }
    EXPECT_EQ(DecodeUtf8(bytes), text) << ascii << " ASCII bytes between the others";
  }
}

// The decoding rule, spelled out one byte at a time: a lead byte says how
// many continuation bytes follow and the range the first of them must lie in
// (which rules out overlong forms, surrogates and code points past U+10FFFF).
// A byte that breaks a sequence off ends it as one U+FFFD and is then read
// afresh; a sequence cut short by the end of the text is one U+FFFD.
std::u16string DecodeOneByteAtATime(std::string_view bytes) {
  std::u16string text;
  const auto emit = [&text](char32_t code_point) {
    if (code_point < 0x10000) {
      text += static_cast<char16_t>(code_point);
    } else {
      text += static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    }
  };
  int missing = 0;  // continuation bytes still to come
  char32_t code_point = 0;
  unsigned low = 0x80;  // where the next continuation byte must lie
  unsigned high = 0xBF;
  std::size_t k = 0;
  while (k < bytes.size()) {
    const unsigned byte = static_cast<unsigned char>(bytes[k]);
    if (missing > 0) {
      if (byte < low || byte > high) {
        emit(kReplacementCharacter);
        missing = 0;
        continue;  // the same byte again, as the start of what follows
      }
      code_point = (code_point << 6) | (byte & 0x3F);
      low = 0x80;
      high = 0xBF;
      if (--missing == 0) emit(code_point);
      ++k;
      continue;
    }
    ++k;
    if (byte < 0x80) {
      emit(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      missing = 1;
      code_point = byte & 0x1F;
      low = 0x80;
      high = 0xBF;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      missing = 2;
      code_point = byte & 0x0F;
      low = byte == 0xE0 ? 0xA0 : 0x80;
      high = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      missing = 3;
      code_point = byte & 0x07;
      low = byte == 0xF0 ? 0x90 : 0x80;
      high = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
      emit(kReplacementCharacter);
    }
  }
  if (missing > 0) emit(kReplacementCharacter);
  return text;
}

// A code point in `length` bytes: its shortest form, or a longer, overlong
// one. Writes whatever it is given, surrogates and values past U+10FFFF too.
std::string EncodeIn(char32_t c, int length) {
  if (length == 1) return std::string(1, static_cast<char>(c));
  static constexpr unsigned kLeads[] = {0, 0, 0xC0, 0xE0, 0xF0};
  std::string bytes(static_cast<std::size_t>(length), '\0');
  for (int k = length - 1; k > 0; --k, c >>= 6) bytes[k] = static_cast<char>(0x80 | (c & 0x3F));
  bytes[0] = static_cast<char>(kLeads[length] | c);
  return bytes;
}

int ShortestLength(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Random texts of ASCII runs (short ones, ones across blocks of sixteen and
// long ones past the decoder's buffer), characters of every length, runs of
// two- and three-byte characters, and bad bytes of every kind: lone
// continuation and lead bytes, sequences cut short, overlong forms, encoded
// surrogates and code points past U+10FFFF. Each text and a few of its
// beginnings (so that texts end anywhere, within a sequence too) is decoded
// from memory of its exact size, so that the sanitizer build sees any read
// past the end.
TEST(DecodeUtf8, AgreesWithTheRuleOneByteAtATimeOnRandomTexts) {
  std::mt19937 random(20240611);
  const auto below = [&random](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
  };
  // A value in [low, high], one of the two ends a quarter of the time: the
  // ends are where the rules change.
  const auto between = [&](std::uint32_t low, std::uint32_t high) {
    const std::uint32_t pick = below(8);
    if (pick < 2) return static_cast<char32_t>(pick == 0 ? low : high);
    return static_cast<char32_t>(std::uniform_int_distribution<std::uint32_t>(low, high)(random));
  };
  const auto character = [&](int length) -> char32_t {
    switch (length) {
      case 2:
        return between(0x80, 0x7FF);
      case 3: {
        const char32_t c = between(0x800, 0xFFFF - 0x800);
        return c < 0xD800 ? c : c + 0x800;  // no surrogates
      }
      default:
        return between(0x10000, 0x10FFFF);
    }
  };
  static constexpr char32_t kEdges[] = {0x7F,   0x80,   0x7FF,  0x800,   0xD7FF,
                                        0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  const auto bad = [&]() -> std::string {
    const int length = 2 + static_cast<int>(below(3));
    switch (below(7)) {
      case 0:  // a continuation, a byte that never leads, or a lead alone
        return std::string(1, static_cast<char>(between(0x80, 0xFF)));
      case 1:  // a sequence cut short
        return EncodeIn(character(length), length).substr(0, 1 + below(length - 1));
      case 2: {  // overlong
        const char32_t c = between(0, length == 2 ? 0x7F : length == 3 ? 0x7FF : 0xFFFF);
        return EncodeIn(c, length);
      }
      case 3:
        return EncodeIn(between(0xD800, 0xDFFF), 3);
      case 4:  // past U+10FFFF, as far as four bytes reach
        return EncodeIn(between(0x110000, 0x1FFFFF), 4);
      case 5:  // a lead byte, then the wrong kind of byte
        return EncodeIn(character(length), length).substr(0, 1) +
               static_cast<char>(below(2) ? between(0, 0x7F) : between(0xC0, 0xFF));
      default: {  // not bad at all: a character at the edge of a range
        const char32_t c = kEdges[below(std::size(kEdges))];
        return EncodeIn(c, ShortestLength(c));
      }
    }
  };

  for (int n = 0; n < 400; ++n) {
    // Each text its own mixture: from nearly all ASCII to nearly none.
    const std::uint32_t ascii_share = below(101);
    const std::uint32_t bad_share = below(4) == 0 ? below(30) : below(3);
    const std::size_t size = below(4) == 0 ? below(64) : below(12000);
    std::string bytes;
    while (bytes.size() < size) {
      if (below(100) < ascii_share) {
        const std::uint32_t run = below(10) == 0 ? below(5000) : below(48);
        for (std::uint32_t k = 0; k < run; ++k) bytes += static_cast<char>(below(0x80));
      } else if (below(100) < bad_share) {
        bytes += bad();
      } else {
        // Runs of characters of one length, as text in one script has.
        const int length = 2 + static_cast<int>(below(3));
        const std::uint32_t run = 1 + (below(4) == 0 ? below(40) : 0);
        for (std::uint32_t k = 0; k < run; ++k) bytes += EncodeIn(character(length), length);
      }
    }
    std::vector<std::size_t> lengths = {bytes.size()};
    for (int cut = 0; cut < 3 && !bytes.empty(); ++cut) {
      lengths.push_back(below(static_cast<std::uint32_t>(bytes.size())));
      lengths.push_back(bytes.size() - 1 - below(std::min<std::uint32_t>(20, bytes.size())));
    }
    for (const std::size_t length : lengths) {
      const std::vector<char> exact(bytes.begin(),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const std::string_view view(exact.data(), exact.size());
      const std::u16string expected = DecodeOneByteAtATime(view);
      const std::u16string decoded = DecodeUtf8(view);
      if (decoded == expected) continue;
      std::size_t at = 0;
      while (at < decoded.size() && at < expected.size() && decoded[at] == expected[at]) ++at;
      ADD_FAILURE() << "text " << n << ", first " << length << " bytes: units differ from unit "
                    << at << " (" << decoded.size() << " units, expected " << expected.size()
                    << ")";
    }
  }
}

}  // namespace
}  // namespace ohmlet::text
