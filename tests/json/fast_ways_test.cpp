// The reader's fast ways through the usual shapes of a page beside the plain
// rules alone: over random documents of every shape, failures and cut texts
// included, both give the same tree and the same log.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "json/reader_internal.h"
#include "tests/json/describe.h"

namespace ohmlet::json {
namespace {

class RandomDocument {
 public:
  explicit RandomDocument(unsigned seed) : random_(seed) {}

  std::u16string Make() {
    std::u16string text;
    if (Below(40) == 0) {
      LongList(text);
    } else {
      Container(text, 4);
    }
    // Sometimes cut short, anywhere.
    if (Below(5) == 0) text.resize(Below(text.size() + 1));
    return text;
  }

 private:
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  template <std::size_t N>
  std::u16string_view Pick(const std::u16string_view (&options)[N]) {
    return options[Below(N)];
  }

  // Mostly commas with one blank or none, as pages have them; sometimes
  // none at all, more blanks, line ends, comments or a stray character.
  std::u16string_view Separator() {
    static const std::u16string_view kUsual[] = {u",", u", "};
    static const std::u16string_view kOthers[] = {
        u"",  u" ,",  u",  ", u",\r\n", u",\t",    u", /* c */ ", u",(",
        u" ", u",, ", u",x",  u", \n",  u",//c\n", u"; ",         u",)"};
    return Below(6) ? Pick(kUsual) : Pick(kOthers);
  }

  // A list long enough to cross every growth step of the working lists, up
  // to the lists that go to the tree as they stand: numbers that convert,
  // with the usual separators and now and then a string, then one last
  // separator and element that may be anything.
  void LongList(std::u16string& text) {
    static const std::u16string_view kUsual[] = {u",", u", "};
    text += u'[';
    for (std::size_t e = 0, n = 8'000 + Below(4'000); e < n; ++e) {
      if (e != 0) text += Pick(kUsual);
      if (Below(50) == 0) {
        text += u"\"GS\"";
        continue;
      }
      if (Below(2)) text += u'-';
      for (std::size_t d = 0, digits = 1 + Below(9); d < digits; ++d) {
        text += static_cast<char16_t>(u'0' + Below(10));
      }
    }
    text += Separator();
    Value(text, 1);
    text += u']';
  }

  void Number(std::u16string& text) {
    static const std::u16string_view kOdd[] = {u"1e400",       u"--1",
                                               u"1.2.3",       u"-",
                                               u"+5",          u"007",
                                               u"1e",          u"2147483648",
                                               u"-2147483649", u"12345678901234567890123",
                                               u"1.5e-30",     u"-0",
                                               u"0.000001",    u"9007199254740993",
                                               u".5",          u"5.",
                                               u"1E+2",        u"1-2",
                                               u"0x10"};
    if (Below(8) == 0) {
      text += Pick(kOdd);
      return;
    }
    if (Below(2)) text += u'-';
    const std::size_t digits = 1 + Below(Below(4) ? 4 : 12);
    for (std::size_t d = 0; d < digits; ++d) text += static_cast<char16_t>(u'0' + Below(10));
    if (Below(3) == 0) {
      text += u'.';
      for (std::size_t d = 0, n = 1 + Below(6); d < n; ++d) {
        text += static_cast<char16_t>(u'0' + Below(10));
      }
    }
    if (Below(6) == 0) {
      text += Below(2) ? u"e-" : u"E";
      text += std::u16string(1, static_cast<char16_t>(u'1' + Below(9)));
    }
  }

  void Value(std::u16string& text, int depth) {
    static const std::u16string_view kScalars[] = {
        u"\"GS\"", u"'x'", u"\"a\\nb\"", u"true", u"false", u"null", u"tru", u"nul", u"\"\""};
    const std::size_t kind = Below(10);
    if (kind < 6) {
      Number(text);
    } else if (kind < 8 || depth == 0) {
      text += Pick(kScalars);
    } else {
      Container(text, depth - 1);
    }
  }

  void Container(std::u16string& text, int depth) {
    static const std::u16string_view kKeys[] = {u"\"Port\"", u"\"Dev\"",  u"\"Buy_I\"",
                                                u"'Sell_I'", u"\"Port\"", u"\"a b\"",
                                                u"Batt_V",   u"\"\"",     u"\"k\\u0041\""};
    const bool object = Below(3) == 0;
    text += object ? u'{' : u'[';
    const std::size_t entries = Below(4) == 0 ? Below(60) : Below(8);
    for (std::size_t e = 0; e < entries; ++e) {
      if (e != 0) text += Separator();
      if (object) {
        text += Pick(kKeys);
        text += Below(4) ? u": " : u":";
      }
      Value(text, depth);
    }
    if (Below(12) != 0) text += object ? u'}' : u']';
  }

  std::mt19937 random_;
};

TEST(ReadDocument, TakesItsFastWaysToWhatThePlainRulesGive) {
  int failed_logs = 0;
  int long_roots = 0;
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    const std::u16string text = RandomDocument(seed).Make();
    const JsonDocument fast = JsonReader(text, JsonReader::Ways::kFast).ReadDocument();
    const JsonDocument plain = JsonReader(text, JsonReader::Ways::kPlainOnly).ReadDocument();
    ASSERT_EQ(Describe(fast.Root()), Describe(plain.Root())) << seed;
    ASSERT_EQ(fast.Errors().Text(), plain.Errors().Text()) << seed;
    ASSERT_EQ(fast.Errors().size(), plain.Errors().size()) << seed;
    for (std::size_t i = 0; i < plain.Errors().size(); ++i) {
      ASSERT_EQ(fast.Errors()[i].position, plain.Errors()[i].position) << seed;
    }
    failed_logs += !plain.Errors().empty();
    const JsonArray* list = plain.Root().AsArray();
    long_roots += list != nullptr && list->Count() > 8192;
  }
  // The documents fail in many ways, and read cleanly too; some roots are
  // long.
  EXPECT_GT(long_roots, 20);
  EXPECT_GT(failed_logs, 300);
  EXPECT_LT(failed_logs, 2700);
}

}  // namespace
}  // namespace ohmlet::json
