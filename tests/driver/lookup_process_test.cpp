// The whole job as a grapher sees it: ohmlet run as a process against the
// simulator serving a page, its four lines compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/sim_server.h"

namespace ohmlet {
namespace {

using testing::ChildResult;
using testing::ReadFile;
using testing::SimServer;
using testing::TempFile;

// One row is one run of the program. The page is served whole, the fields follow the host on the
// command line, and the report must equal all of standard output, CRLF line ends included. A row
// with fewer than four fields still expects four lines: a missing second value or uptime reads 0,
// and a missing device name reads MATE3.
struct PageCase {
  const char* what;
  std::string page;
  std::vector<std::string> fields;  // the arguments after the host
  std::string report;
};

// The two literals are joined at compile time, so OHMLET_PAGES has to be defined as a string
// literal. The file is read anew on each call, and the numbers expected of it in the tests below,
// such as 18 for Buy_I and 93 for SOC, have to change along with it.
std::string RealisticPage() { return ReadFile(OHMLET_PAGES "/realistic.json"); }

// The rows also fix how a miss reads: a selector without a match gives UNKNOWN, while a plain
// name, or a malformed selector such as Out_I@4@5 that counts as one, gives 0. Big integers are
// written by the rule for doubles: 12345678901234567 is rounded to fifteen significant digits and
// becomes 1.23456789012346E+16, while 3000000000 is written without an exponent.
TEST(OhmletLookup, WritesTheValuesOfThePageServed) {
  // In the duplicate-key row Sell_I gives 2, the value read before the key came again, and Chg_I
  // gives 0, since its port comes after the stop. In the last row but one Out_I@4 takes the port
  // whose Port is 4, hence 12.5, while Out_I@CC+ adds up both CC ports, 40.5 and the string
  // "12.5", to 53. In the last row a key spelled Out_I@4 goes before the selector's meaning, so
  // the value is 9 and not the 1 of port 4.
  const PageCase cases[] = {
      {"a realistic page",
       RealisticPage(),
       {"Buy_I", "Sell_I", "a while", "MATE3"},
       "18\r\n0\r\na while\r\nMATE3\r\n"},
      {"a value from a later port",
       RealisticPage(),
       {"Buy_I", "SOC"},
       "18\r\n93\r\n0\r\nMATE3\r\n"},
      {"the first port that has a field",
       RealisticPage(),
       {"Batt_V", "Shunt_B_I"},
       "53.7\r\n-20.3\r\n0\r\nMATE3\r\n"},
      {"the same field twice", RealisticPage(), {"In_V", "In_V"}, "139\r\n139\r\n0\r\nMATE3\r\n"},
      {"names match with case", RealisticPage(), {"buy_i", "soc"}, "0\r\n0\r\n0\r\nMATE3\r\n"},
      {"two arguments", RealisticPage(), {"Buy_I"}, "18\r\n0\r\n0\r\nMATE3\r\n"},
      {"values from different ports",
       R"({"devstatus":{"ports":[{"Buy_I":12},{"Sell_I":3}]}})",
       {"Buy_I", "Sell_I"},
       "12\r\n3\r\n0\r\nMATE3\r\n"},
      {"empty string and null passed over",
       R"({"devstatus":{"ports":[{"Buy_I":"","Sell_I":null},{"Buy_I":7,"Sell_I":8}]}})",
       {"Buy_I", "Sell_I"},
       "7\r\n8\r\n0\r\nMATE3\r\n"},
      {"a number and a string with blanks",
       R"({"devstatus":{"ports":[{"Buy_I":-3,"Mode":"AC USE"}]}})",
       {"Buy_I", "Mode"},
       "-3\r\nAC USE\r\n0\r\nMATE3\r\n"},
      {"a non-ASCII text",
       "{\"devstatus\":{\"ports\":[{\"Site\":\"Gr\xC3\xBCnhof\"}]}}",
       {"Site", "x"},
       "Gr\xC3\xBCnhof\r\n0\r\n0\r\nMATE3\r\n"},
      {"an empty ports list",
       R"({"devstatus":{"ports":[]}})",
       {"Buy_I", "Sell_I"},
       "0\r\n0\r\n0\r\nMATE3\r\n"},
      {"a page that is no JSON",
       "<html>busy</html>",
       {"Buy_I", "Sell_I"},
       "0\r\n0\r\n0\r\nMATE3\r\n"},
      {"an empty page", "", {"Buy_I", "Sell_I"}, "0\r\n0\r\n0\r\nMATE3\r\n"},
      {"comments, parentheses, bare and single-quoted keys, missing commas",
       "// gateway\n( {devstatus: {'ports': [ /* inverter */ {Buy_I: 4 'Sell_I': 6} ]}} )",
       {"Buy_I", "Sell_I"},
       "4\r\n6\r\n0\r\nMATE3\r\n"},
      {"a duplicate key stops the reading",
       R"({"devstatus":{"ports":[{"Buy_I":1},{"Sell_I":2,"Sell_I":3},{"Chg_I":4}]}})",
       {"Sell_I", "Chg_I"},
       "2\r\n0\r\n0\r\nMATE3\r\n"},
      {"a number beyond a double's range stops the reading",
       R"({"devstatus":{"ports":[{"Buy_I":1},{"Sell_I":1e400},{"Chg_I":4}]}})",
       {"Buy_I", "Chg_I"},
       "1\r\n0\r\n0\r\nMATE3\r\n"},
      {"integers beyond 32 bits are numbers, and the fields after them are read",
       R"({"devstatus":{"Time_ms":1735000000000,"ports":[{"Port":1,"Out_Wh":3000000000,)"
       R"("Serial":12345678901234567},{"Port":2,"Buy_I":7},{"Port":3,"Sell_I":-2147483649}]}})",
       {"Buy_I", "Sell_I"},
       "7\r\n-2147483649\r\n0\r\nMATE3\r\n"},
      {"a big integer's text is the Double rule's",
       R"({"devstatus":{"ports":[{"Out_Wh":3000000000,"Serial":12345678901234567}]}})",
       {"Out_Wh", "Serial"},
       "3000000000\r\n1.23456789012346E+16\r\n0\r\nMATE3\r\n"},
      {"a port by number and a device's first port",
       RealisticPage(),
       {"Batt_V@2", "Batt_V@BMON"},
       "53.6\r\n53.68\r\n0\r\nMATE3\r\n"},
      {"the gateway's own field and a sum over one port",
       RealisticPage(),
       {"Sys_Batt_V@devstatus", "Out_I@CC+"},
       "53.7\r\n46.6\r\n0\r\nMATE3\r\n"},
      {"a selector that finds no number is UNKNOWN, a plain name 0",
       RealisticPage(),
       {"buy_i@INV", "buy_i", "up", "MATE3"},
       "UNKNOWN\r\n0\r\nup\r\nMATE3\r\n"},
      {"a malformed selector is a plain name",
       RealisticPage(),
       {"Out_I@", "Out_I@4@5"},
       "0\r\n0\r\n0\r\nMATE3\r\n"},
      {"big integers before the selected fields",
       R"({"devstatus":{"Time_ms":1735000000000,"ports":[{"Port":1,"Dev":"INV",)"
       R"("Out_Wh":3000000000,"Stamp_ms":1735000000123},{"Port":2,"Dev":"CC","Out_I":40.5},)"
       R"({"Port":4,"Dev":"CC","Out_I":"12.5","Out_Wh":3000000000}]}})",
       {"Out_I@4", "Out_I@CC+"},
       "12.5\r\n53\r\n0\r\nMATE3\r\n"},
      {"a key held as such is read as itself",
       R"({"devstatus":{"ports":[{"Port":4,"Out_I":1},{"Out_I@4":9}]}})",
       {"Out_I@4", "Out_I@CC+"},
       "9\r\nUNKNOWN\r\n0\r\nMATE3\r\n"},
  };
  for (const PageCase& c : cases) {
    // The page file is made before the server that is given its path. Locals are destroyed in
    // reverse order, so it also outlasts the server.
    const TempFile page("page", c.page);
    SimServer server({"--page", page.path()});
    std::vector<std::string> argv = {OHMLET_BINARY, server.host()};
    // The fields go behind the program and the host, in row order, because the program tells
    // value, uptime and device name apart by position alone.
    argv.insert(argv.end(), c.fields.begin(), c.fields.end());
    const ChildResult result = testing::RunChild(argv);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // tells which one failed.
    EXPECT_EQ(result.stdout_bytes, c.report) << c.what;
    // Pages that cannot be read as JSON, or that lack the fields, end with status 0 as well.
    EXPECT_EQ(result.exit_code, 0) << c.what;
  }
}

TEST(OhmletLookup, ReachesTheControllerByHostName) {
  // The program is linked statically; names must still resolve.
  const TempFile page("page", RealisticPage());
  SimServer server({"--page", page.path()});
  // The address is put together from a name and the server's port, so the program has to resolve
  // localhost itself before it can connect.
  const ChildResult result =
      testing::RunChild({OHMLET_BINARY, "localhost:" + server.port(), "Buy_I", "SOC"});
  EXPECT_EQ(result.stdout_bytes, "18\r\n93\r\n0\r\nMATE3\r\n");
}

// A German locale, compiled into a directory of the test's own for the
// test's length: its decimal separator is a comma.
class GermanLocale {
 public:
  // The outcome is kept as a text instead of skipping here, because GTEST_SKIP returns from the
  // function it stands in and so has to be used in the test's own body.
  GermanLocale() {
    // The directory has to exist before localedef runs, as the locale is written into it. The
    // slash in the output path makes localedef write there and not into the system's locale
    // archive.
    std::filesystem::create_directories(directory_);
    const ChildResult compiled = testing::RunChild(
        {"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", directory_ + "/de_DE.UTF-8"});
    // Any status other than 0 counts as a failure, and the text then carries localedef's own
    // message into the skip notice.
    failure_ =
        compiled.exit_code == 0 ? "" : "localedef cannot make de_DE: " + compiled.stderr_bytes;
  }
  // This runs on a skip as well, since the skip is a plain return from the test.
  ~GermanLocale() { std::filesystem::remove_all(directory_); }
  // A copy would name the same directory, and whichever object went first would remove the locale
  // the other still uses.
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;

  // Why the locale could not be made; empty when it was.
  const std::string& failure() const { return failure_; }
  // The environment that puts a child in it.
  std::vector<std::string> environment() const {
    // LOCPATH makes glibc search the private directory, and LC_ALL outranks LANG and the other LC_
    // variables. The locale's name is the one the constructor gave localedef as its output. These
    // settings work only while this object lives, for the destructor removes the directory.
    return {"LOCPATH=" + directory_, "LC_ALL=de_DE.UTF-8"};
  }

 private:
  // This initializer runs before the constructor's body, which already needs the path.
  std::string directory_ = testing::UniqueTempPath("locales");
  std::string failure_;
};

TEST(OhmletLookup, WritesDoublesWithTheLocalesSeparator) {
  const TempFile page("page", RealisticPage());
  SimServer server({"--page", page.path()});
  const std::vector<std::string> argv = {OHMLET_BINARY, server.host(), "Batt_V", "Out_kWh"};
  testing::ChildOptions c_locale;
  c_locale.environment = {"LC_ALL=C"};
  // The C locale is checked before the German one is made, so this half runs even on a machine
  // where localedef fails and the rest is skipped.
  EXPECT_EQ(testing::RunChild(argv, c_locale).stdout_bytes, "53.7\r\n8.5\r\n0\r\nMATE3\r\n");

  const GermanLocale german_locale;
  if (!german_locale.failure().empty()) GTEST_SKIP() << german_locale.failure();
  testing::ChildOptions german;
  german.environment = german_locale.environment();
  EXPECT_EQ(testing::RunChild(argv, german).stdout_bytes, "53,7\r\n8,5\r\n0\r\nMATE3\r\n");
}

TEST(OhmletLookup, WritesADecimalPointWhateverTheLocaleOnlyWhenTheEnvironmentSaysOne) {
  const TempFile page("page", RealisticPage());
  SimServer server({"--page", page.path()});
  const GermanLocale german_locale;
  if (!german_locale.failure().empty()) GTEST_SKIP() << german_locale.failure();
  const std::string point = "53.7\r\n8.5\r\n0\r\nMATE3\r\n";
  const std::string comma = "53,7\r\n8,5\r\n0\r\nMATE3\r\n";
  const struct Case {
    std::string setting;  // NAME=VALUE, or empty for none
    std::string report;
  } cases[] = {
      {"", comma},
      {"OHMLET_DECIMAL_POINT=1", point},
      // Anything else leaves the locale's comma: a "no", and near misses.
      {"OHMLET_DECIMAL_POINT=0", comma},
      {"OHMLET_DECIMAL_POINT=", comma},
      {"OHMLET_DECIMAL_POINT=yes", comma},
      {"OHMLET_DECIMAL_POINT= 1", comma},
      {"OHMLET_DECIMAL_POINT=11", comma},
      {"ohmlet_decimal_point=1", comma},
  };
  for (const Case& c : cases) {
    testing::ChildOptions options;
    // The environment is built afresh for each case, so that no earlier case's setting stays in
    // it.
    options.environment = german_locale.environment();
    // The empty setting adds nothing, which leaves the variable out of these options. That differs
    // from the row "OHMLET_DECIMAL_POINT=", where it is set to an empty value. Both have to give
    // the comma.
    if (!c.setting.empty()) options.environment.push_back(c.setting);
    const ChildResult result =
        testing::RunChild({OHMLET_BINARY, server.host(), "Batt_V", "Out_kWh"}, options);
    EXPECT_EQ(result.stdout_bytes, c.report) << c.setting;
    EXPECT_EQ(result.exit_code, 0) << c.setting;
  }
  // The explained poll shows the lines as ohmlet writes them, by the same
  // rule. Only the point is asked of it here: for each locale it opens,
  // glibc keeps the search list that LOCPATH makes, which the sanitizer
  // build's leak check reports in a program that returns from main.
  testing::ChildOptions point_asked;
  point_asked.environment = german_locale.environment();
  point_asked.environment.push_back("OHMLET_DECIMAL_POINT=1");
  const ChildResult explained =
      testing::RunChild({OHMLET_FIELDS, server.host(), "Batt_V", "Out_kWh"}, point_asked);
  // Only this piece of the output is looked for, so the text around it may change without failing
  // the test.
  EXPECT_NE(explained.stdout_bytes.find("line 1: 53.7"), std::string::npos)
      << explained.stdout_bytes;
  EXPECT_EQ(explained.exit_code, 0);
}

}  // namespace
}  // namespace ohmlet
