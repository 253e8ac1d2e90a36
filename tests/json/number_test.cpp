// Number runs and their conversion: which runs convert, to which kind and
// value, and which fail, and how.
#include "json/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "tests/json/describe.h"

namespace ohmlet::json {
namespace {

// Long digit runs, read in one pass while the mantissa holds them and by the
// full conversion beyond: the value is the correctly rounded double of the
// text, as the C library reads it.
TEST(ReadNumberRun, GivesTheCorrectlyRoundedDoubleOfLongDigitRuns) {
  const char* const texts[] = {
      "1234567.125",
      "12345678901234.5678",
      "0.1234567890123456789",
      "-00012345.67890",
      "9007199254740993.0",
      "4503599627370497.5",
      "900719925474.0993",
      "90071992547409.93e-3",
      "123456789012345678901234567890.5",
      "0.000123456789012345",
      "12.3456e3",
      "1.7976931348623157e308",
      "2.2250738585072014e-308",
  };
  for (const char* ascii : texts) {
    const std::u16string text(ascii, ascii + std::strlen(ascii));
    const NumberRead number = ReadNumberRun(text);
    ASSERT_EQ(number.value().kind(), Kind::kDouble) << ascii;
    EXPECT_EQ(number.value().AsDouble(), std::strtod(ascii, nullptr)) << ascii;
    EXPECT_EQ(number.length(), text.size()) << ascii;
  }
  // Any character that is not a number character ends the run.
  const struct {
    std::u16string text;
    std::u16string value;
    std::size_t length;
  } breaks[] = {
      {u"1234,5678", u"1234", 4},
      {u"123\u0661", u"123", 3},
      {u"12345678 9", u"12345678", 8},
      {u"1234567.8x", u"1234567.8d", 9},
  };
  for (const auto& c : breaks) {
    const NumberRead number = ReadNumberRun(c.text);
    EXPECT_EQ(Describe(number.value()), c.value) << ::testing::PrintToString(c.text);
    EXPECT_EQ(number.length(), c.length) << ::testing::PrintToString(c.text);
  }
}

// The number texts: what converts, to which kind, and what fails; each row
// both through ReadNumberRun, which reads the usual shape in its one pass,
// and through the full rules alone, so that the bounds hold for both.
TEST(ReadNumberRun, ConvertsTheRunOrGivesTheFailure) {
  constexpr std::optional<Failure> kNone;
  constexpr Failure kMismatch = Failure::kTypeMismatch;
  constexpr Failure kOverflow = Failure::kOverflow;
  struct Case {
    std::u16string text;
    std::u16string value;  // Describe() of the result
    std::optional<Failure> failure;
    std::size_t length;
  } cases[] = {
      {u"12,", u"12", kNone, 2},
      {u"-3.5]", u"-3.5d", kNone, 4},
      {u"1e5}", u"100000d", kNone, 3},
      {u"2.0,", u"2d", kNone, 3},
      {u"0042 ", u"42", kNone, 4},
      {u"2147483648,", u"2147483648d", kNone, 10},
      {u"1-2,", u"empty", kMismatch, 3},
      {u"x", u"empty", kMismatch, 0},
      {u"", u"empty", kMismatch, 0},
      // A run that reaches the end of the text converts like any other.
      {u"12", u"12", kNone, 2},
      {u"1.5", u"1.5d", kNone, 3},
      {u"1-", u"empty", kMismatch, 2},
      // Integer texts.
      {u"+5,", u"5", kNone, 2},
      {u"-0,", u"0", kNone, 2},
      {u"2147483647,", u"2147483647", kNone, 10},
      {u"-2147483648,", u"-2147483648", kNone, 11},
      // Beyond the 32-bit range: the Double of the same value, written by
      // the Double rule; beyond a double's range: overflow.
      {u"-2147483649,", u"-2147483649d", kNone, 11},
      {u"3000000000,", u"3000000000d", kNone, 10},
      {u"1735000000000,", u"1735000000000d", kNone, 13},
      {u"12345678901234567,", u"1.23456789012346E+16d", kNone, 17},
      {u"+9007199254740993,", u"9.00719925474099E+15d", kNone, 17},
      {u"99999999999999999999999,", u"1E+23d", kNone, 23},
      {std::u16string(309, u'9') + u",", u"empty", kOverflow, 309},
      {u"000000000000000000000042,", u"42", kNone, 24},
      // Past nineteen digits ReadNumberRun too takes the full rules: the
      // 32-bit bounds there, and digits that go on past 2^31.
      {u"00000000002147483647,", u"2147483647", kNone, 20},
      {u"00000000002147483648,", u"2147483648d", kNone, 20},
      {u"-00000000002147483648,", u"-2147483648", kNone, 21},
      {u"-00000000002147483649,", u"-2147483649d", kNone, 21},
      {u"-00000000021474836480,", u"-21474836480d", kNone, 21},
      {u"+,", u"empty", kMismatch, 1},
      {u"-,", u"empty", kMismatch, 1},
      {u"--1,", u"empty", kMismatch, 3},
      {u"+-1,", u"empty", kMismatch, 3},
      {u"1+,", u"empty", kMismatch, 2},
      // Double texts.
      {u"1.,", u"1d", kNone, 2},
      {u".5,", u"0.5d", kNone, 2},
      {u"-.5e-1,", u"-0.05d", kNone, 6},
      {u"+1E+2,", u"100d", kNone, 5},
      {u"1.e5,", u"100000d", kNone, 4},
      {u".,", u"empty", kMismatch, 1},
      {u"e5,", u"empty", kMismatch, 2},
      {u".e5,", u"empty", kMismatch, 3},
      {u"1e,", u"empty", kMismatch, 2},
      {u"1e+,", u"empty", kMismatch, 3},
      {u"1.2.3,", u"empty", kMismatch, 5},
      {u"1e5.5,", u"empty", kMismatch, 5},
      {u"1e5e5,", u"empty", kMismatch, 5},
      {u"1.5-,", u"empty", kMismatch, 4},
      {u"1e400,", u"empty", kOverflow, 5},
      {u"-1.7976e308,", u"-1.7976E+308d", kNone, 11},
      {u"-1.7977e308,", u"empty", kOverflow, 11},
      {u"123456789e305,", u"empty", kOverflow, 13},
      // An exponent too large for any counter.
      {u"1e99999999999999999999,", u"empty", kOverflow, 22},
      {u"1e-99999999999999999999,", u"0d", kNone, 23},
      {u"0e99999999999999999999,", u"0d", kNone, 22},
      // Too small for a double: the nearest double, without failure.
      {u"1e-400,", u"0d", kNone, 6},
      {u"-1e-400,", u"0d", kNone, 7},
      {u"4.9e-324,", u"4.94065645841247E-324d", kNone, 8},
      {u"0.000001e-320,", u"0d", kNone, 13},
      {u"0e999999,", u"0d", kNone, 8},
  };
  for (const Case& c : cases) {
    for (const bool full_rules : {false, true}) {
      const NumberRead number =
          full_rules ? detail::ReadNumberRunByTheFullRules(c.text) : ReadNumberRun(c.text);
      const std::string shown =
          ::testing::PrintToString(c.text) + (full_rules ? " by the full rules" : "");
      EXPECT_EQ(number.failure(), c.failure) << shown;
      EXPECT_EQ(Describe(number.value()), c.value) << shown;
      EXPECT_EQ(number.length(), c.length) << shown;
    }
  }
}

// Numbers of the usual JSON shape take a shorter way to their value; it
// must give exactly what the full conversion gives.
TEST(ReadNumberRun, UsualNumbersConvertExactlyAsTheFullConversionDoes) {
  std::mt19937_64 random(42);
  const auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + random() % 10));
    return text;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 3 == 0 ? "-" : "";
    text += digits(1 + random() % 18);
    const bool fraction = random() % 2 == 0;
    const bool exponent = random() % 2 == 0;
    if (fraction) text += '.', text += digits(random() % 18);
    if (exponent) text += (random() % 2 ? "e" : "E-") + std::to_string(random() % 40);
    const std::u16string document = std::u16string(text.begin(), text.end()) + u",";
    const NumberRead number = ReadNumberRun(document);
    if (!fraction && !exponent) {
      long long expected = 0;
      std::from_chars(text.data(), text.data() + text.size(), expected);
      EXPECT_EQ(number.failure(), std::nullopt) << text;
      if (expected < INT32_MIN || expected > INT32_MAX) {
        double as_double = 0;
        std::from_chars(text.data(), text.data() + text.size(), as_double);
        ASSERT_EQ(number.value().kind(), Kind::kDouble) << text;
        EXPECT_EQ(number.value().AsDouble(), as_double) << text;
      } else {
        ASSERT_EQ(number.value().kind(), Kind::kInteger) << text;
        EXPECT_EQ(number.value().AsInteger(), expected) << text;
      }
    } else {
      double expected = 0;
      std::from_chars(text.data(), text.data() + text.size(), expected);
      ASSERT_EQ(number.value().kind(), Kind::kDouble) << text;
      EXPECT_EQ(number.value().AsDouble(), expected) << text;
    }
    EXPECT_EQ(number.length(), text.size()) << text;
  }
}

// The one pass of the usual shape against the full rules, over random runs
// of every shape: signs, leading zeros, 1 to 30 digits in either part,
// points, exponents of every length, runs that go on with more number
// characters, and runs at the very end of the text or before other text.
// Both must agree on everything: the kind, the value bit for bit, the length
// and the failure.
TEST(ReadNumberRun, AgreesWithTheFullRulesOnRandomRuns) {
  std::mt19937_64 random(7);
  const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  const auto digits = [&](unsigned count) {
    std::u16string text;
    const bool leading_zeros = below(4) == 0;
    for (unsigned i = 0; i < count; ++i) {
      text.push_back(leading_zeros && i < count / 2 ? u'0'
                                                    : static_cast<char16_t>(u'0' + below(10)));
    }
    return text;
  };
  // Mostly short parts, as numbers usually are, and now and then long ones.
  const auto part_length = [&] { return below(3) ? below(8) : below(31); };
  static const std::u16string kSigns[] = {u"", u"", u"-", u"+", u"--", u"+-"};
  static const std::u16string kAfter[] = {u"", u",", u"]", u" ", u"}", u"x", u"\u0661", u"\"1"};
  static const char16_t kNumberCharacters[] = u"0123456789+-.eE";
  for (int i = 0; i < 200000; ++i) {
    std::u16string run = kSigns[below(6)] + digits(part_length());
    if (below(2)) run += u'.' + digits(part_length());
    if (below(2)) {
      run += below(2) ? u'e' : u'E';
      if (below(2)) run += below(2) ? u'-' : u'+';
      const unsigned exponent_digits = below(8) ? below(4) : below(12);
      run += digits(exponent_digits);
    }
    // Now and then the run goes on with more number characters.
    for (unsigned more = below(6) ? 0 : 1 + below(3); more > 0; --more) {
      run += kNumberCharacters[below(15)];
    }
    // At the very end of the text, or before other characters, near or far.
    const std::u16string text =
        run + kAfter[below(8)] + std::u16string(below(2) ? below(48) : 0, u' ');
    const NumberRead fast = ReadNumberRun(text);
    const NumberRead full = detail::ReadNumberRunByTheFullRules(text);
    const std::string shown = ::testing::PrintToString(text);
    ASSERT_EQ(fast.failure(), full.failure()) << shown;
    ASSERT_EQ(fast.length(), full.length()) << shown;
    ASSERT_EQ(fast.value().kind(), full.value().kind()) << shown;
    if (full.value().kind() == Kind::kDouble) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(fast.value().AsDouble()),
                std::bit_cast<std::uint64_t>(full.value().AsDouble()))
          << shown;
    } else if (full.value().kind() == Kind::kInteger) {
      ASSERT_EQ(fast.value().AsInteger(), full.value().AsInteger()) << shown;
    }
  }
}

// The two ways a number fails, and the words their log lines show.
TEST(ReadNumberRun, FailsAsTypeMismatchOrOverflowWithTheirDescriptions) {
  const struct {
    std::u16string text;
    Failure failure;
    std::u16string description;
  } cases[] = {
      {u"x", Failure::kTypeMismatch, u"Type mismatch"},
      {u"1e400]", Failure::kOverflow, u"Overflow"},
  };
  for (const auto& c : cases) {
    const NumberRead number = ReadNumberRun(c.text);
    ASSERT_EQ(number.failure(), c.failure) << ::testing::PrintToString(c.text);
    EXPECT_EQ(Description(*number.failure()), c.description);
  }
}

}  // namespace
}  // namespace ohmlet::json
