// Hostile status pages served by the simulator to the built program: pages
// that nest a million deep, run to tens of megabytes, log a hundred thousand
// problems, or hold every byte value, broken UTF-8, lone surrogates and NULs.
// Each must end with the report the reading rules give, byte for byte: no
// crash, no hang, nothing on standard error. A run that runs out of memory on
// the way must end as a failed fetch does. The big pages are made here.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/large_page.h"
#include "tests/support/sanitizer.h"
#include "tests/support/sim_server.h"

namespace ohmlet {
namespace {

using testing::ChildResult;
using testing::SimServer;
using testing::TempFile;
using namespace std::string_literals;

struct HostileCase {
  const char* what;
  std::function<std::string()> page;
  std::vector<std::string> fields;  // the two field names
  std::string values;               // the report's first two lines
  std::string content_type = "application/json";
};

// A status page around a ports list.
std::string Page(const std::string& ports) { return "{\"devstatus\":{\"ports\":" + ports + "}}"; }

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The UTF-8 of a character below U+0800.
std::string Utf8(unsigned code) {
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
}

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

void RunTable(const std::vector<HostileCase>& cases) {
  for (const HostileCase& c : cases) {
    const TempFile page("hostile", c.page());
    SimServer server({"--page", page.path(), "--content-type", c.content_type});
    const ChildResult result = testing::RunChild(
        {OHMLET_BINARY, server.host(), c.fields[0], c.fields[1], "a while", "MATE3"});
    EXPECT_FALSE(result.timed_out) << c.what;
    EXPECT_EQ(result.signal, 0) << c.what;
    EXPECT_EQ(result.exit_code, 0) << c.what;
    EXPECT_EQ(result.stderr_bytes, "") << c.what;
    // Compared without printing: some of these reports are megabytes long.
    const std::string expected = c.values + "a while\r\nMATE3\r\n";
    EXPECT_TRUE(result.stdout_bytes == expected)
        << c.what << ": " << result.stdout_bytes.size() << " bytes, starting "
        << ::testing::PrintToString(result.stdout_bytes.substr(0, 80)) << "; expected "
        << expected.size() << " bytes, starting "
        << ::testing::PrintToString(expected.substr(0, 80));
  }
}

constexpr std::size_t kMillion = 1'000'000;

TEST(OhmletHostilePages, NestingAMillionDeep) {
  // Containers nest at most 1024 deep: one that would open deeper stops the
  // reading of every open container, so what came before stays and nothing
  // after is read. A "{" that no key follows begins an unquoted key instead.
  RunTable({
      {"a million [", [] { return std::string(kMillion, '['); }, {"Buy_I", "Sell_I"}, "0\r\n0\r\n"},
      {"a million {: one key of 999,999 braces, then the empty key twice",
       [] { return std::string(kMillion, '{'); },
       {"Buy_I", "Sell_I"},
       "0\r\n0\r\n"},
      {"a million [ and ] between two ports",
       [] {
         return Page("[{\"Buy_I\":5}," + std::string(kMillion, '[') + std::string(kMillion, ']') +
                     ",{\"Sell_I\":6}]");
       },
       {"Buy_I", "Sell_I"},
       "5\r\n0\r\n"},
      {"a million nested objects between two ports",
       [] {
         return Page("[{\"Buy_I\":5}," + Repeat("{\"a\":", kMillion) + "1" +
                     std::string(kMillion, '}') + ",{\"Sell_I\":6}]");
       },
       {"Buy_I", "Sell_I"},
       "5\r\n0\r\n"},
      {"a million { between two ports: the braces and the next key make one key",
       [] {
         return Page("[{\"Buy_I\":5}," + std::string(kMillion, '{') + std::string(kMillion, '}') +
                     ",{\"Sell_I\":6}]");
       },
       {"Buy_I", "Sell_I"},
       "5\r\n0\r\n"},
  });
}

TEST(OhmletHostilePages, BigPagesAndLongTokens) {
  // Escapes of every kind; the line feed and carriage return are written as
  // blanks, the unknown escape \q keeps its letter.
  const std::string escaped = R"(x\"y\\z\/\u00e9\t\u20AC\n\r\q)";
  const std::string unescaped = "x\"y\\z/\xC3\xA9\t\xE2\x82\xAC  q";
  const std::size_t copies = (std::size_t{20} << 20) / escaped.size() + 1;
  RunTable({
      {"a 50 MB page whose fields only its last port has",
       [] {
         return testing::LargeStatusPage(50'000'000, R"("Total_kWh": 1234.5, "Site": "far end")");
       },
       {"Total_kWh", "Site"},
       "1234.5\r\nfar end\r\n"},
      {"a 20 MB string full of escapes",
       [&] { return Page("[{\"Note\":\"" + Repeat(escaped, copies) + "\",\"Buy_I\":7}]"); },
       {"Note", "Buy_I"},
       Repeat(unescaped, copies) + "\r\n7\r\n"},
      {"two million empty containers, and fields that are one, before the values",
       [] {
         return Page(R"([{"Buy_I":[],"Sell_I":{}},)" + Repeat("[]{},", kMillion) +
                     R"({"Buy_I":{},"Sell_I":[]},[[]],{"Buy_I":3,"Sell_I":[4]},{"Sell_I":5}])");
       },
       {"Buy_I", "Sell_I"},
       "3\r\n5\r\n"},
      {"a number of a million digits is out of range and stops the reading",
       [] {
         return Page("[{\"Sell_I\":4,\"Buy_I\":" + std::string(kMillion, '9') + "},{\"Buy_I\":5}]");
       },
       {"Buy_I", "Sell_I"},
       "0\r\n4\r\n"},
      {"100,000 bad literals in one object",
       [] {
         // Each bad literal is logged and gives false or Empty with the
         // cursor left on it, so it begins the next member's unquoted key:
         // "tru," and "k1" make the key "tru,k1". The member after the last
         // one is read as usual.
         static const char* const kBad[] = {"tru", "nul", "fals"};
         std::string port = "{\"Buy_I\":3";
         for (int i = 0; i < 100'000; ++i) {
           port += ",\"k" + std::to_string(i) + "\":" + kBad[i % 3];
         }
         return Page("[" + port + ",\"x\":1,\"Sell_I\":4}]");
       },
       {"k0", "Sell_I"},
       "False\r\n4\r\n"},
  });
}

// Every byte value but the double quote and the backslash, in order.
std::string StringBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '"' && b != '\\') bytes += static_cast<char>(b);
  }
  return bytes;
}

TEST(OhmletHostilePages, EveryByteValue) {
  // As ISO-8859-1 each byte is the character of its value; as UTF-8 and as
  // US-ASCII each byte from 0x80 up is one U+FFFD (in ascending order no
  // lead byte is followed by a continuation byte).
  std::string as_latin1;
  std::string as_utf8;
  for (const char c : StringBytes()) {
    const auto b = static_cast<unsigned char>(c);
    const bool line_break = b == '\r' || b == '\n';
    as_latin1 += line_break ? " " : Utf8(b);
    as_utf8 += line_break ? " " : b < 0x80 ? std::string(1, c) : kReplacement;
  }
  const auto in_a_string = [] { return Page("[{\"All\":\"" + StringBytes() + "\",\"Buy_I\":1}]"); };
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  RunTable({
      {"in a string, ISO-8859-1",
       in_a_string,
       {"All", "Buy_I"},
       as_latin1 + "\r\n1\r\n",
       "application/json; charset=ISO-8859-1"},
      {"in a string, UTF-8", in_a_string, {"All", "Buy_I"}, as_utf8 + "\r\n1\r\n"},
      {"in a string, US-ASCII",
       in_a_string,
       {"All", "Buy_I"},
       as_utf8 + "\r\n1\r\n",
       "text/plain; charset=us-ascii"},
      {"in a key, but for blanks, line ends, quotes and colons, which keys treat apart",
       [] {
         std::string key;
         for (const char c : StringBytes()) {
           if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\'' && c != ':') key += c;
         }
         return Page("[{\"" + key + "\":2,\"Buy_I\":3}]");
       },
       {"Buy_I", "Sell_I"},
       "3\r\n0\r\n",
       "application/json; charset=latin1"},
      {"every byte after the port that gave the values",
       [&] { return Page("[{\"Buy_I\":5,\"Sell_I\":6}," + all_bytes + "]"); },
       {"Buy_I", "Sell_I"},
       "5\r\n6\r\n"},
  });
}

TEST(OhmletHostilePages, BrokenUnicodeAndNuls) {
  RunTable({
      {"lone surrogate escapes become U+FFFD on output; a pair is one character",
       [] { return Page(R"([{"Buy_I":"a\uD800b\uDC00c","Sell_I":"\uD83D\uDE00\uDE00\uD83D"}])"); },
       {"Buy_I", "Sell_I"},
       "a" + kReplacement + "b" + kReplacement + "c\r\n\xF0\x9F\x98\x80" + kReplacement +
           kReplacement + "\r\n"},
      {"two low surrogates in a row are two U+FFFD, never one four-byte sequence",
       [] { return Page(R"([{"Buy_I":"\uDC00\uDC00","Sell_I":"x\uDBFF\uDBFFy"}])"); },
       {"Buy_I", "Sell_I"},
       kReplacement + kReplacement + "\r\nx" + kReplacement + kReplacement + "y\r\n"},
      {"invalid UTF-8: one U+FFFD for each maximal invalid subpart",
       [] {
         return Page(
             "[{\"Buy_I\":\"A\xC0\x80"
             "B\xED\xA0\x80"
             "C\xE2\x82"
             "D\xF4\x90\x80\x80"
             "E\xF0\x9F\x98\x80\"}]");
       },
       {"Buy_I", "Sell_I"},
       "A"s + Repeat(kReplacement, 2) + "B" + Repeat(kReplacement, 3) + "C" + kReplacement + "D" +
           Repeat(kReplacement, 4) + "E\xF0\x9F\x98\x80\r\n0\r\n"},
      {"a key with invalid UTF-8 matches a field name with the same bytes",
       [] { return Page("[{\"Sell\xFF\":7}]"); },
       {"Buy_I", "Sell\xFF"},
       "0\r\n7\r\n"},
      {"NULs inside keys and strings are characters like any other",
       [] { return Page("[{\"Buy_I\0\":1,\"Sell_I\":\"a\0b\\u0000c\"},{\"Buy_I\":2}]"s); },
       {"Buy_I", "Sell_I"},
       "2\r\na\0b\0c\r\n"s},
      {"a string of one escaped NUL is a text",
       [] { return Page(R"([{"Buy_I":"\u0000"}])"); },
       {"Buy_I", "Sell_I"},
       "\0\r\n0\r\n"s},
  });
}

// A text of characters below U+0100 in UTF-16, without a byte order mark.
std::string Utf16(std::string_view latin1, bool big_endian) {
  std::string out;
  for (const char c : latin1) {
    out += big_endian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
  }
  return out;
}

TEST(OhmletHostilePages, Utf16WithoutAMarkOrACharset) {
  // Told from UTF-8 by the zero bytes among the first characters.
  const std::string page = Page("[{\"Buy_I\":5,\"Site\":\"Ger\xE4tehaus\"}]");
  RunTable({
      {"UTF-16LE",
       [&] { return Utf16(page, false); },
       {"Buy_I", "Site"},
       "5\r\nGer\xC3\xA4tehaus\r\n"},
      {"UTF-16BE",
       [&] { return Utf16(page, true); },
       {"Buy_I", "Site"},
       "5\r\nGer\xC3\xA4tehaus\r\n"},
      {"UTF-16LE after a blank and a line end",
       [&] { return Utf16(" \r\n" + page, false); },
       {"Site", "Buy_I"},
       "Ger\xC3\xA4tehaus\r\n5\r\n"},
  });
}

TEST(OhmletHostilePages, RunThatRunsOutOfMemoryEndsAsAFailedFetch) {
  if (testing::kAddressSanitizer) {
    GTEST_SKIP() << "under AddressSanitizer a failed allocation is a sanitizer report, not "
                    "std::bad_alloc; MainDeathTest in driver_test covers the boundary there";
  }
  if (!testing::AddressSpaceLimitHolds()) {
    GTEST_SKIP() << "the emulator leaves the child's address space unlimited; MainDeathTest in "
                    "driver_test covers the boundary there";
  }
  // A 30 MB list of numbers: the page arrives and decodes in well under
  // 100 MiB, and its value tree needs over a hundred more. Without a limit it
  // gives a report, so only the failed allocation ends the run; each limit
  // makes it fail in another part (as seen in a debugger in the Release
  // build; each row holds wherever it fails).
  const TempFile page("dense", Page("[{\"Buy_I\":5},[" + Repeat("1,", 15'000'000) + "1]]"));
  SimServer server({"--page", page.path()});
  const std::vector<std::string> args = {OHMLET_BINARY, server.host(), "Buy_I", "Sell_I"};
  const ChildResult whole = testing::RunChild(args);
  EXPECT_EQ(whole.stdout_bytes, "5\r\n0\r\n0\r\nMATE3\r\n");
  // The reader, the decoding of the body, the client receiving it.
  for (const std::int64_t mebibytes : {160, 48, 24}) {
    testing::ChildOptions options;
    options.address_space_limit = mebibytes << 20;
    const ChildResult result = testing::RunChild(args, options);
    EXPECT_EQ(result.signal, 0) << mebibytes << " MiB";
    EXPECT_EQ(result.exit_code, 0) << mebibytes << " MiB";
    EXPECT_EQ(result.stderr_bytes, "") << mebibytes << " MiB";
    EXPECT_EQ(result.stdout_bytes, "") << mebibytes << " MiB";
  }
}

}  // namespace
}  // namespace ohmlet
