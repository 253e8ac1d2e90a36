// Body decoding: which charset a reply's bytes are read in, and how each one
// maps bytes to 16-bit text.
#include "text/charset.h"

#include <gtest/gtest.h>

namespace ohmlet::text {
namespace {

TEST(CharsetOfContentType, FindsTheCharsetParameter) {
  struct Case {
    std::string_view content_type;
    std::optional<Charset> charset;
  } cases[] = {
      {"", std::nullopt},
      {"application/json", std::nullopt},
      {"application/json; charset=utf-8", Charset::kUtf8},
      {"text/html;charset=ISO-8859-1", Charset::kLatin1},
      {"text/html; CHARSET=\"Windows-1252\"", Charset::kWindows1252},
      {"text/plain; format=flowed; charset = latin1 ", Charset::kLatin1},
      {"text/plain; charset=\"US-ASCII\"; format=flowed", Charset::kUsAscii},
      {"text/plain; name=\"a;charset=utf-16be\"; charset=utf-16le", Charset::kUtf16Le},
      {"text/plain; charset=\"utf\\-16BE\"", Charset::kUtf16Be},
      // Without the bytes to look at, "utf-16" stands for its usual order.
      {"text/plain; charset=utf-16", Charset::kUtf16Le},
      {"text/plain; charset=klingon", std::nullopt},
      {"text/plain; charset=", std::nullopt},
      {"text/plain; charset", std::nullopt},
      {"text/plain; xcharset=latin1", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CharsetOfContentType(c.content_type), c.charset) << c.content_type;
}

TEST(DecodeBody, PicksTheCharsetByMarkThenContentTypeThenZeroBytesThenUtf8) {
  struct Case {
    std::string_view bytes;
    std::string_view content_type;
    std::u16string text;
  } cases[] = {
      // No mark, no charset: UTF-8.
      {"", "", u""},
      {"{\"a\":\"\xC3\xA9\xE2\x82\xAC\"}", "application/json", u"{\"a\":\"\u00e9\u20ac\"}"},
      {"\xE9t\xE9", "text/plain", u"\uFFFDt\uFFFD"},
      {"\xE9t\xE9", "text/plain; charset=unknown-8", u"\uFFFDt\uFFFD"},
      // The charset of the Content-Type.
      {"\xE9t\xE9", "text/plain; charset=ISO-8859-1", u"\u00e9t\u00e9"},
      {"\x80\x9F", "text/plain; charset=latin1", u"\u0080\u009F"},
      {"\x80\x81\x8D\x8F\x90\x9D\x9F\xFF", "text/plain; charset=windows-1252",
       u"\u20AC\u0081\u008D\u008F\u0090\u009D\u0178\u00FF"},
      {"a\x80\xFF", "text/plain; charset=us-ascii", u"a\uFFFD\uFFFD"},
      {std::string_view("a\0b\0", 4), "text/plain; charset=UTF-16LE", u"ab"},
      {std::string_view("\0a\0b", 4), "text/plain; charset=utf-16be", u"ab"},
      {std::string_view("\x3D\xD8\x00\xDE", 4), "text/plain; charset=utf-16le", u"\U0001F600"},
      {std::string_view("\x00\xDE\x3D\xD8", 4), "text/plain; charset=utf-16le", u"\uFFFD\uFFFD"},
      {std::string_view("a\0b", 3), "text/plain; charset=utf-16le", u"a\uFFFD"},
      // A mark beats the charset and is dropped.
      {"\xEF\xBB\xBF\xC3\xA9", "text/plain; charset=latin1", u"\u00e9"},
      {std::string_view("\xFF\xFE{\0\xE9\0}\0", 8), "application/json", u"{\u00e9}"},
      {std::string_view("\xFE\xFF\0{\x20\xAC\0}", 8), "text/plain; charset=utf-8", u"{\u20ac}"},
      {"\xEF\xBB\xBF", "", u""},
      // Only the first mark counts; a second one is text.
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "", u"\uFEFFx"},
      // No mark, no charset: zero bytes among the first four that only
      // UTF-16 puts there, since JSON begins with two ASCII characters.
      {std::string_view("{\0\"\0a\0\"\0:\0\xE9\0}\0", 14), "application/json", u"{\"a\":\u00e9}"},
      {std::string_view("\0{\0\"\0a\0\"\0:\x20\xAC\0}", 14), "application/json", u"{\"a\":\u20ac}"},
      {std::string_view(" \0\n\0", 4), "", u" \n"},
      {std::string_view("\0 \0\n", 4), "", u" \n"},
      {std::string_view("{\0}\0\0", 5), "", u"{}\uFFFD"},
      // A charset that the reply names beats them; an unknown one does not.
      {std::string_view("{\0}\0", 4), "text/plain; charset=utf-16be", u"\u7B00\u7D00"},
      {std::string_view("{\0}\0", 4), "text/plain; charset=latin1", std::u16string(u"{\0}\0", 4)},
      {std::string_view("{\0}\0", 4), "text/plain; charset=klingon", u"{}"},
      {std::string_view("\0{\0}", 4), "text/plain; charset=utf-16le", u"\u7B00\u7D00"},
      // "utf-16" names no byte order: the zero bytes decide it, else it is
      // little-endian; a mark still comes first.
      {std::string_view("\0{\0\"\0a\0\"\0:\x20\xAC\0}", 14), "application/json; charset=utf-16",
       u"{\"a\":\u20ac}"},
      {std::string_view("{\0\"\0a\0\"\0:\0\xE9\0}\0", 14), "application/json; charset=UTF-16",
       u"{\"a\":\u00e9}"},
      {std::string_view("\0 \0\n", 4), "text/plain; charset=\"utf-16\"", u" \n"},
      {std::string_view("\x20\xAC\0}", 4), "text/plain; charset=utf-16", u"\uAC20\u7D00"},
      {std::string_view("\0{", 2), "text/plain; charset=utf-16", u"\u7B00"},
      {std::string_view("\xFE\xFF\0{\0}", 6), "text/plain; charset=utf-16", u"{}"},
      {std::string_view("\xFF\xFE\0{\0}", 6), "text/plain; charset=utf-16", u"\u7B00\u7D00"},
      // Any other pattern is UTF-8, and so is a body too short to tell: a
      // text that begins with NUL, holds NULs elsewhere, or is in UTF-32.
      {std::string_view("\0{}", 3), "", std::u16string(u"\0{}", 3)},
      {std::string_view("{\0", 2), "", std::u16string(u"{\0", 2)},
      {std::string_view("\0{", 2), "", std::u16string(u"\0{", 2)},
      {std::string_view("\0{\"a", 4), "", std::u16string(u"\0{\"a", 4)},
      {std::string_view("\0\0\0\0", 4), "", std::u16string(4, u'\0')},
      {std::string_view("{\0\0}", 4), "", std::u16string(u"{\0\0}", 4)},
      {std::string_view("{\"\0\"", 4), "", std::u16string(u"{\"\0\"", 4)},
      {std::string_view("{\0\0\0", 4), "", std::u16string(u"{\0\0\0", 4)},
      {std::string_view("\0\0\0{", 4), "", std::u16string(u"\0\0\0{", 4)},
      // Invalid UTF-8: one replacement per maximal invalid subpart.
      {"a\xE2\x82z\xF0\x9F\x98", "", u"a\uFFFDz\uFFFD"},
      {"\xC0\xAF\xED\xA0\x80", "text/plain; charset=utf-8", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeBody(c.bytes, c.content_type), c.text)
        << "content type '" << c.content_type << "', " << c.bytes.size() << " bytes";
  }
}

// The choice is reported as DecodeBody makes it, for tools that explain a
// poll: which rule decided, and how many bytes of mark were dropped.
TEST(ChooseBodyCharset, ReportsTheRuleThatDecided) {
  struct Case {
    std::string_view bytes;
    std::string_view content_type;
    Charset charset;
    CharsetSource source;
    std::size_t mark_length;
  } cases[] = {
      {"{}", "", Charset::kUtf8, CharsetSource::kDefault, 0},
      {"\xEF\xBB\xBF{}", "text/plain; charset=latin1", Charset::kUtf8,
       CharsetSource::kByteOrderMark, 3},
      {"\xFE\xFF", "", Charset::kUtf16Be, CharsetSource::kByteOrderMark, 2},
      {"{\xE4}", "application/json; charset=latin1", Charset::kLatin1, CharsetSource::kContentType,
       0},
      {std::string_view("{\0}\0", 4), "", Charset::kUtf16Le, CharsetSource::kZeroBytes, 0},
      {"{}", "application/json; charset=klingon", Charset::kUtf8, CharsetSource::kDefault, 0},
      {std::string_view("\0{\0}", 4), "text/plain; charset=utf-16", Charset::kUtf16Be,
       CharsetSource::kZeroBytes, 0},
      {std::string_view("{\0}\0", 4), "text/plain; charset=utf-16", Charset::kUtf16Le,
       CharsetSource::kZeroBytes, 0},
      {std::string_view("\x20\xAC\0}", 4), "text/plain; charset=utf-16", Charset::kUtf16Le,
       CharsetSource::kContentType, 0},
      {std::string_view("\0{\0}", 4), "text/plain; charset=utf-16be", Charset::kUtf16Be,
       CharsetSource::kContentType, 0},
  };
  for (const Case& c : cases) {
    const BodyCharset chosen = ChooseBodyCharset(c.bytes, c.content_type);
    EXPECT_EQ(chosen.charset, c.charset) << c.content_type;
    EXPECT_EQ(chosen.source, c.source) << c.content_type;
    EXPECT_EQ(chosen.mark_length, c.mark_length) << c.content_type;
  }
  EXPECT_EQ(CharsetName(Charset::kLatin1), "ISO-8859-1");
  EXPECT_EQ(CharsetName(Charset::kUtf16Le), "UTF-16LE");
}

TEST(DecodeAs, MapsEveryByteOfTheSingleByteCharsets) {
  std::string all_bytes;
  for (int byte = 0; byte < 256; ++byte) all_bytes.push_back(static_cast<char>(byte));
  const std::u16string latin1 = DecodeAs(all_bytes, Charset::kLatin1);
  const std::u16string cp1252 = DecodeAs(all_bytes, Charset::kWindows1252);
  const std::u16string ascii = DecodeAs(all_bytes, Charset::kUsAscii);
  ASSERT_EQ(latin1.size(), 256u);
  ASSERT_EQ(cp1252.size(), 256u);
  ASSERT_EQ(ascii.size(), 256u);
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(latin1[byte], byte);
    EXPECT_EQ(ascii[byte], byte < 0x80 ? byte : 0xFFFD);
    if (byte < 0x80 || byte > 0x9F) {
      EXPECT_EQ(cp1252[byte], byte);
    }
  }
  EXPECT_EQ(cp1252.substr(0x91, 4), u"\u2018\u2019\u201C\u201D");
  EXPECT_EQ(cp1252.substr(0x96, 2), u"\u2013\u2014");
}

}  // namespace
}  // namespace ohmlet::text
