// Where the program's own path ends in a Windows command line.
#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <string>

namespace ohmlet::platform {
namespace {

TEST(TextAfterProgramPath, SkipsThePathByTheTable) {
  const struct {
    std::u16string command_line;
    std::u16string expected;
  } cases[] = {
      {u"", u""},
      {u"ohmlet.exe", u""},
      {u"ohmlet.exe ", u""},
      {u"ohmlet.exe h a b", u"h a b"},
      {u"ohmlet.exe \t \th a", u"h a"},
      {u"ohmlet.exe\th", u"h"},
      {u"C:\\bin\\ohmlet.exe h a \"a while\" dev ", u"h a \"a while\" dev "},
      // A quoted path holds blanks and tabs and ends at its closing quote.
      {u"\"C:\\Program Files\\ohmlet\\ohmlet.exe\" h a b", u"h a b"},
      {u"\"C:\\a\tb\\ohmlet.exe\"\t\"a while\"", u"\"a while\""},
      {u"\"ohmlet.exe\"", u""},
      {u"\"\" h a", u"h a"},
      // Whatever follows the closing quote directly already belongs to the text.
      {u"\"ohmlet.exe\"h a", u"h a"},
      {u"\"ohmlet.exe\"\"h a\"", u"\"h a\""},
      // An unclosed quote makes the whole line the path.
      {u"\"C:\\ohmlet.exe h a", u""},
      // A quote inside an unquoted path does not group.
      {u"C:\\a\"b c\"\\ohmlet.exe h", u"c\"\\ohmlet.exe h"},
      // Leading blanks end an unquoted path at once: it is empty.
      {u"  h a", u"h a"},
      // Only blank and tab separate.
      {u"ohmlet.exe\r\nh a", u"a"},
      {u"ohmlet.exe \u00e9t\u00e9 \u20ac", u"\u00e9t\u00e9 \u20ac"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextAfterProgramPath(c.command_line), c.expected)
        << "command line of " << c.command_line.size() << " characters";
  }
}

}  // namespace
}  // namespace ohmlet::platform
