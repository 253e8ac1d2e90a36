// The explanation's own rules: where a reader position stands in a page, and
// which value lines a grapher takes for numbers.
#include "fields/explain.h"

#include <gtest/gtest.h>

namespace ohmlet::fields {
namespace {

TEST(PlaceOf, CountsLinesByEachKindOfLineEnd) {
  struct Case {
    std::u16string_view text;
    std::int64_t position;
    std::size_t line;
    std::size_t column;
  } cases[] = {
      {u"{}", 1, 1, 1},
      {u"{}", 2, 1, 2},
      {u"{\n\"a\"", 3, 2, 1},
      {u"{\r\n\"a\"", 4, 2, 1},
      {u"{\r\n\"a\"", 3, 1, 3},  // on the LF of CR LF: still the first line
      {u"{\r\"a\"\r\r", 6, 2, 4},
      {u"{\r\"a\"\r\r", 8, 4, 1},
      {u"ab", 99, 1, 3},  // past the end: just after the last character
      {u"", 1, 1, 1},
      {u"ab", 0, 1, 1},
  };
  for (const Case& c : cases) {
    const TextPlace place = PlaceOf(c.text, c.position);
    EXPECT_EQ(place.line, c.line) << c.position;
    EXPECT_EQ(place.column, c.column) << c.position;
  }
}

TEST(FormOfLine, TellsNumbersFromWhatAGrapherCannotGraph) {
  struct Case {
    std::u16string_view line;
    LineForm form;
  } cases[] = {
      {u"18", LineForm::kNumber},
      {u"0", LineForm::kNumber},
      {u"-0.5", LineForm::kNumber},
      {u"53.6", LineForm::kNumber},
      {u"3000000000", LineForm::kNumber},
      {u"UNKNOWN", LineForm::kUnknown},
      {u"True", LineForm::kBoolean},
      {u"False", LineForm::kBoolean},
      {u"1E-07", LineForm::kENotation},
      {u"1.23456789012346E+16", LineForm::kENotation},
      {u"-2,5E-07", LineForm::kENotation},
      {u"53,6", LineForm::kDecimalComma},
      {u"-0,5", LineForm::kDecimalComma},
      {u"AC USE", LineForm::kText},
      {u"", LineForm::kText},
      {u"-", LineForm::kText},
      {u"5.", LineForm::kText},
      {u".5", LineForm::kText},
      {u"1E", LineForm::kText},
      {u"E5", LineForm::kText},
      {u" 18", LineForm::kText},
      {u"true", LineForm::kText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormOfLine(c.line), c.form) << std::string(c.line.begin(), c.line.end());
  }
}

}  // namespace
}  // namespace ohmlet::fields
