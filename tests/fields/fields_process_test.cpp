// ohmlet-fields run as a process against the simulator: the listing a person
// reads, what it says when there is nothing to list, the explanation of one
// poll, and its options.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ohmlet/version.h"
#include "tests/support/child_process.h"
#include "tests/support/sanitizer.h"
#include "tests/support/sim_server.h"

namespace ohmlet {
namespace {

using testing::ChildResult;
using testing::RunChild;
using testing::SimServer;
using testing::TempFile;

TEST(OhmletFields, ListsEachFieldWithTheTextOhmletWritesAndTheArgumentThatReadsIt) {
  // Batt_V in every port: the plain name reads the first, a selector by
  // port number or device kind the others, and port 5, with neither, none.
  // "Out_I@CC" is a key, so it is read as one.
  const TempFile page("page", R"({"devstatus":{"Sys_Batt_V":53.7,"Name":"shed","Gone":null,"ports":[
      {"Port":1,"Dev":"INV","Buy_I":18,"Batt_V":53.7,"Mode":"AC USE","Note":""},
      [1,2],
      {"Port":3,"Dev":"CC","Batt_V":53.6,"Note":"ok","Gone":null,"Sub":{},"Mode":"Bulk"},
      {"Dev":"CC","Batt_V":"53.5","Out_I@CC":1},
      {"Dev":"BMON","Batt_V":53.4},
      {"Batt_V":53.3}]}})");
  SimServer server({"--page", page.path()});
  const ChildResult result = RunChild({OHMLET_FIELDS, server.host()});
  EXPECT_EQ(result.stdout_bytes,
            "Each field with the text ohmlet writes for it and the argument that reads it.\n"
            "A plain name is taken from the first port that gives it as text, else 0;\n"
            "NAME@PORT, NAME@DEV and NAME@devstatus read one place, NAME@DEV+ sums a kind,\n"
            "and each writes UNKNOWN where it finds no number.\n"
            "devstatus\n"
            "  Sys_Batt_V  53.7  Sys_Batt_V@devstatus\n"
            "  Name        shed  (not a number: no selector reads it)\n"
            "  Gone        (null: passed over)\n"
            "ports[1]\n"
            "  Port    1       Port\n"
            "  Dev     INV     (not a number: no selector reads it)\n"
            "  Buy_I   18      Buy_I\n"
            "  Batt_V  53.7    Batt_V\n"
            "  Mode    AC USE  (not a number: no selector reads it)\n"
            "  Note    (empty: passed over)\n"
            "ports[2]: not an object, passed over\n"
            "ports[3]\n"
            "  Port    3     Port@3\n"
            "  Dev     CC    (not a number: no selector reads it)\n"
            "  Batt_V  53.6  Batt_V@3\n"
            "  Note    ok    (not a number: no selector reads it)\n"
            "  Gone    (null: passed over)\n"
            "  Sub     (an object: passed over)\n"
            "  Mode    Bulk  (not a number: no selector reads it)\n"
            "ports[4]\n"
            "  Dev       CC    (not a number: no selector reads it)\n"
            "  Batt_V    53.5  (no argument reads it)\n"
            "  Out_I@CC  1     Out_I@CC\n"
            "ports[5]\n"
            "  Dev     BMON  (not a number: no selector reads it)\n"
            "  Batt_V  53.4  Batt_V@BMON\n"
            "ports[6]\n"
            "  Batt_V  53.3  (no argument reads it)\n");
  EXPECT_EQ(result.exit_code, 0);
}

TEST(OhmletFields, SaysWhyOnStandardErrorWhenThereIsNothingToList) {
  const TempFile page("page", R"({"status":"busy"})");
  SimServer off_path({"--page", page.path()});
  SimServer not_found({"--status", "404"});
  SimServer gone;
  const std::string refused = gone.host();
  gone.Stop();
  struct Case {
    std::vector<std::string> argv;
    int exit_code;
    const char* says;
  } cases[] = {
      {{OHMLET_FIELDS}, 2, "Usage: ohmlet-fields"},
      {{OHMLET_FIELDS, off_path.host()}, 1, "no \"devstatus\" object"},
      {{OHMLET_FIELDS, not_found.host()}, 1, "status 404"},
      {{OHMLET_FIELDS, refused}, 1, "refused"},
  };
  for (const Case& c : cases) {
    const ChildResult result = RunChild(c.argv);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.says;
    EXPECT_EQ(result.stdout_bytes, "") << c.says;
    EXPECT_NE(result.stderr_bytes.find(c.says), std::string::npos) << result.stderr_bytes;
  }
}

TEST(OhmletFields, SaysSoInOneLineWhenItRunsOutOfMemory) {
  if (testing::kAddressSanitizer) {
    GTEST_SKIP() << "under AddressSanitizer a failed allocation is a sanitizer report, not "
                    "std::bad_alloc";
  }
  if (!testing::AddressSpaceLimitHolds()) {
    GTEST_SKIP() << "the emulator leaves the child's address space unlimited";
  }
  // An 8 MB list of numbers, whose value tree needs far more than the limit.
  std::string numbers;
  for (int i = 0; i < 4'000'000; ++i) numbers += "1,";
  const TempFile page("dense", "{\"devstatus\":{\"ports\":[{\"Buy_I\":5},[" + numbers + "1]]}}");
  SimServer server({"--page", page.path()});
  testing::ChildOptions options;
  options.address_space_limit = std::int64_t{48} << 20;
  const ChildResult result = RunChild({OHMLET_FIELDS, server.host()}, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.stderr_bytes, "ohmlet-fields: out of memory\n");
  EXPECT_EQ(result.stdout_bytes, "");
  // Without the limit the same page is listed.
  EXPECT_EQ(RunChild({OHMLET_FIELDS, server.host()}).exit_code, 0);
}

// The facts an explanation must carry, each a piece of its text; the wording
// around them may change.
void ExpectFacts(const ChildResult& result, std::initializer_list<const char*> facts) {
  for (const char* fact : facts) {
    EXPECT_NE(result.stdout_bytes.find(fact), std::string::npos)
        << "missing \"" << fact << "\" in:\n"
        << result.stdout_bytes;
  }
}

void ExpectNoFact(const ChildResult& result, const char* fact) {
  EXPECT_EQ(result.stdout_bytes.find(fact), std::string::npos)
      << "unexpected \"" << fact << "\" in:\n"
      << result.stdout_bytes;
}

constexpr const char* kPage = R"({"devstatus":{"Sys_Batt_V":51.2,"ports":[
  {"Port":1,"Dev":"INV","Buy_I":18,"Sell_I":0,"Gone":null,"Mode":"AC USE","Grid":true},
  {"Port":2,"Dev":"CC","Gone":7,"Tiny":0.0000001,"Sub":{"a":1}}]}})";

TEST(OhmletFieldsExplain, TellsWhereEachValueComesFromOrWhyItIsTheDefault) {
  const TempFile page("page", kPage);
  SimServer server({"--page", page.path()});
  struct Case {
    std::vector<std::string> fields;
    std::vector<const char*> facts;
  } cases[] = {
      // A clean poll, both values found.
      {{"Buy_I", "Sell_I"},
       {"asked         http://", "/Dev_status.cgi?Port=0", "status        200",
        "content type  application/json", "decoded as    UTF-8", "bytes", " ms", "read cleanly",
        "line 1: 18\n", "line 2: 0\n", "from ports[1] (Port 1, Dev \"INV\")"}},
      // A near spelling, a name that differs only in letter case.
      {{"Sel_I", "buy_i"},
       {"line 1: 0\n", "no port has a field \"Sel_I\"", "did you mean \"Sell_I\"", "line 2: 0\n",
        "no port has a field \"buy_i\"", "did you mean \"Buy_I\"", "letter case"}},
      // Null in the first port: passed over for the second.
      {{"Gone"},
       {"line 1: 7\n", "ports[1] (Port 1, Dev \"INV\") has it, but it holds null",
        "from ports[2] (Port 2, Dev \"CC\")", "no second field name"}},
      // An object, and a field of devstatus itself.
      {{"Sub", "Sys_Batt_V"}, {"holds an object", "\"devstatus\" itself has \"Sys_Batt_V\""}},
      // Values the grapher will not graph as numbers.
      {{"Mode", "Grid"}, {"line 1: AC USE\n", "warning: text", "line 2: True\n", "True or False"}},
      {{"Tiny"}, {"line 1: 1E-07\n", "warning: E notation"}},
      // Selectors: told by what the lookup itself found.
      {{"Gone@2", "Gone@9"},
       {"line 1: 7\n", "a selector", "from ports[2] (Port 2, Dev \"CC\")", "line 2: UNKNOWN\n",
        "no port has \"Port\" 9", "only rrdtool mode keeps a gap"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {OHMLET_FIELDS, server.host()};
    argv.insert(argv.end(), c.fields.begin(), c.fields.end());
    const ChildResult result = RunChild(argv);
    EXPECT_EQ(result.exit_code, 0) << c.fields[0];
    EXPECT_EQ(result.stderr_bytes, "") << c.fields[0];
    for (const char* fact : c.facts) ExpectFacts(result, {fact});
  }
  // A found number draws no warning.
  ExpectNoFact(RunChild({OHMLET_FIELDS, server.host(), "Buy_I", "Sell_I"}), "warning");
}

TEST(OhmletFieldsExplain, ShowsWhereTheReadingStoppedAndTheFieldsItCutOff) {
  // Line 3 repeats a key: the reading ends there, and the second port with
  // Sell_I is never read.
  const TempFile page("page",
                      "{\"devstatus\": {\"ports\": [\n"
                      "  {\"Port\": 1, \"Dev\": \"INV\", \"Buy_I\": 18,\n"
                      "   \"Buy_I\": 19},\n"
                      "  {\"Port\": 2, \"Dev\": \"CC\", \"Sell_I\": 5, \"Out_I\": 3}]}}\n");
  SimServer server({"--page", page.path()});
  const ChildResult result = RunChild({OHMLET_FIELDS, server.host(), "Buy_I", "Sell_I"});
  EXPECT_EQ(result.exit_code, 0);
  ExpectFacts(result, {"did not read cleanly", "line 3, column 15: a duplicate key", "\"Buy_I\"",
                       "stopped early at line 3, column 15", "fields cut off", "Sell_I, Out_I",
                       "line 1: 18\n", "line 2: 0\n",
                       "\"Sell_I\" stands after the point where the reading stopped (line 3, "
                       "column 15)"});
}

TEST(OhmletFieldsExplain, NamesTheCharsetTheBodyWasDecodedBy) {
  const TempFile page("page", "{\"devstatus\":{\"ports\":[{\"Port\":1,\"Dev\":\"Ger\xE4t\"}]}}");
  SimServer server({"--page", page.path(), "--content-type", "application/json; charset=latin1"});
  const ChildResult result = RunChild({OHMLET_FIELDS, server.host(), "Dev"});
  EXPECT_EQ(result.exit_code, 0);
  ExpectFacts(result, {"decoded as    ISO-8859-1", "the charset the Content-Type names",
                       "line 1: Ger\xC3\xA4t\n"});
  const TempFile marked("page", "\xEF\xBB\xBF{}");
  SimServer with_mark({"--page", marked.path()});
  ExpectFacts(RunChild({OHMLET_FIELDS, with_mark.host(), "Dev"}),
              {"decoded as    UTF-8, by the byte order mark"});
}

TEST(OhmletFieldsExplain, GivesTheCauseOfAFailedPollAndExitsWithOne) {
  SimServer not_found({"--status", "404"});
  SimServer stalled({"--stall"});
  SimServer gone;
  const std::string refused = gone.host();
  gone.Stop();
  struct Case {
    std::string host;
    std::vector<const char*> facts;
  } cases[] = {
      {not_found.host(), {"status        404", "not 200"}},
      {refused, {"failed        the connection was refused"}},
      {stalled.host(), {"failed        the receive time-out", "2 s"}},
      {"127.0.0.1/x", {"failed        the host text holds '/'", "nothing was sent"}},
  };
  for (const Case& c : cases) {
    const ChildResult result = RunChild({OHMLET_FIELDS, c.host, "Buy_I", "Sell_I"});
    EXPECT_EQ(result.exit_code, 1) << c.host;
    EXPECT_EQ(result.stderr_bytes, "") << c.host;
    ExpectFacts(result, {"asked", "ohmlet writes nothing"});
    for (const char* fact : c.facts) ExpectFacts(result, {fact});
    ExpectNoFact(result, "Values");
  }
}

// Where a text shown on a terminal could still act on it: the first byte,
// or sequence of UTF-8, that is a C0 control other than tab and LF, DEL, a
// C1 control, a bidirectional control or an encoded lone surrogate.
std::string FirstTerminalControl(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = [&](std::size_t at) {
      return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
    };
    const unsigned char c = byte(i);
    const bool c0 = c < 0x20 && c != '\t' && c != '\n';
    const bool c1 = c == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F;
    const bool bidi =
        (c == 0xE2 && byte(i + 1) == 0x80 && byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE) ||
        (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9) ||
        (c == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0x8E || byte(i + 2) == 0x8F)) ||
        (c == 0xD8 && byte(i + 1) == 0x9C);
    const bool surrogate = c == 0xED && byte(i + 1) >= 0xA0;
    if (c0 || c == 0x7F || c1 || bidi || surrogate) {
      return "byte " + std::to_string(i) + " in:\n" + bytes;
    }
  }
  return "";
}

TEST(OhmletFields, ShowsEveryControlOfThePageEscapedInTheListingAndTheExplanation) {
  // Names, values, Dev texts and the names suggested hold window titles,
  // clipboard writes, screen clears, a device control string, C1 controls,
  // bidirectional overrides and isolates, DEL and a lone surrogate, as JSON
  // escapes and as raw bytes; the third port repeats a key, so that the
  // reading stops on a line that holds raw controls too.
  const TempFile page(
      "controls",
      "{\"devstatus\":{\"Sys\x1b]0;title\x07\":1,\"Name\":\"\\u001bP1$r\\u001b\\\\\",\"ports\":[\n"
      R"( {"Port":1,"Dev":"CC\u001b[2J\u009b2J","Note":"ok\u001b]52;c;aGk=\u0007\u202eevil)"
      R"(\u2066\u2067\u2068\u2069\u202a\u202b\u202c\u202d\ud800\u007f\r\nx",)"
      "\"Temp\x1b\":20,\"Tab\":\"a\tb\"},\n"
      " {\"Port\":2,\"Dev\":\"raw\x1b[2J\xC2\x9B\xE2\x80\xAE\",\"Amps\xE2\x81\xA6\":3,"
      "\"Line\x0bKey\":1},\n"
      " {\"Port\":3,\"R\x1b]0;x\x07\xE2\x80\xAE\":1,\"Dup\":1,\"Dup\":2,\"After\x1b[2J\":5}\n"
      "]}}\n");
  SimServer server({"--page", page.path()});
  const ChildResult listing = RunChild({OHMLET_FIELDS, server.host()});
  const ChildResult explained = RunChild({OHMLET_FIELDS, server.host(), "Note", "temp"});
  const ChildResult amps = RunChild({OHMLET_FIELDS, server.host(), "Amps", "Dev@2"});
  EXPECT_EQ(listing.exit_code, 0) << listing.stderr_bytes;
  EXPECT_EQ(explained.exit_code, 0) << explained.stderr_bytes;
  EXPECT_EQ(amps.exit_code, 0) << amps.stderr_bytes;
  for (const ChildResult* result : {&listing, &explained, &amps}) {
    EXPECT_EQ(FirstTerminalControl(result->stdout_bytes), "");
    EXPECT_EQ(result->stderr_bytes, "");
  }
  ExpectFacts(listing,
              {"\n  Sys\\x1b]0;title\\x07  1", "  \\x1bP1$r\\x1b\\  (", "  CC\\x1b[2J\\x9b2J  (",
               "  ok\\x1b]52;c;aGk=\\x07\\u202eevil\\u2066\\u2067\\u2068\\u2069"
               "\\u202a\\u202b\\u202c\\u202d\\ud800\\x7f  x  (",
               "\n  Temp\\x1b  20", "  a\tb  ", "  raw\\x1b[2J\\x9b\\u202e  (", "\n  Amps\\u2066 ",
               "\n  Line\\x0bKey  1  Line\\x0bKey\n"});
  ExpectFacts(explained,
              {"line 1: ok\\x1b]52;c;aGk=\\x07\\u202eevil\\u2066", "\\ud800\\x7f  x\n",
               "from ports[1] (Port 1, Dev \"CC\\x1b[2J\\x9b2J\")", "did you mean \"Temp\\x1b\"",
               // The reading stops at the repeated key, shown with the raw
               // controls before it escaped, the caret under the key.
               "\"R\\x1b]0;x\\x07\\u202e\":1,\"Dup\":1,\"Dup\":2,",
               "fields cut off (they stand after that point and read as missing): After\\x1b[2J"});
  ExpectFacts(amps, {"did you mean \"Amps\\u2066\"", "line 2: UNKNOWN",
                     "ports[2] (Port 2, Dev \"raw\\x1b[2J\\x9b\\u202e\")"});
  // The caret stands under the place the reading stopped, the comma after
  // the repeated key's value, in the columns the escaped line takes.
  const std::string& text = explained.stdout_bytes;
  const std::size_t line = text.find("        | ", text.find("a duplicate key"));
  ASSERT_NE(line, std::string::npos) << text;
  const std::size_t line_end = text.find('\n', line);
  const std::size_t caret = text.find('^', line_end);
  ASSERT_NE(caret, std::string::npos) << text;
  EXPECT_EQ(text.substr(line + (caret - line_end - 1), 8), ",\"After\\") << text;
}

TEST(OhmletFieldsOptions, AnswerHelpAndVersionAndRefuseUnknownOptionsBeforeAnyFetch) {
  SimServer server;
  const ChildResult help = RunChild({OHMLET_FIELDS, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.stdout_bytes.rfind("Usage: ohmlet-fields HOST\n", 0), 0u) << help.stdout_bytes;
  EXPECT_EQ(help.stderr_bytes, "");
  const ChildResult version = RunChild({OHMLET_FIELDS, "--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.stdout_bytes, "ohmlet-fields " + std::string(kVersion) + "\n");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* stderr_bytes;
  } cases[] = {
      {{server.host(), "--help"}, 0, ""},
      {{server.host(), "Buy_I", "--version"}, 0, ""},
      {{"--bogus", server.host()},
       2,
       "ohmlet-fields: unknown option '--bogus' (ohmlet-fields --help lists the options)\n"},
      {{server.host(), "Buy_I", "-x"},
       2,
       "ohmlet-fields: unknown option '-x' (ohmlet-fields --help lists the options)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {OHMLET_FIELDS};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult result = RunChild(argv);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args.back();
    EXPECT_EQ(result.stderr_bytes, c.stderr_bytes) << c.args.back();
  }
  // Too many operands are a usage error too.
  EXPECT_EQ(RunChild({OHMLET_FIELDS, server.host(), "a", "b", "c"}).exit_code, 2);
  EXPECT_EQ(server.requests(), "") << "an option run fetched";
  // After "--" a dash is a field name like any other.
  const ChildResult dashed = RunChild({OHMLET_FIELDS, "--", server.host(), "-x"});
  EXPECT_EQ(dashed.exit_code, 0);
  ExpectFacts(dashed, {"field \"-x\""});
}

}  // namespace
}  // namespace ohmlet
