// The head normaliser: the two tolerances it grants, the near misses it
// leaves to the parser, where it stops, and that pieces of any size give the
// same bytes as the whole.
#include "http/head.h"

#include <gtest/gtest.h>

namespace ohmlet::http::detail {
namespace {

struct Case {
  const char* what;
  std::string_view raw;
  std::string_view normalised;  // of the head only
  bool ends;                    // the head ends within `raw`
};

// Each raw text is a head, maybe followed by bytes the normaliser must not
// take; when the head ends, it took exactly the bytes before those.
const Case kCases[] = {
    // Left as they are.
    {"a strict head", "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody\n", "HTTP/1.1 200 OK\r\nA: b\r\n\r\n",
     true},
    {"an empty reason after its space", "HTTP/1.1 200 \r\n\r\n", "HTTP/1.1 200 \r\n\r\n", true},
    {"a head not ended yet", "HTTP/1.1 200 OK\r\nA: b", "HTTP/1.1 200 OK\r\nA: b", false},
    {"a status line not ended yet", "HTTP/1.1 200", "HTTP/1.1 200", false},
    // The missing reason phrase gets its space.
    {"no reason, CR LF", "HTTP/1.1 200\r\nA: b\r\n\r\n{}", "HTTP/1.1 200 \r\nA: b\r\n\r\n", true},
    {"no reason, bare LF", "HTTP/1.0 404\n\n", "HTTP/1.0 404 \r\n\r\n", true},
    {"no reason, then a lone CR", "HTTP/1.1 200\rA: b\r\n\r\n", "HTTP/1.1 200 \rA: b\r\n\r\n",
     true},
    // A bare LF becomes CR LF, wherever it ends a line of the head.
    {"bare LF throughout", "HTTP/1.1 200 OK\nA: b\nC: d\n\nbody\r\nand\n",
     "HTTP/1.1 200 OK\r\nA: b\r\nC: d\r\n\r\n", true},
    {"a mix of line ends", "HTTP/1.1 200 OK\r\nA: b\n\r\nx", "HTTP/1.1 200 OK\r\nA: b\r\n\r\n",
     true},
    {"a mix ending in LF LF", "HTTP/1.1 200 OK\r\nA: b\r\n\nx", "HTTP/1.1 200 OK\r\nA: b\r\n\r\n",
     true},
    {"a folded header line", "HTTP/1.1 200 OK\nA: b\n c\n\n",
     "HTTP/1.1 200 OK\r\nA: b\r\n c\r\n\r\n", true},
    {"an empty first line", "\nHTTP/1.1 200 OK\n\n", "\r\n", true},
    {"an empty first line, CR LF", "\r\nHTTP/1.1 200 OK\r\n\r\n", "\r\n", true},
    // Near misses pass unchanged but for their line ends; the parser refuses them.
    {"a two-digit code", "HTTP/1.1 20\n\n", "HTTP/1.1 20\r\n\r\n", true},
    {"a four-digit code", "HTTP/1.1 2000\r\n\r\n", "HTTP/1.1 2000\r\n\r\n", true},
    {"junk after the code", "HTTP/1.1 200OK\n\n", "HTTP/1.1 200OK\r\n\r\n", true},
    {"a tab after the code", "HTTP/1.1 200\tOK\n\n", "HTTP/1.1 200\tOK\r\n\r\n", true},
    {"a letter in the code", "HTTP/1.1 2x0\n\n", "HTTP/1.1 2x0\r\n\r\n", true},
    {"no version", "HTTPS1.1 200\n\n", "HTTPS1.1 200\r\n\r\n", true},
    {"a code on a later line", "HTTP/1.1 200 OK\nHTTP/1.1 200\n\n",
     "HTTP/1.1 200 OK\r\nHTTP/1.1 200\r\n\r\n", true},
    {"a lone CR in a line", "HTTP/1.1 200 OK\r\nA: b\rc\n\n", "HTTP/1.1 200 OK\r\nA: b\rc\r\n\r\n",
     true},
    {"CR CR LF", "HTTP/1.1 200 OK\r\r\n\r\n", "HTTP/1.1 200 OK\r\r\n\r\n", true},
    {"a lone CR for the empty line", "HTTP/1.1 200 OK\r\n\r{}\n\n",
     "HTTP/1.1 200 OK\r\n\r{}\r\n\r\n", true},
};

TEST(HeadNormaliser, InsertsOnlyTheReasonSpaceAndTheMissingCarriageReturns) {
  for (const Case& c : kCases) {
    HeadNormaliser head;
    std::string out;
    const std::size_t taken = head.Put(c.raw, out);
    EXPECT_EQ(out, c.normalised) << c.what;
    EXPECT_EQ(head.done(), c.ends) << c.what;
    if (!c.ends) {
      EXPECT_EQ(taken, c.raw.size()) << c.what;
      continue;
    }
    // What it took is the raw head; what follows is left alone, and a
    // finished normaliser takes nothing more.
    std::string again;
    HeadNormaliser whole;
    whole.Put(c.raw.substr(0, taken), again);
    EXPECT_EQ(again, c.normalised) << c.what;
    EXPECT_TRUE(whole.done()) << c.what;
    EXPECT_EQ(head.Put(c.raw.substr(taken), out), 0u) << c.what;
    EXPECT_EQ(out, c.normalised) << c.what;
  }
}

TEST(HeadNormaliser, GivesTheSameBytesWhateverPiecesTheHeadComesIn) {
  for (const Case& c : kCases) {
    HeadNormaliser whole;
    std::string expected;
    const std::size_t expected_taken = whole.Put(c.raw, expected);
    // Two pieces split at every point, and then one byte at a time.
    for (std::size_t split = 0; split <= c.raw.size(); ++split) {
      HeadNormaliser head;
      std::string out;
      std::size_t taken = head.Put(c.raw.substr(0, split), out);
      if (taken == split) taken += head.Put(c.raw.substr(split), out);
      EXPECT_EQ(out, expected) << c.what << ", split at " << split;
      EXPECT_EQ(taken, expected_taken) << c.what << ", split at " << split;
    }
    HeadNormaliser head;
    std::string out;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < c.raw.size(); ++i) taken += head.Put(c.raw.substr(i, 1), out);
    EXPECT_EQ(out, expected) << c.what << ", byte by byte";
    EXPECT_EQ(taken, expected_taken) << c.what << ", byte by byte";
  }
}

TEST(IsVersionAndStatus, TakesAVersionASpaceAndThreeDigitsOnly) {
  EXPECT_TRUE(IsVersionAndStatus("HTTP/1.1 200"));
  EXPECT_TRUE(IsVersionAndStatus("HTTP/9.0 999"));
  for (const std::string_view s : {"HTTP/1.1 20", "HTTP/1.1 2000", "HTTP/1.1 20a", "HTTP/1.1_200",
                                   "HTTP/11. 200", "http/1.1 200", "HTTP/x.1 200", ""}) {
    EXPECT_FALSE(IsVersionAndStatus(s)) << s;
  }
}

}  // namespace
}  // namespace ohmlet::http::detail
