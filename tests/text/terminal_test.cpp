// Text shown on a terminal: nothing that could act on it gets there as it is.
#include "text/terminal.h"

#include <gtest/gtest.h>

namespace ohmlet::text {
namespace {

TEST(EscapeForTerminal, WritesControlsC1AndBidiMarksAsEscapes) {
  struct Case {
    std::u16string text;
    std::u16string escaped;
  } cases[] = {
      {u"Buy_I 53.7 äé €", u"Buy_I 53.7 äé €"},
      {u"a\x1b[2Jb", u"a\\x1b[2Jb"},
      {u"\t\r\n\x7f", u"\\x09\\x0d\\x0a\\x7f"},
      {u"\u0085\u009b", u"\\x85\\x9b"},
      {u"a\u202eb\u2066c\u2069\u200e\u200f\u061c",
       u"a\\u202eb\\u2066c\\u2069\\u200e\\u200f\\u061c"},
      {u"\U0001F50B", u"\U0001F50B"},
      {std::u16string(1, u'\xd800') + u"x" + std::u16string(1, u'\xdc00'), u"\\ud800x\\udc00"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeForTerminal(c.text), c.escaped);
}

}  // namespace
}  // namespace ohmlet::text
