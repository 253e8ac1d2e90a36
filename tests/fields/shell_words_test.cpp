// The pieces of the MRTG check that decide what is run: the shell word
// splitter and its refusals, and the command of a Target value.
#include "fields/shell_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ohmlet::fields {
namespace {

// Tests the splitter and the extraction of a Target's command with tables of literal inputs.
// SplitShellWords either returns the words with an empty refusal, or a refusal with no words.
// CommandOfTarget reports refusals in the same way, but first tells by an empty optional that a
// value holds no command at all.
TEST(SplitShellWords, SplitsAndUnquotesAsTheShellDoes) {
  struct Case {
    const char* command;
    std::vector<std::string> words;
  } cases[] = {
      {"/usr/bin/ohmlet host Buy_I Sell_I", {"/usr/bin/ohmlet", "host", "Buy_I", "Sell_I"}},
      {"  a \t b\n c  ", {"a", "b", "c"}},
      {"'a b' \"c d\" e' 'f", {"a b", "c d", "e f"}},
      {"'$x `y` \\z \"'", {"$x `y` \\z \""}},
      {"\"a\\\"b\\\\c\\$d\\`e\\zf\"", {"a\"b\\c$d`e\\zf"}},
      {"a\\ b \\'c\\' \\$d \\|", {"a b", "'c'", "$d", "|"}},
      {"a\\\nb \\\n c", {"ab", "c"}},
      {"'' \"\" x", {"", "", "x"}},
      {"a~b c#d e=f {g}", {"a~b", "c#d", "e=f", "{g}"}},
      {"/opt/My Programs/ohmlet.exe", {"/opt/My", "Programs/ohmlet.exe"}},
  };
  for (const Case& c : cases) {
    const ShellWords split = SplitShellWords(c.command);
    EXPECT_EQ(split.refusal, "") << c.command;
    EXPECT_EQ(split.words, c.words) << c.command;
  }
}

TEST(SplitShellWords, RefusesWhatWouldMakeTheShellDoMoreThanRunOneProgram) {
  struct Case {
    const char* command;
    // The first construct met names the refusal: "2>&1" is a redirection, not '&', and "$(cat
    // host)" is a '$', not a subshell. Double quotes do not shield '$' or a backtick, since the
    // shell expands both inside them.
    const char* refusal;
  } cases[] = {
      {"ohmlet h a | cat", "a pipe '|'"},
      {"ohmlet h a || true", "a pipe '|'"},
      {"ohmlet h a & x", "'&' (a command in the background or a list)"},
      {"ohmlet h a; rm -rf /", "';' (a list of commands)"},
      {"ohmlet h a >/tmp/x", "a redirection ('<' or '>')"},
      {"ohmlet h a 2>&1", "a redirection ('<' or '>')"},
      {"ohmlet h a </dev/null", "a redirection ('<' or '>')"},
      {"(ohmlet h a)", "a subshell or a function ('(' or ')')"},
      {"ohmlet $HOST a", "a variable or a command substitution ('$')"},
      {"ohmlet $(cat host) a", "a variable or a command substitution ('$')"},
      {"ohmlet \"$HOST\" a", "a variable or a command substitution ('$')"},
      {"ohmlet \"`cat host`\" a", "a command substitution ('`')"},
      {"ohmlet h *", "a file name pattern ('*', '?' or '[')"},
      {"ohmlet h a?", "a file name pattern ('*', '?' or '[')"},
      {"ohmlet h [ab]", "a file name pattern ('*', '?' or '[')"},
      {"~/bin/ohmlet h a", "a home folder '~'"},
      {"ohmlet h a #b", "a comment '#'"},
      {"ohmlet 'h a", "an unclosed quote"},
      {"ohmlet \"h a", "an unclosed quote"},
      {"ohmlet h a\\", "a backslash at the end"},
      {"", "an empty command"},
      {" \t\n", "an empty command"},
  };
  for (const Case& c : cases) {
    const ShellWords split = SplitShellWords(c.command);
    EXPECT_EQ(split.refusal, c.refusal) << c.command;
    // The words read before the refused character must be dropped too, or "ohmlet h a | cat" could
    // pass for the command "ohmlet h a".
    EXPECT_TRUE(split.words.empty()) << c.command;
  }
}

TEST(CommandOfTarget, TakesTheOneBacktickCommand) {
  struct Case {
    const char* value;
    // True when the value holds a backtick command, even a refused one; "2:public@router" has none
    // and is no fault.
    bool command;
    const char* text;
    const char* refusal;
  } cases[] = {
      {"`ohmlet h a b`", true, "ohmlet h a b", ""},
      {"  `ohmlet h a b`  ", true, "ohmlet h a b", ""},
      {"2:public@router", false, "", ""},
      {"`ohmlet h a b", true, "", "no closing backtick"},
      {"`ohmlet h a b` * 8", true, "", "more than one backtick command"},
      {"`a` + `b`", true, "", "more than one backtick command"},
  };
  for (const Case& c : cases) {
    const std::optional<TargetCommand> command = CommandOfTarget(c.value);
    // The assertion stops the test on a mismatch; rows that rightly have no command skip the
    // checks below, which dereference the optional.
    ASSERT_EQ(command.has_value(), c.command) << c.value;
    if (!command) continue;
    EXPECT_EQ(command->command, c.text) << c.value;
    EXPECT_EQ(command->refusal, c.refusal) << c.value;
  }
}

}  // namespace
}  // namespace ohmlet::fields
