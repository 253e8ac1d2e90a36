// Text shown on a terminal: nothing that could act on it gets there as it is.
#include "text/terminal.h"

#include <gtest/gtest.h>

namespace ohmlet::text {
namespace {

TEST(EscapeForTerminal, WritesControlsC1AndBidiControlsAsEscapesAndKeepsTabs) {
  struct Case {
    std::u16string text;
    std::u16string escaped;
  } cases[] = {
      {u"Buy_I 53.7 äé €", u"Buy_I 53.7 äé €"},
      {u"a\x1b[2Jb", u"a\\x1b[2Jb"},
      {u"a\tb", u"a\tb"},
      {u"\r\n\x7f\x01\x1f", u"\\x0d\\x0a\\x7f\\x01\\x1f"},
      {u"\x1b]0;title\x07\x1b]52;c;QQ==\x07", u"\\x1b]0;title\\x07\\x1b]52;c;QQ==\\x07"},
      {u"\x1bP1$r\x1b\\", u"\\x1bP1$r\\x1b\\"},
      {u"\u0080\u0085\u009b\u009f\u00a0", u"\\x80\\x85\\x9b\\x9f\u00a0"},
      {u"a\u202ab\u202ec\u2066d\u2067\u2068\u2069\u200e\u200f\u061c",
       u"a\\u202ab\\u202ec\\u2066d\\u2067\\u2068\\u2069\\u200e\\u200f\\u061c"},
      {u"\u2029\u202f\u2065\u206a", u"\u2029\u202f\u2065\u206a"},  // their neighbours
      {u"\U0001F50B", u"\U0001F50B"},
      {std::u16string(1, u'\xd800') + u"x" + std::u16string(1, u'\xdc00'), u"\\ud800x\\udc00"},
  };
  // Compares whole strings, so a neighbour escaped by mistake fails just like a control let
  // through.
  for (const Case& c : cases) EXPECT_EQ(EscapeForTerminal(c.text), c.escaped);
}

}  // namespace
}  // namespace ohmlet::text
