// The reader's fast ways through the usual shapes of a page beside the plain
// rules alone (filler, keys and strings one unit at a time, numbers by the
// full rules, duplicate keys by comparing every key): over random documents
// of every shape, failures and cut texts included, both give the same tree
// and the same log.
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
  static constexpr std::u16string_view kUsualSeparators[] = {u",", u", "};
  std::u16string_view Separator() {
    static const std::u16string_view kOthers[] = {
        u"",  u" ,",  u",  ", u",\r\n", u",\t",    u", /* c */ ", u",(",
        u" ", u",, ", u",x",  u", \n",  u",//c\n", u"; ",         u",)"};
    return Below(6) ? Pick(kUsualSeparators) : Pick(kOthers);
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
    static const std::u16string_view kOdd[] = {u"1e400",
                                               u"--1",
                                               u"1.2.3",
                                               u"-",
                                               u"+5",
                                               u"007",
                                               u"1e",
                                               u"2147483648",
                                               u"-2147483649",
                                               u"12345678901234567890123",
                                               u"1.5e-30",
                                               u"-0",
                                               u"0.000001",
                                               u"9007199254740993",
                                               u".5",
                                               u"5.",
                                               u"1E+2",
                                               u"1-2",
                                               u"0x10",
                                               u"00000000002147483647",
                                               u"-00000000002147483649",
                                               u"1e99999999999999999999",
                                               u"+.5e-3"};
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
    // Strings short and long, so that their runs end within and across
    // eight-unit steps, with escapes early and late.
    static const std::u16string_view kScalars[] = {u"\"GS\"",
                                                   u"'x'",
                                                   u"\"a\\nb\"",
                                                   u"true",
                                                   u"false",
                                                   u"null",
                                                   u"tru",
                                                   u"nul",
                                                   u"\"\"",
                                                   u"\"Inverting, grid tied\"",
                                                   u"\"a long run before its escape\\t\"",
                                                   u"'both \" quotes in a single-quoted string'",
                                                   u"\"caf\u00e9 \u20ac\u8000 \\u00e9t\u00e9\"",
                                                   u"\"cut escape \\u4\"",
                                                   u"falsetto",
                                                   u"nullish"};
    const std::size_t kind = Below(10);
    if (kind < 6) {
      Number(text);
    } else if (kind < 8 || depth == 0) {
      text += Pick(kScalars);
    } else {
      Container(text, depth - 1);
    }
  }

  // The usual keys of a page and keys that only the whole way reads (quoted
  // otherwise, with blanks, units from U+8000 on, comments before the
  // colon); in some objects mostly keys numbered from a thousand, so that
  // they grow their hash index, often past its first sizes, before a
  // duplicate ends them, if one does; in wide objects keys numbered from a
  // million, so that most grow past the size from which the tree keeps
  // their index, and some past its narrowest slots.
  void Key(std::u16string& text, bool numbered, bool wide) {
    if (wide && Below(50) != 0) {
      const std::string number = std::to_string(Below(1'000'000));
      text += u"w";
      text.append(number.begin(), number.end());
      return;
    }
    static const std::u16string_view kKeys[] = {u"\"Port\"",
                                                u"\"Dev\"",
                                                u"\"Buy_I\"",
                                                u"'Sell_I'",
                                                u"\"Port\"",
                                                u"\"a b\"",
                                                u"Batt_V",
                                                u"\"\"",
                                                u"\"k\\u0041\"",
                                                u"\"Charge_kWh_today_total\"",
                                                u"\"Temp_\u00b0C\"",
                                                u"\"\u8def\u5f84_name\"",
                                                u"\"Out_kWh\" /* c */",
                                                u"(Batt_temp)",
                                                u"\"a:b\""};
    if (numbered && Below(20) != 0) {
      const std::string number = std::to_string(Below(1000));
      text += u"\"k";
      text.append(number.begin(), number.end());
      text += u'"';
      return;
    }
    text += Pick(kKeys);
  }

  // Containers of up to 60 entries, on either side of the count a value
  // holds (JsonValue::kCountInValue); now and then a wide object of up to
  // 700 members, whose values are digits and whose separators are the usual
  // ones, so that it grows large before a duplicate, if any, ends it.
  void Container(std::u16string& text, int depth) {
    const bool object = Below(3) == 0;
    const bool numbered = object && Below(3) == 0;
    const bool wide = numbered && Below(4) == 0;
    text += object ? u'{' : u'[';
    const std::size_t entries = wide            ? 100 + Below(600)
                                : numbered      ? 8 + Below(60)
                                : Below(4) == 0 ? Below(60)
                                                : Below(8);
    for (std::size_t e = 0; e < entries; ++e) {
      if (e != 0) text += wide ? Pick(kUsualSeparators) : Separator();
      if (object) {
        Key(text, numbered, wide);
        text += Below(4) ? u": " : u":";
      }
      if (wide) {
        text += static_cast<char16_t>(u'0' + Below(10));
      } else {
        Value(text, depth);
      }
    }
    if (Below(12) != 0) text += object ? u'}' : u']';
  }

  std::mt19937 random_;
};

// What a tree's containers are made of, counted: the containers whose
// count their value holds and those with a head; the objects whose index the
// fast ways had to grow at least once (more than 48 members), the objects
// whose index the tree keeps, and those whose index needs slots wider than a
// byte (more than 192 members).
struct Shapes {
  int counted_in_value = 0;
  int headed = 0;
  int grown = 0;
  int indexed = 0;
  int wide_slots = 0;
};

// The key looked up the plain way: the first member with exactly this key.
const JsonValue& PlainItem(const JsonObject& object, std::u16string_view key) {
  for (const JsonMember& member : object) {
    if (member.key() == key) return member.value();
  }
  return kEmptyValue;
}

// Every key of every object, and other keys, held there or not, found where
// the plain lookup finds them; the shapes counted.
void ExpectLookupsAsPlain(const JsonValue& value, Shapes& shapes) {
  static const std::u16string_view kProbes[] = {
      u"",    u"Port", u"k1", u"k999", u"w1", u"w12", u"Buy_I", u"Charge_kWh_today_total",
      u"a:b", u"kA"};
  if (const Maybe<JsonObject> object = value.AsObject()) {
    const auto count = static_cast<std::uint32_t>(object->Count());
    (count <= JsonValue::kCountInValue ? shapes.counted_in_value : shapes.headed) += count != 0;
    shapes.grown += count > 48;
    shapes.indexed += count >= detail::kIndexedCount;
    shapes.wide_slots += count > 192;
    for (const JsonMember& member : *object) {
      ASSERT_EQ(&object->Item(member.key()), &PlainItem(*object, member.key()));
      // A key that the object need not hold, one unit longer.
      std::u16string longer(member.key());
      longer += u'\x1';
      ASSERT_EQ(&object->Item(longer), &PlainItem(*object, longer));
      ExpectLookupsAsPlain(member.value(), shapes);
    }
    for (const std::u16string_view probe : kProbes) {
      ASSERT_EQ(&object->Item(probe), &PlainItem(*object, probe))
          << std::string(probe.begin(), probe.end());
    }
  } else if (const Maybe<JsonArray> array = value.AsArray()) {
    const auto count = static_cast<std::uint32_t>(array->Count());
    (count <= JsonValue::kCountInValue ? shapes.counted_in_value : shapes.headed) += count != 0;
    for (const JsonValue& element : *array) ExpectLookupsAsPlain(element, shapes);
  }
}

TEST(ReadDocument, TakesItsFastWaysToWhatThePlainRulesGive) {
  int failed_logs = 0;
  int long_roots = 0;
  Shapes shapes;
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
    const Maybe<JsonArray> list = plain.Root().AsArray();
    long_roots += list && list->Count() > 8192;
    ExpectLookupsAsPlain(fast.Root(), shapes);
    ExpectLookupsAsPlain(plain.Root(), shapes);
  }
  // The documents fail in many ways, and read cleanly too; some roots are
  // long; containers come in both forms, and objects grow their index, keep
  // it in the tree and need its wider slots.
  EXPECT_GT(long_roots, 20);
  EXPECT_GT(shapes.counted_in_value, 3000);
  EXPECT_GT(shapes.headed, 200);
  EXPECT_GT(shapes.grown, 100);
  EXPECT_GT(shapes.indexed, 100);
  EXPECT_GT(shapes.wide_slots, 100);
  EXPECT_GT(failed_logs, 300);
  EXPECT_LT(failed_logs, 2700);
}

}  // namespace
}  // namespace ohmlet::json
