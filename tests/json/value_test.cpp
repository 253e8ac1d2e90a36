// The value model: lookups, visiting and the text form of each kind.
#include "json/value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "json/reader.h"

namespace ohmlet::json {
namespace {

// Empty and the empty string both give an empty text, while Null, objects and arrays give no text
// at all. The lowest integer is spelled -2147483647 - 1 because the literal 2147483648 does not
// fit an int, even with a minus in front.
TEST(TextForm, WritesEachKindOrHasNone) {
  const JsonDocument document = ReadDocument(u"[{}, []]");
  const JsonArray& containers = *document.Root().AsArray();
  struct Case {
    JsonValue value;
    std::optional<std::u16string> text;
  } cases[] = {
      {JsonValue(), u""},
      {JsonValue::Null(), std::nullopt},
      {JsonValue::Boolean(true), u"True"},
      {JsonValue::Boolean(false), u"False"},
      {JsonValue::Integer(0), u"0"},
      {JsonValue::Integer(-3), u"-3"},
      {JsonValue::Integer(2147483647), u"2147483647"},
      {JsonValue::Integer(-2147483647 - 1), u"-2147483648"},
      {JsonValue::String(u""), u""},
      {JsonValue::String(u" a b "), u" a b "},
      {containers.Element(1), std::nullopt},
      {containers.Element(2), std::nullopt},
  };
  // Compared as optionals, so a missing text and an empty one do not pass for each other.
  for (const Case& c : cases) EXPECT_EQ(c.value.TextForm(u"."), c.text);
}

// A value holds its kind among the bit patterns of quiet NaNs, so a Double
// that is such a NaN (the usual quiet NaN is Empty's very pattern) must
// become another NaN of its sign; every other double keeps its bits.
TEST(JsonValue, KeepsEveryDoubleADoubleNaNsIncluded) {
  // The boundary is the top fraction bit. 0xFFF7'FFFF'FFFF'FFFF has it clear and keeps its bits;
  // one step higher, 0xFFF8'0000'0000'0000 has it set and must move.
  const struct {
    std::uint64_t bits;
    bool moved;  // onto another NaN
  } cases[] = {
      {std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()), true},
      {0xFFF8'0000'0000'0000, true},  // the same, negative
      {0x7FFF'FFFF'FFFF'FFFF, true},
      {0xFFFC'0000'0000'0001, true},
      {0x7FF0'0000'0000'0001, false},  // signalling NaNs lie outside the tags
      {0xFFF7'FFFF'FFFF'FFFF, false},
      {0x7FF0'0000'0000'0000, false},  // infinities
      {0xFFF0'0000'0000'0000, false},
      {0x7FEF'FFFF'FFFF'FFFF, false},  // the largest double
      {0x8000'0000'0000'0000, false},  // negative zero
  };
  for (const auto& c : cases) {
    const double given = std::bit_cast<double>(c.bits);
    const JsonValue value = JsonValue::Double(given);
    // Compared as bits, since a NaN is unequal even to itself.
    const std::uint64_t kept = std::bit_cast<std::uint64_t>(value.AsDouble());
    EXPECT_EQ(value.kind(), Kind::kDouble) << std::hex << c.bits;
    EXPECT_EQ(std::isnan(value.AsDouble()), std::isnan(given)) << std::hex << c.bits;
    EXPECT_EQ(std::signbit(value.AsDouble()), std::signbit(given)) << std::hex << c.bits;
    // Only whether the bits changed is fixed here, not which NaN takes the place of a moved one.
    EXPECT_EQ(kept != c.bits, c.moved) << std::hex << c.bits;
  }
}

// Fifteen significant digits, trailing zeros dropped: 0.1 + 0.2 rounds to 0.3. The exponent form
// starts where the decimal exponent reaches 15 or falls below -4, so 1e14 and 0.0001 are written
// out but 1e15 and 1e-5 are not. Unlike printf's %.15G, negative zero loses its sign.
TEST(TextForm, WritesDoublesLikePercentPoint15GWithTheSeparator) {
  struct Case {
    double value;
    std::u16string separator;
    std::u16string text;
  } cases[] = {
      {2.0 / 3, u".", u"0.666666666666667"},
      {2.0 / 3, u",", u"0,666666666666667"},
      {-2.5, u",", u"-2,5"},
      {1500, u",", u"1500"},
      {2, u".", u"2"},
      {1e15, u".", u"1E+15"},
      {1e14, u".", u"100000000000000"},
      {123456789012345.6, u".", u"123456789012346"},
      {1.5e300, u",", u"1,5E+300"},
      {1e-5, u".", u"1E-05"},
      {1.25e-5, u",", u"1,25E-05"},
      {0.0001, u".", u"0.0001"},
      {0.1 + 0.2, u".", u"0.3"},
      {-0.0, u".", u"0"},
      {0.0, u",", u"0"},
      {5e-324, u".", u"4.94065645841247E-324"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonValue::Double(c.value).TextForm(c.separator), c.text) << c.value;
  }
}

// The text is made from the value, not copied from the source: 1.5e3 gives 1500, 2.0 gives 2 and
// 0042 gives 42. No result has a fraction, so the comma never appears.
TEST(TextForm, FollowsTheNumberTextsAsRead) {
  const JsonDocument document = ReadDocument(u"[-0, 1.5e3, 2.0, 1e5, -0.0, 0042]");
  std::u16string texts;
  for (const JsonValue& element : *document.Root().AsArray()) {
    texts += *element.TextForm(u",") + u" ";
  }
  EXPECT_EQ(texts, u"0 1500 2 100000 0 42 ");
}

// A key missing from an object gives the address of kEmptyValue, which can be dereferenced; asking
// anything but an object gives nullptr, which cannot.
TEST(Item, FindsExactKeysOnlyAndFailsOnAnythingButAnObject) {
  const JsonDocument document =
      ReadDocument(u"{\"Buy_I\":12, \"\":\"empty key\", \"list\":[1,2,3], \"n\":null}");
  const JsonValue& root = document.Root();
  ASSERT_TRUE(root.AsObject());
  EXPECT_EQ(root.Item(u"Buy_I")->AsInteger(), 12);
  EXPECT_EQ(root.Item(u"buy_i"), &kEmptyValue);
  EXPECT_EQ(root.Item(u"buy_i")->TextForm(u"."), u"");
  EXPECT_EQ(root.Item(u"Buy_I ")->kind(), Kind::kEmpty);
  EXPECT_EQ(root.Item(u"")->AsString(), u"empty key");
  // A member that holds null is told apart from an absent one, whose kind is kEmpty.
  EXPECT_EQ(root.Item(u"n")->kind(), Kind::kNull);

  const JsonValue& list = *root.Item(u"list");
  EXPECT_EQ(list.Item(u"x"), nullptr);  // an array is not an object
  EXPECT_EQ(root.Item(u"Buy_I")->Item(u"x"), nullptr);
  EXPECT_EQ(root.Item(u"n")->Item(u"x"), nullptr);
  // Lookups chained past an absent key therefore end in nullptr at the second step, so that result
  // needs a check before use.
  EXPECT_EQ(kEmptyValue.Item(u"x"), nullptr);
  EXPECT_FALSE(list.AsObject());
  EXPECT_FALSE(root.AsArray());
}

TEST(JsonArray, VisitsTheElementsInTextOrderNumberedFromOne) {
  const JsonDocument document = ReadDocument(u"['a', 'b', 'c']");
  const JsonArray& array = *document.Root().AsArray();
  ASSERT_EQ(array.Count(), 3);
  std::u16string visited;
  for (const JsonValue& element : array) visited += element.AsString();
  EXPECT_EQ(visited, u"abc");
  EXPECT_EQ(array.Element(1).AsString(), u"a");
  EXPECT_EQ(array.Element(3).AsString(), u"c");
}

TEST(JsonDocument, KeepsItsValuesValidWhenMoved) {
  const std::u16string text = u"{\"name\":\"a long string value\"}";
  JsonDocument first = ReadDocument(text);
  // Taken before the move, so the checks below show that the value stays at its address and
  // remains readable once another document owns it.
  const JsonValue* name = first.Root().Item(u"name");
  JsonDocument second = std::move(first);
  EXPECT_EQ(name->AsString(), u"a long string value");
  EXPECT_EQ(second.Root().Item(u"name"), name);
}

}  // namespace
}  // namespace ohmlet::json
