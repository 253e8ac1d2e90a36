// The explanation in-process: where a reader position stands in a page,
// which value lines a grapher takes for numbers, that the value lines are
// ohmlet's own, the fields a stopped reading cut off as the reader reads
// them, and why a host text makes no URL.
#include "fields/explain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "poll/lookup.h"
#include "text/utf.h"

namespace ohmlet::fields {
namespace {

// The explanation of a poll whose fetch brought `body` with status 200.
std::string Explain(std::string_view body, const poll::FieldNames& names,
                    std::u16string_view separator = u".") {
  // The host "ctl", the 3 milliseconds and the status are fixed, so explanations differ by page,
  // names and separator alone.
  http::HttpResult result;
  result.reply = {200, "application/json", std::string(body)};
  return text::EncodeUtf8(
      ExplainPoll(u"ctl", names, result, std::chrono::milliseconds(3), separator).text);
}

// Looks for each fact anywhere in the text, in no set order. EXPECT lets one run report all the
// missing facts together with the full explanation.
void ExpectFacts(const std::string& explanation, std::initializer_list<const char*> facts) {
  for (const char* fact : facts) {
    EXPECT_NE(explanation.find(fact), std::string::npos) << "missing \"" << fact << "\" in:\n"
                                                         << explanation;
  }
}

// This also passes when the wording has merely changed, so the phrases given here should match
// ones that ExpectFacts checks elsewhere, such as "stands after".
void ExpectNoFact(const std::string& explanation, const char* fact) {
  EXPECT_EQ(explanation.find(fact), std::string::npos) << "unexpected \"" << fact << "\" in:\n"
                                                       << explanation;
}

std::string ReadPage(const char* name) {
  // Binary mode keeps the page's line ends as they are, and positions in a page depend on them.
  std::ifstream file(std::string(OHMLET_PAGES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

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

// A number here is plain digits with an optional minus and a point that has digits on both sides.
// Exponents have a form of their own whichever decimal sign they use, so "-2,5E-07" is kENotation
// and not kDecimalComma. Incomplete ones such as "1E" or "5.", a leading blank and lower-case
// "true" are text.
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
    // Copying UTF-16 units into a narrow string is enough for the message because the lines in the
    // table are ASCII.
    EXPECT_EQ(FormOfLine(c.line), c.form) << std::string(c.line.begin(), c.line.end());
  }
}

// LookUpPortValues serves as the reference: for each page, separator and pair of names, the two
// value lines in the explanation must equal what the lookup returns. The pages include one with a
// repeated key, one that is no JSON and an empty one, so stopped readings are compared as well.
TEST(ExplainPoll, WritesTheLinesOhmletWrites) {
  const std::string pages[] = {
      ReadPage("realistic.json"),
      ReadPage("lenient.json"),
      R"({"devstatus":{"ports":[{"A":1},{"B":2,"B":3},{"C":4}]}})",
      "not json",
      "",
  };
  const std::u16string names[] = {u"Batt_V", u"Out_I@CC+", u"Batt_V@3", u"SOC@BMON",
                                  u"Mode",   u"Buy_I",     u"Nope@CC+", u"Sys_Batt_V@devstatus",
                                  u"B",      u"C",         u"After",    u"Tiny"};
  for (const std::string& page : pages) {
    const std::u16string status_text = text::DecodeUtf8(page);
    for (const std::u16string_view separator : {u".", u","}) {
      for (std::size_t i = 0; i < std::size(names); ++i) {
        // Each name is paired with the one five places on, wrapping at 12, so it stands once as
        // the first field and once as the second: Batt_V goes with Buy_I, and Sys_Batt_V@devstatus
        // with Batt_V.
        const poll::FieldNames pair{names[i], names[(i + 5) % std::size(names)]};
        const poll::PortValues values = poll::LookUpPortValues(status_text, pair, separator);
        // The pointers from c_str() belong to temporaries that live until this whole statement
        // ends, so they may be used inside the call but not kept.
        ExpectFacts(Explain(page, pair, separator),
                    {("  line 1: " + text::EncodeUtf8(values.value1) + "\n").c_str(),
                     ("  line 2: " + text::EncodeUtf8(values.value2) + "\n").c_str()});
      }
    }
  }
}

TEST(ExplainPoll, EscapesTheExcerptAndKeepsTheCaretUnderItsPlace) {
  // A tab, a raw ESC and U+202E before the place the reading stops.
  const std::string explanation =
      Explain("{\t\"a\x1b[2J\xE2\x80\xAE\":1,\"b\":1,\"b\":2}", {u"b", std::nullopt});
  // The ESC becomes four visible characters and U+202E six, while the tab stays raw. The caret has
  // to be placed by this escaped text, not by the position in the page.
  const std::string excerpt = "        | {\t\"a\\x1b[2J\\u202e\":1,\"b\":1,\"b\":2}\n";
  const std::size_t at = explanation.find(excerpt);
  ASSERT_NE(at, std::string::npos) << explanation;
  // The caret line is the excerpt's line with a blank for each character
  // before the place but its tab, then the caret, under the '}' where the
  // reading stopped.
  const std::size_t caret_line = at + excerpt.size();
  const std::size_t caret = explanation.find('^', caret_line);
  ASSERT_NE(caret, std::string::npos);
  const std::size_t column = caret - caret_line;
  // The repeated "b" is noticed at the closing brace, the last character of the excerpt, so a line
  // end must follow it.
  EXPECT_EQ(excerpt.substr(column, 2), "}\n") << explanation;
  std::string expected = excerpt.substr(0, column);
  // Starts at 10, the length of the margin "        | ", which the caret line repeats unchanged.
  for (std::size_t i = 10; i < expected.size(); ++i) {
    // A tab is kept as a tab so that both lines advance alike whatever the tab width.
    if (expected[i] != '\t') expected[i] = ' ';
  }
  // Two more than the column takes in the caret and its line end, so nothing may follow the caret.
  EXPECT_EQ(explanation.substr(caret_line, column + 2), expected + "^\n") << explanation;
}

TEST(ExplainPoll, ListsTheFieldsCutOffAsTheReaderReadsThem) {
  // Five of the pages stop at the repeated "A" in the first port, and the last one stops where it
  // is cut off. The lists begin with the colon and end with the line end, so an extra or missing
  // field fails the match.
  struct Case {
    const char* what;
    std::string page;
    const char* cut_off;  // the line's list, or nothing when no field stands after the stop
  } cases[] = {
      {"keys unquoted and in single quotes, and those of nested objects",
       "{devstatus: {ports: [{A: 1, A: 2}, {'B': 3, C: {D: 4}}]}}", ": B, C, D\n"},
      {"read on past a further failure: a duplicate, a number beyond a double, an unreadable "
       "element",
       "{devstatus: {ports: [{A: 1, A: 2}, {B: 1, B: 2, C: 1e400, E: [1, x, {F: 1}], G: 5}]}}",
       ": B, C, E, F, G\n"},
      {"a string that looks like a key is no key",
       R"({"devstatus": {"ports": [{"A": 1, "A": 2}, {"B": "\"X\": 1"}]}})", ": B\n"},
      {"each once, in the page's order",
       "{devstatus: {ports: [{A: 1, A: 2}, {C: 1, B: 2}, {B: 3, C: 4}]}}", ": C, B\n"},
      {"nothing after the stop", R"({"devstatus": {"ports": [{"A": 1, "A": 2}]}})", nullptr},
      {"a page cut off", R"({"devstatus": {"ports": [{"A": [1, 2)", nullptr},
  };
  for (const Case& c : cases) {
    // "B" stands after the stop in the four pages that have a list, and "Z" in none, so one pair
    // of names tests both answers.
    const std::string explanation = Explain(c.page, {u"B", u"Z"});
    SCOPED_TRACE(c.what);
    ExpectFacts(explanation, {"the reading stopped early"});
    if (c.cut_off == nullptr) {
      ExpectFacts(explanation, {"no field stands after that point"});
      continue;
    }
    ExpectFacts(explanation, {(std::string("fields cut off (they stand after that point and read "
                                           "as missing)") +
                               c.cut_off)
                                  .c_str(),
                              "\"B\" stands after the point where the reading stopped"});
    ExpectNoFact(explanation, "\"Z\" stands after");
  }
}

TEST(ExplainPoll, ReadsOnPastWhatNoReaderTakesButNotForEver) {
  // Each "x" fails the list it stands in; the reading goes on a character
  // later, again and again, up to a bound.
  const auto page = [](int unreadable) {
    // The unreadable elements sit in the list L, and Z stands in the next port, so Z is found only
    // if the reading gets through all of them.
    std::string text = "{devstatus: {ports: [{A: 1, A: 2}, {L: [";
    for (int i = 0; i < unreadable; ++i) text += "x, ";
    return text + "1]}, {Z: 1}]}}";
  };
  ExpectFacts(Explain(page(50), {u"Z", std::nullopt}),
              {"fields cut off (they stand after that point and read as missing): L, Z\n",
               "\"Z\" stands after the point where the reading stopped"});
  // 50 failures are read past and 2000 are not, so the bound lies between. Past it the list stays
  // open with "and perhaps more", and nothing is claimed about Z, which was not reached.
  const std::string broken = Explain(page(2000), {u"Z", std::nullopt});
  ExpectFacts(broken, {": L, and perhaps more: the rest breaks off too often to read\n"});
  ExpectNoFact(broken, "\"Z\" stands after");
}

// The page cuts off 26 fields, K0 to K24 and Z. Twenty are printed, up to K19, which leaves 6. Z
// is among those not printed, yet its own line still says that it stands after the stop: the limit
// shortens the list, not the search.
TEST(ExplainPoll, ShowsAtMostTwentyFieldsCutOffAndSaysHowManyMore) {
  std::string page = "{devstatus: {ports: [{A: 1, A: 2}, {";
  for (int i = 0; i < 25; ++i) {
    page += 'K';
    page += std::to_string(i);
    page += ": 1, ";
  }
  page += "Z: 1}]}}";
  const std::string explanation = Explain(page, {u"Z", std::nullopt});
  ExpectFacts(explanation, {": K0, K1, ", ", K19 and 6 more\n",
                            "\"Z\" stands after the point where the reading stopped"});
}

TEST(ExplainPoll, TellsThePortsPassedOverAndLeftOut) {
  std::string ports;
  for (int i = 1; i <= 11; ++i) {
    // Eleven ports hold "A" as null and "I" as a string, so neither gives a value. The comma at
    // the end joins them to port 12, which holds the usable 5 and 2.
    ports += "{\"Port\":" + std::to_string(i) + ",\"Dev\":\"CC\",\"A\":null,\"I\":\"x\"},";
  }
  const std::string page =
      "{\"devstatus\":{\"ports\":[" + ports + "{\"Port\":12,\"Dev\":\"CC\",\"A\":5,\"I\":2}]}}";
  // The two selectors skip ports in different ways: the plain name passes over ports until one
  // gives a value, while "I@CC+" adds up the ports of Dev "CC" and leaves out those without a
  // number. Both lists name eight ports and count the rest, 11 - 8 = 3.
  const std::string explanation = Explain(page, {u"A", u"I@CC+"});
  ExpectFacts(explanation,
              {"line 1: 5\n", "from ports[12] (Port 12, Dev \"CC\")",
               "ports[1] (Port 1, Dev \"CC\") has it, but it holds null: passed over",
               "ports[8] (Port 8, Dev \"CC\") has it", "and 3 more ports passed over",
               "line 2: 2\n", "the sum of \"I\" over 1 port of Dev \"CC\": ports[12]",
               "ports[1] (Port 1, Dev \"CC\") has \"I\", but it is no number: left out",
               "and 3 more ports left out"});
  // Port 9 is the first beyond the eight, and this text would match in either list.
  ExpectNoFact(explanation, "ports[9] (Port 9");
}

TEST(ExplainPoll, SaysWhyAHostTextMakesNoUrl) {
  const struct {
    std::u16string_view host;
    const char* cause;
  } cases[] = {
      {u"127.0.0.1/x",
       "the host text holds '/', which would end the host and ask for another page"},
      {u"h#x", "the host text holds '#', which would end the host and ask for another page"},
      {u"h\\x", "the host text holds a backslash, which no host name holds"},
      {u"", "the host text is empty"},
      {u":80", "the host text names no host"},
      {u"a b", "the host text holds a blank or a control character"},
      {u"h\u00e9", "the host text holds a character outside ASCII"},
      {u"u@h", "the host text holds '@', which would make the rest user information"},
      {u"[::1", "the host text opens an address with '[' and does not close it with ']'"},
      {u"[::1]x", "the host text follows the ']' of its address with more than :port"},
      {u"h:65536", "the port of the host text is no number from 1 to 65535"},
  };
  for (const auto& c : cases) {
    // The result says no more than kInvalidUrl, so the cause in the explanation has to come from
    // the host text itself.
    http::HttpResult result;
    result.failure = http::HttpFailure::kInvalidUrl;
    // Called directly because the Explain helper fixes the host and a reply with status 200.
    const std::string explanation = text::EncodeUtf8(
        ExplainPoll(c.host, {u"A", std::nullopt}, result, std::chrono::milliseconds(0), u".").text);
    SCOPED_TRACE(text::EncodeUtf8(c.host));
    // The blanks after "failed" are part of the match, as they pad the label to its column. For
    // "h:65536", one above the highest port, the line ends with the same "nothing was sent" as for
    // the other hosts.
    ExpectFacts(explanation,
                {(std::string("failed        ") + c.cause + "; nothing was sent\n").c_str(),
                 "ohmlet writes nothing"});
  }
}

}  // namespace
}  // namespace ohmlet::fields
