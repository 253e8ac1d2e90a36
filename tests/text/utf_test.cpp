// UTF-8 in and out, with the replacement rules for bad input.
#include "text/utf.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ohmlet::text
