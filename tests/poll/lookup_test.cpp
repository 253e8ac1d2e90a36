// The port value lookup: which port each value comes from, and what a page
// off the expected path gives.
#include "poll/lookup.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace ohmlet::poll {
namespace {

// A status page around a ports list.
std::u16string Page(std::u16string_view ports) {
  return u"{\"devstatus\":{\"ports\":" + std::u16string(ports) + u"}}";
}

struct LookupCase {
  const char* what;
  std::u16string page;
  FieldNames names;
  std::u16string value1;
  std::u16string value2;
};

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
  const std::u16string overflow = Page(uR"([{"A":1},{"B":1e400},{"C":4}])");
  const PortValues after_duplicate = LookUpPortValues(duplicate, {u"B", u"C"}, u".");
  EXPECT_EQ(after_duplicate.value1, u"2");  // the port read as far as the duplicate
  EXPECT_EQ(after_duplicate.value2, u"0");
  const PortValues after_overflow = LookUpPortValues(overflow, {u"A", u"C"}, u".");
  EXPECT_EQ(after_overflow.value1, u"1");
  EXPECT_EQ(after_overflow.value2, u"0");
}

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

TEST(LookUpPortValues, WritesDoublesWithTheGivenSeparator) {
  const PortValues values = LookUpPortValues(Page(uR"([{"V":53.7,"I":-0.5}])"), {u"V", u"I"}, u",");
  EXPECT_EQ(values.value1, u"53,7");
  EXPECT_EQ(values.value2, u"-0,5");
}

// Counts the calls of the separator's finder.
int separator_lookups = 0;
std::u16string CountedComma() {
  ++separator_lookups;
  return u",";
}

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
    separator_lookups = 0;
    const PortValues values = LookUpPortValues(page, c.names, LazySeparator(CountedComma));
    EXPECT_EQ(values.value1, c.value1);
    EXPECT_EQ(values.value2, c.value2);
    EXPECT_EQ(separator_lookups, c.lookups)
        << std::string(c.names.name1.begin(), c.names.name1.end());
  }
}

// A site with an inverter, three charge controllers and a battery monitor:
// Batt_V in every device, Out_I in each charge controller, one of which is
// asleep (null) and one of which gives its current as a string.
constexpr std::u16string_view kSite =
    uR"({"devstatus":{
  "Sys_Batt_V": 53.7, "Temp_C": 25, "Serial": "A-17", "Note": null, "Blank": "",
  "Wh_total": 3000000000, "Ms": 1735000000000,
  "ports":[
    {"Port":1,"Dev":"INV","Batt_V":53.6,"Buy_I":18,"Mode":"AC USE"},
    {"Port":2,"Dev":"CC","Batt_V":53.5,"Out_I":46.6,"Out_Wh":3000000000,"Count":2147483647,
     "Mode":"Bulk"},
    {"Port":4,"Dev":"CC","Batt_V":"53.4","Out_I":"12.5","Out_Wh":5,"Count":1,"Mode":"",
     "Odd":"1e3"},
    {"Port":5,"Dev":"CC","Out_I":null,"Count":3,"In_V":true},
    {"Port":"6","Dev":"BMON","Batt_V":53.68,"SOC":93,"Shunt_A_I":-20.3,"Int":7},
    [{"Port":7,"Dev":"CC","Out_I":99}],
    {"Port":8,"Dev":"CC","Out_I@9":5,"Int":"-3"},
    {"Port":9,"Dev":"BMON","SOC":" 50"},
    {"Port":10,"Dev":"FM","Big":1.5e308,"Plus":"+5","Dot":"5.","Lead":"05","Neg":"-5"},
    {"Port":11,"Dev":"FM","Big":1.5e308,"Plus":5}
  ]}})";

struct FieldCase {
  std::u16string_view argument;
  std::u16string_view text;
  ValueSource source;
  Missing missing;
  std::size_t position;  // the port read or at fault; 0 for none
};

TEST(LookUpField, ReadsTheNamedPlaceAndSaysWhereFrom) {
  using enum ValueSource;
  using enum Missing;
  const FieldCase cases[] = {
      // Plain names, as ever: the first port that gives a text, else 0.
      {u"Batt_V", u"53.6", kPort, kNone, 1},
      {u"Mode", u"AC USE", kPort, kNone, 1},
      {u"buy_i", u"0", kDefault, kNoField, 0},
      {u"Sys_Batt_V", u"0", kDefault, kNoField, 0},
      {u"In_V", u"True", kPort, kNone, 4},
      {u"Out_I", u"46.6", kPort, kNone, 2},
      // One port by its number; equal names in other ports do not matter.
      {u"Batt_V@2", u"53.5", kPort, kNone, 2},
      {u"Batt_V@4", u"53.4", kPort, kNone, 3},  // a decimal string as it stands
      {u"Out_I@4", u"12.5", kPort, kNone, 3},
      {u"Batt_V@6", u"53.68", kPort, kNone, 5},  // "Port" held as a string
      {u"Out_I@5", u"UNKNOWN", kUnknown, kNoTextForm, 4},
      {u"Mode@2", u"UNKNOWN", kUnknown, kNotANumber, 2},
      {u"Mode@4", u"UNKNOWN", kUnknown, kEmptyText, 3},
      {u"Odd@4", u"UNKNOWN", kUnknown, kNotANumber, 3},  // no plain decimal
      {u"In_V@5", u"UNKNOWN", kUnknown, kNotANumber, 4},
      {u"Batt_V@5", u"UNKNOWN", kUnknown, kNoField, 4},
      {u"Batt_V@3", u"UNKNOWN", kUnknown, kNoSuchPort, 0},
      {u"Out_I@7", u"UNKNOWN", kUnknown, kNoSuchPort, 0},  // inside a list
      {u"SOC@9", u"UNKNOWN", kUnknown, kNotANumber, 8},
      // The first port of a kind.
      {u"Batt_V@BMON", u"53.68", kPort, kNone, 5},
      {u"Batt_V@CC", u"53.5", kPort, kNone, 2},
      {u"Out_Wh@CC", u"3000000000", kPort, kNone, 2},
      {u"Int@BMON", u"7", kPort, kNone, 5},
      {u"Batt_V@bmon", u"UNKNOWN", kUnknown, kNoSuchDevice, 0},
      {u"Batt_V@FNDC", u"UNKNOWN", kUnknown, kNoSuchDevice, 0},
      // The gateway's own fields.
      {u"Sys_Batt_V@devstatus", u"53.7", kDevstatus, kNone, 0},
      {u"Temp_C@devstatus", u"25", kDevstatus, kNone, 0},
      {u"Wh_total@devstatus", u"3000000000", kDevstatus, kNone, 0},
      {u"Ms@devstatus", u"1735000000000", kDevstatus, kNone, 0},
      {u"Serial@devstatus", u"UNKNOWN", kUnknown, kNotANumber, 0},
      {u"Note@devstatus", u"UNKNOWN", kUnknown, kNoTextForm, 0},
      {u"Blank@devstatus", u"UNKNOWN", kUnknown, kEmptyText, 0},
      {u"ports@devstatus", u"UNKNOWN", kUnknown, kNoTextForm, 0},
      {u"Buy_I@devstatus", u"UNKNOWN", kUnknown, kNoField, 0},
      // Sums over a kind: Integers by the Integer rule, else the Double
      // rule; non-numbers and ports that are no objects left out.
      {u"Count@CC+", u"2147483651", kSum, kNone, 0},  // beyond 32 bits
      {u"Out_I@CC+", u"59.1", kSum, kNone, 0},
      {u"Out_Wh@CC+", u"3000000005", kSum, kNone, 0},  // a big integer is a Double
      {u"Buy_I@INV+", u"18", kSum, kNone, 0},          // over one port
      {u"Int@BMON+", u"7", kSum, kNone, 0},
      {u"Int@CC+", u"-3", kSum, kNone, 0},  // a decimal string
      {u"Mode@CC+", u"UNKNOWN", kUnknown, kNoNumericAddend, 0},
      {u"Out_I@BMON+", u"UNKNOWN", kUnknown, kNoNumericAddend, 0},
      {u"Out_I@MX+", u"UNKNOWN", kUnknown, kNoSuchDevice, 0},
      {u"Big@FM+", u"UNKNOWN", kUnknown, kSumOutOfRange, 0},  // 3e308
      {u"Big@FM", u"1.5E+308", kPort, kNone, 9},
      // Texts that only look like numbers are none; a plain decimal stands
      // as it is written.
      {u"Plus@10", u"UNKNOWN", kUnknown, kNotANumber, 9},
      {u"Dot@10", u"UNKNOWN", kUnknown, kNotANumber, 9},
      {u"Lead@10", u"05", kPort, kNone, 9},
      {u"Neg@FM", u"-5", kPort, kNone, 9},
      {u"Plus@FM+", u"5", kSum, kNone, 0},  // "+5" left out
      {u"Plus", u"+5", kPort, kNone, 9},    // a plain name takes any text
      // A key that a port holds is that key, whatever its shape.
      {u"Out_I@9", u"5", kPort, kNone, 7},
  };
  const json::JsonDocument document = json::ReadDocument(kSite);
  for (const FieldCase& c : cases) {
    const std::string what(c.argument.begin(), c.argument.end());
    const FieldLookup lookup = LookUpField(document.Root(), c.argument, u".");
    EXPECT_EQ(lookup.text, c.text) << what;
    EXPECT_EQ(lookup.source, c.source) << what;
    EXPECT_EQ(lookup.missing, c.missing) << what;
    EXPECT_EQ(lookup.port ? lookup.port->position : 0, c.position) << what;
  }
}

TEST(LookUpField, AKeyThatSomePortHoldsIsAPlainName) {
  // "Out_I@4" is a key of port 8: it is read as ever, even though port 4
  // has an Out_I; "Out_I@CC+" is a key nowhere and so a sum.
  const std::u16string page = Page(
      uR"([{"Port":4,"Dev":"CC","Out_I":1},
      {"Port":8,"Dev":"CC","Out_I@4":5,"Out_I@CC+":null},{"x@devstatus":7}])");
  const json::JsonDocument document = json::ReadDocument(page);
  const struct {
    std::u16string_view argument;
    std::u16string_view text;
    bool selector;
  } cases[] = {
      {u"Out_I@4", u"5", false},
      {u"Out_I@CC+", u"0", false},  // held as null: no text, the plain default
      {u"x@devstatus", u"7", false},
      {u"Out_I@CC", u"1", true},
  };
  for (const auto& c : cases) {
    const FieldLookup lookup = LookUpField(document.Root(), c.argument, u".");
    EXPECT_EQ(lookup.text, c.text);
    EXPECT_EQ(lookup.IsSelector(), c.selector);
  }
}

TEST(LookUpField, TellsThePortsRead) {
  const json::JsonDocument document = json::ReadDocument(kSite);
  const FieldLookup sum = LookUpField(document.Root(), u"Out_I@CC+", u".");
  ASSERT_EQ(sum.addends.size(), 2u);
  EXPECT_EQ(sum.addends[0], (PortRef{2, u"2", u"CC"}));
  EXPECT_EQ(sum.addends[1], (PortRef{3, u"4", u"CC"}));
  EXPECT_EQ(sum.field, nullptr);

  const FieldLookup one = LookUpField(document.Root(), u"Batt_V@6", u".");
  EXPECT_EQ(one.port, (PortRef{5, u"6", u"BMON"}));
  ASSERT_NE(one.field, nullptr);
  EXPECT_EQ(one.field->kind(), json::Kind::kDouble);

  const FieldLookup fault = LookUpField(document.Root(), u"Out_I@5", u".");
  ASSERT_NE(fault.field, nullptr);
  EXPECT_EQ(fault.field->kind(), json::Kind::kNull);

  const FieldLookup none = LookUpField(document.Root(), std::nullopt, u".");
  EXPECT_EQ(none.text, u"0");
  EXPECT_EQ(none.missing, Missing::kNoFieldName);
}

TEST(LookUpField, CarriesTheSelectorAsItWasRead) {
  const json::JsonDocument document = json::ReadDocument(kSite);
  const struct {
    std::u16string_view argument;
    Selector::Scope scope;
    std::u16string_view field;
  } cases[] = {
      {u"Batt_V", Selector::Scope::kPlain, u"Batt_V"},
      {u"Batt_V@2", Selector::Scope::kPortNumber, u"Batt_V"},
      {u"Out_I@CC+", Selector::Scope::kDeviceSum, u"Out_I"},
      {u"Temp_C@devstatus", Selector::Scope::kDevstatus, u"Temp_C"},
      // Held as a key by port 8: the whole argument is the field's name.
      {u"Out_I@9", Selector::Scope::kPlain, u"Out_I@9"},
      {u"Out_I@04", Selector::Scope::kPlain, u"Out_I@04"},  // no selector
  };
  for (const auto& c : cases) {
    const FieldLookup lookup = LookUpField(document.Root(), c.argument, u".");
    const std::string what(c.argument.begin(), c.argument.end());
    EXPECT_EQ(lookup.selector.scope, c.scope) << what;
    EXPECT_EQ(lookup.selector.field, c.field) << what;
    // The views are of the argument itself.
    EXPECT_GE(lookup.selector.field.data(), c.argument.data()) << what;
    EXPECT_LE(lookup.selector.field.data() + lookup.selector.field.size(),
              c.argument.data() + c.argument.size())
        << what;
  }
  EXPECT_EQ(LookUpField(document.Root(), u"Out_I@CC+", u".").selector.device, u"CC");
}

// The number a selector by port number matches is the one the "Port" field
// reads as, by the rule of NumberOf.
TEST(LookUpField, APortIsTheNumberItsPortFieldReadsAs) {
  const struct {
    std::u16string_view port;
    std::u16string_view text;
  } cases[] = {
      {u"4", u"7"},
      {u"4.0", u"7"},
      {u"4e0", u"7"},
      {u"\"4\"", u"7"},
      {u"\"4.0\"", u"7"},
      {u"\"04\"", u"7"},
      {u"4.5", u"UNKNOWN"},
      {u"\"+4\"", u"UNKNOWN"},
      {u"\"4.\"", u"UNKNOWN"},
      {u"\"4 \"", u"UNKNOWN"},
      {u"\"4e0\"", u"UNKNOWN"},
      {u"-4", u"UNKNOWN"},
      {u"true", u"UNKNOWN"},
      {u"null", u"UNKNOWN"},
      {u"[4]", u"UNKNOWN"},
  };
  for (const auto& c : cases) {
    const std::u16string page = Page(u"[{\"Port\":" + std::u16string(c.port) + u",\"A\":7}]");
    const json::JsonDocument document = json::ReadDocument(page);
    const FieldLookup lookup = LookUpField(document.Root(), u"A@4", u".");
    const std::string what(c.port.begin(), c.port.end());
    EXPECT_EQ(lookup.text, c.text) << what;
    EXPECT_EQ(lookup.missing, c.text == u"7" ? Missing::kNone : Missing::kNoSuchPort) << what;
  }
}

TEST(NumberOf, ReadsIntegersDoublesAndPlainDecimalTextsOnly) {
  using json::JsonValue;
  using json::Kind;
  const std::u16string beyond_a_double = u"1" + std::u16string(400, u'0');
  const json::JsonLongString long_text{beyond_a_double.data(), beyond_a_double.size()};
  const struct {
    JsonValue value;
    Kind kind;
    double number;
  } cases[] = {
      {JsonValue::Integer(-7), Kind::kInteger, -7},
      {JsonValue::Double(2.5), Kind::kDouble, 2.5},
      {JsonValue::String(u"5"), Kind::kInteger, 5},
      {JsonValue::String(u"-5"), Kind::kInteger, -5},
      {JsonValue::String(u"-0"), Kind::kInteger, 0},
      {JsonValue::String(u"05"), Kind::kInteger, 5},
      {JsonValue::String(u"5.50"), Kind::kDouble, 5.5},
      {JsonValue::String(u"2147483648"), Kind::kDouble, 2147483648.0},
      {JsonValue::String(u"+5"), Kind::kEmpty, 0},
      {JsonValue::String(u"5."), Kind::kEmpty, 0},
      {JsonValue::String(u".5"), Kind::kEmpty, 0},
      {JsonValue::String(u"-"), Kind::kEmpty, 0},
      {JsonValue::String(u""), Kind::kEmpty, 0},
      {JsonValue::String(u"1e3"), Kind::kEmpty, 0},
      {JsonValue::String(u" 5"), Kind::kEmpty, 0},
      {JsonValue::String(u"5 "), Kind::kEmpty, 0},
      {JsonValue::String(u"5-"), Kind::kEmpty, 0},
      {JsonValue::String(u"1.2.3"), Kind::kEmpty, 0},
      {JsonValue::String(long_text), Kind::kEmpty, 0},
      {JsonValue::Boolean(true), Kind::kEmpty, 0},
      {JsonValue::Null(), Kind::kEmpty, 0},
  };
  for (const auto& c : cases) {
    const JsonValue number = NumberOf(c.value);
    const std::string what = c.value.kind() == Kind::kString
                                 ? std::string(c.value.AsString().begin(), c.value.AsString().end())
                                 : "kind " + std::to_string(static_cast<int>(c.value.kind()));
    ASSERT_EQ(number.kind(), c.kind) << what;
    if (c.kind == Kind::kInteger) {
      EXPECT_EQ(number.AsInteger(), c.number) << what;
    } else if (c.kind == Kind::kDouble) {
      EXPECT_EQ(number.AsDouble(), c.number) << what;
    }
  }
}

TEST(LookUpField, TellsThePortsPassedOverAndWhy) {
  // Two ports hold "A" without a text before the third gives one; "B" is
  // held without a text everywhere: the first of them is at fault.
  const std::u16string page = Page(
      uR"([{"Port":1,"A":null,"B":""},{"Port":2,"A":"","B":{}},[{"A":1}],{"Port":4,"A":3,"B":null}])");
  const json::JsonDocument document = json::ReadDocument(page);
  const FieldLookup found = LookUpField(document.Root(), u"A", u".");
  EXPECT_EQ(found.text, u"3");
  EXPECT_EQ(found.port->position, 4u);
  ASSERT_EQ(found.passed_over.size(), 2u);
  EXPECT_EQ(found.passed_over_count, 2u);
  EXPECT_EQ(found.passed_over[0].port, (PortRef{1, u"1", u""}));
  EXPECT_EQ(found.passed_over[0].why, Missing::kNoTextForm);
  EXPECT_EQ(found.passed_over[0].field->kind(), json::Kind::kNull);
  EXPECT_EQ(found.passed_over[1].port.position, 2u);
  EXPECT_EQ(found.passed_over[1].why, Missing::kEmptyText);

  const FieldLookup fault = LookUpField(document.Root(), u"B", u".");
  EXPECT_EQ(fault.text, u"0");
  EXPECT_EQ(fault.missing, Missing::kEmptyText);  // the first port's reason
  ASSERT_TRUE(fault.port);
  EXPECT_EQ(fault.port->position, 1u);
  ASSERT_NE(fault.field, nullptr);
  EXPECT_EQ(fault.field->kind(), json::Kind::kString);
  ASSERT_EQ(fault.passed_over.size(), 3u);
  EXPECT_EQ(fault.passed_over[1].why, Missing::kNoTextForm);
  EXPECT_EQ(fault.passed_over[2].port.position, 4u);

  // Nothing is passed over when the first port gives the text, or no port
  // holds the field.
  EXPECT_TRUE(LookUpField(document.Root(), u"Port", u".").passed_over.empty());
  EXPECT_TRUE(LookUpField(document.Root(), u"C", u".").passed_over.empty());
}

TEST(LookUpField, KeepsTheFirstPortsPassedOverAndCountsThemAll) {
  std::u16string ports = u"[";
  for (int i = 0; i < 12; ++i) ports += u"{\"A\":null},";
  ports += u"{\"A\":5}]";
  const std::u16string page = Page(ports);
  const json::JsonDocument document = json::ReadDocument(page);
  const FieldLookup lookup = LookUpField(document.Root(), u"A", u".");
  EXPECT_EQ(lookup.text, u"5");
  EXPECT_EQ(lookup.passed_over_count, 12u);
  ASSERT_EQ(lookup.passed_over.size(), kPassedOverKept);
  for (std::size_t i = 0; i < kPassedOverKept; ++i) {
    EXPECT_EQ(lookup.passed_over[i].port.position, i + 1);
  }
}

TEST(LookUpField, TellsThePortsLeftOutOfASum) {
  const json::JsonDocument document = json::ReadDocument(kSite);
  // Of the charge controllers, port 5's Out_I is null and port 8 has none;
  // the one inside a list is no port at all.
  const FieldLookup sum = LookUpField(document.Root(), u"Out_I@CC+", u".");
  ASSERT_EQ(sum.passed_over.size(), 2u);
  EXPECT_EQ(sum.passed_over[0].port, (PortRef{4, u"5", u"CC"}));
  EXPECT_EQ(sum.passed_over[0].why, Missing::kNoTextForm);
  EXPECT_EQ(sum.passed_over[1].port.position, 7u);
  EXPECT_EQ(sum.passed_over[1].why, Missing::kNoField);
  EXPECT_EQ(sum.passed_over[1].field, nullptr);

  const FieldLookup none = LookUpField(document.Root(), u"Mode@CC+", u".");
  EXPECT_EQ(none.missing, Missing::kNoNumericAddend);
  ASSERT_EQ(none.passed_over_count, 4u);
  EXPECT_EQ(none.passed_over[0].why, Missing::kNotANumber);  // "Bulk"
  EXPECT_EQ(none.passed_over[1].why, Missing::kEmptyText);

  // Beyond a double's range: the addends were added, the sum is UNKNOWN.
  const FieldLookup big = LookUpField(document.Root(), u"Big@FM+", u".");
  EXPECT_EQ(big.missing, Missing::kSumOutOfRange);
  ASSERT_EQ(big.addends.size(), 2u);
  EXPECT_EQ(big.addends[1].position, 10u);
}

TEST(LookUpField, SelectorsOffTheExpectedPathAreUnknown) {
  for (const std::u16string_view page :
       {u"", u"[1]", uR"({"devstatus":[]})", uR"({"devstatus":{"Sys_V":1}})"}) {
    const json::JsonDocument document = json::ReadDocument(page);
    for (const std::u16string_view argument : {u"A@1", u"A@CC", u"A@CC+"}) {
      const FieldLookup lookup = LookUpField(document.Root(), argument, u".");
      EXPECT_EQ(lookup.text, u"UNKNOWN");
      EXPECT_EQ(lookup.missing, Missing::kNoPortList);
    }
    EXPECT_EQ(LookUpField(document.Root(), u"A", u".").text, u"0");
  }
  const json::JsonDocument document = json::ReadDocument(uR"({"devstatus":{"Sys_V":1}})");
  EXPECT_EQ(LookUpField(document.Root(), u"Sys_V@devstatus", u".").text, u"1");
}

TEST(LookUpField, WritesSelectedDoublesWithTheSeparatorAndStringsAsTheyStand) {
  const json::JsonDocument document = json::ReadDocument(kSite);
  const struct {
    std::u16string_view argument;
    std::u16string_view text;
    int lookups;
  } cases[] = {
      {u"Batt_V@2", u"53,5", 1},        {u"Batt_V@4", u"53.4", 0}, {u"Out_I@CC+", u"59,1", 1},
      {u"Count@CC+", u"2147483651", 1}, {u"SOC@BMON", u"93", 0},   {u"Int@CC+", u"-3", 0},
      {u"Mode@2", u"UNKNOWN", 0},
  };
  for (const auto& c : cases) {
    separator_lookups = 0;
    EXPECT_EQ(LookUpField(document.Root(), c.argument, LazySeparator(CountedComma)).text, c.text);
    EXPECT_EQ(separator_lookups, c.lookups) << std::string(c.argument.begin(), c.argument.end());
  }
}

TEST(LookUpPortValues, WritesSelectedValuesAndUnknown) {
  const PortValues values = LookUpPortValues(kSite, {u"Out_I@CC+", u"buy_i@INV"}, u".");
  EXPECT_EQ(values.value1, u"59.1");
  EXPECT_EQ(values.value2, u"UNKNOWN");
  // The same over the document read already.
  const json::JsonDocument document = json::ReadDocument(kSite);
  const PortValues again = LookUpPortValues(document.Root(), {u"Out_I@CC+", u"buy_i@INV"}, u".");
  EXPECT_EQ(again.value1, u"59.1");
  EXPECT_EQ(again.value2, u"UNKNOWN");
}

}  // namespace
}  // namespace ohmlet::poll
