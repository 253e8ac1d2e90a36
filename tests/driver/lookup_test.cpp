// The port value lookup: which port each value comes from, and what a page
// off the expected path gives.
#include "driver/lookup.h"

#include <gtest/gtest.h>

namespace ohmlet {
namespace {

// A status page around a ports list.
std::u16string Page(std::u16string_view ports) {
  // The list goes in as it stands, neither checked nor escaped, so a case can pass malformed or
  // lenient JSON. Page(u"[]") gives {"devstatus":{"ports":[]}}.
  return u"{\"devstatus\":{\"ports\":" + std::u16string(ports) + u"}}";
}

// The page is the full text handed to the lookup, and the two values are the exact texts expected
// for the first and second name. A name that finds nothing is expected as "0", not as an empty
// text.
struct LookupCase {
  const char* what;
  std::u16string page;
  FieldNames names;
  std::u16string value1;
  std::u16string value2;
};

// The search goes on past a port whose field is null, an empty string, an object or a list, but a
// string of blanks ends it. Ports that are not objects are not searched inside: in
// [[{"Buy_I":5}],1,null,"x",true,{"Buy_I":9}] the 5 sits in a nested list, so the value is 9. A
// missing second name is not the same as an empty one: the key "" holds 2 in its row, yet the
// second value stays "0".
TEST(LookUpPortValues, TakesEachValueFromTheFirstPortThatGivesText) {
  const FieldNames buy_sell{u"Buy_I", u"Sell_I"};
  const LookupCase cases[] = {
      {"values from different ports", Page(uR"([{"Buy_I":12},{"Sell_I":3}])"), buy_sell, u"12",
       u"3"},
      {"the empty string is passed over", Page(uR"([{"Buy_I":""},{"Buy_I":7}])"), buy_sell, u"7",
       u"0"},
      {"null is passed over", Page(uR"([{"Buy_I":null},{"Buy_I":7}])"), buy_sell, u"7", u"0"},
      {"objects and lists have no text", Page(uR"([{"Buy_I":{}},{"Buy_I":[1]},{"Buy_I":2}])"),
       buy_sell, u"2", u"0"},
      {"the first text wins", Page(uR"([{"Buy_I":1,"Sell_I":4},{"Buy_I":2,"Sell_I":5}])"), buy_sell,
       u"1", u"4"},
      {"the same field twice", Page(uR"([{"Buy_I":12}])"), {u"Buy_I", u"Buy_I"}, u"12", u"12"},
      {"names match with case", Page(uR"([{"Buy_I":12}])"), {u"buy_i", u"BUY_I"}, u"0", u"0"},
      {"two arguments: no second name",
       Page(uR"([{"Buy_I":1,"":2}])"),
       {u"Buy_I", std::nullopt},
       u"1",
       u"0"},
      {"texts as they stand", Page(uR"([{"Buy_I":-3,"Sell_I":" a b "}])"), buy_sell, u"-3",
       u" a b "},
      {"blanks only are a text", Page(uR"([{"Buy_I":"  "}])"), buy_sell, u"  ", u"0"},
      {"booleans and doubles", Page(uR"([{"Buy_I":true,"Sell_I":1.5e3}])"), buy_sell, u"True",
       u"1500"},
      {"an empty ports list", Page(u"[]"), buy_sell, u"0", u"0"},
      {"ports that are no objects are passed over",
       Page(uR"([[{"Buy_I":5}],1,null,"x",true,{"Buy_I":9}])"), buy_sell, u"9", u"0"},
      {"a lenient page", uR"(/* status */ {devstatus:{'ports':[{Buy_I:4 'Sell_I':6}]}})", buy_sell,
       u"4", u"6"},
  };
  for (const LookupCase& c : cases) {
    const PortValues values = LookUpPortValues(c.page, c.names, u".");
    EXPECT_EQ(values.value1, c.value1) << c.what;
    EXPECT_EQ(values.value2, c.value2) << c.what;
  }
}

// The path has to be an object holding devstatus, itself an object, holding a list named ports in
// that spelling. Each page breaks it at one point or is no JSON at all.
TEST(LookUpPortValues, GivesZeroForAPageOffTheExpectedPath) {
  const std::u16string pages[] = {
      u"",
      u"not json",
      uR"([{"devstatus":{"ports":[{"Buy_I":1}]}}])",
      uR"({"ports":[{"Buy_I":1}]})",
      uR"({"devstatus":[{"ports":[{"Buy_I":1}]}]})",
      uR"({"devstatus":"ports"})",
      uR"({"devstatus":{"Ports":[{"Buy_I":1}]}})",
      uR"({"devstatus":{"ports":{"p":{"Buy_I":1}}}})",
      uR"({"devstatus":{"ports":null}})",
  };
  for (const std::u16string& page : pages) {
    // Where a page holds Buy_I its value is 1, so a path followed too loosely would show up as "1"
    // in place of "0".
    const PortValues values = LookUpPortValues(page, {u"Buy_I", u"Buy_I"}, u".");
    EXPECT_EQ(values.value1, u"0");
    EXPECT_EQ(values.value2, u"0");
  }
}

TEST(LookUpPortValues, KeepsWhatWasReadBeforeAReadingStopped) {
  // A duplicate key or a number beyond a double's range ends every open
  // container: the ports before it still give their values, the ones after
  // it are never read.
  const std::u16string duplicate = Page(uR"([{"A":1},{"B":2,"B":3},{"C":4}])");
  // The largest double is about 1.8e308, so 1e400 cannot be held and ends the reading inside the
  // second port.
  const std::u16string overflow = Page(uR"([{"A":1},{"B":1e400},{"C":4}])");
  // B is asked for because its port is cut short by the duplicate: the 2 already read stays, the 3
  // does not replace it, and C behind it is not found.
  const PortValues after_duplicate = LookUpPortValues(duplicate, {u"B", u"C"}, u".");
  EXPECT_EQ(after_duplicate.value1, u"2");  // the port read as far as the duplicate
  EXPECT_EQ(after_duplicate.value2, u"0");
  const PortValues after_overflow = LookUpPortValues(overflow, {u"A", u"C"}, u".");
  EXPECT_EQ(after_overflow.value1, u"1");
  EXPECT_EQ(after_overflow.value2, u"0");
}

// Each CR or LF becomes one blank, so CRLF gives two and "12\r\n34" turns into "12  34". The raw
// literals hand the escapes to the JSON reader undecoded, while the second row puts real line
// breaks into the page. The expected lone NUL is built by count, because a literal u"\0" would be
// taken as an empty string.
TEST(LookUpPortValues, WritesLineBreaksInsideATextAsBlanks) {
  // The grapher reads the report line by line: a line break inside a value
  // would shift every line after it.
  const LookupCase cases[] = {
      {"escaped", Page(uR"([{"A":"12\r\n34","B":"\n"}])"), {u"A", u"B"}, u"12  34", u" "},
      {"as they stand in the page",
       Page(u"[{\"A\":\"a\rb\",\"B\":'c\nd'}]"),
       {u"A", u"B"},
       u"a b",
       u"c d"},
      {"other controls stay",
       Page(uR"([{"A":"\t\f\u2028","B":"\u0000"}])"),
       {u"A", u"B"},
       u"\t\f\u2028",
       std::u16string(1, u'\0')},
  };
  for (const LookupCase& c : cases) {
    const PortValues values = LookUpPortValues(c.page, c.names, u".");
    EXPECT_EQ(values.value1, c.value1) << c.what;
    EXPECT_EQ(values.value2, c.value2) << c.what;
  }
}

// The separator affects only the writing: the page's own numbers have a point, as JSON demands,
// and 53.7 comes out as 53,7.
TEST(LookUpPortValues, WritesDoublesWithTheGivenSeparator) {
  const PortValues values = LookUpPortValues(Page(uR"([{"V":53.7,"I":-0.5}])"), {u"V", u"I"}, u",");
  EXPECT_EQ(values.value1, u"53,7");
  EXPECT_EQ(values.value2, u"-0,5");
}

// Counts the calls of the separator's finder.
int separator_lookups = 0;
// The count lives outside the function because a plain function has no state of its own that the
// test could read.
std::u16string CountedComma() {
  ++separator_lookups;
  return u",";
}

// A string such as "1.5" is copied as it stands and an integer has no separator, so neither calls
// the finder. Two doubles in one lookup, 2.25 and -0.5, call it once, not twice.
TEST(LookUpPortValues, AsksForTheSeparatorOnlyToWriteADouble) {
  const std::u16string page = Page(uR"([{"N":7,"S":"1.5","D":2.25,"E":-0.5}])");
  struct Case {
    FieldNames names;
    std::u16string value1, value2;
    int lookups;
  } cases[] = {
      {{u"N", u"S"}, u"7", u"1.5", 0},
      {{u"N", u"X"}, u"7", u"0", 0},
      {{u"D", u"N"}, u"2,25", u"7", 1},
      {{u"D", u"E"}, u"2,25", u"-0,5", 1},
  };
  for (const Case& c : cases) {
    // The counter is shared by all cases and has to start from zero in each.
    separator_lookups = 0;
    // A new LazySeparator is made for each case, so a separator found in one case cannot hide a
    // call in the next.
    const PortValues values = LookUpPortValues(page, c.names, LazySeparator(CountedComma));
    EXPECT_EQ(values.value1, c.value1);
    EXPECT_EQ(values.value2, c.value2);
    // The failure message narrows the name unit by unit, which loses nothing as the names here are
    // ASCII.
    EXPECT_EQ(separator_lookups, c.lookups)
        << std::string(c.names.name1.begin(), c.names.name1.end());
  }
}

}  // namespace
}  // namespace ohmlet
