// A Target's backtick command read as MRTG's shell would read it, in the
// simple cases only, so that the check of a configuration can see which
// program it runs and with what, without running anything.
#ifndef OHMLET_FIELDS_SHELL_WORDS_H_
#define OHMLET_FIELDS_SHELL_WORDS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ohmlet::fields {

// A shell command split into words, or why it was not.
struct ShellWords {
  std::vector<std::string> words;  // quotes and backslashes removed
  // Empty when the command was split; else the shell feature that stopped
  // the split, in words ("a pipe '|'").
  std::string refusal;
};

// Splits a command as a POSIX shell does in the simple cases: words
// separated by blanks, tabs and newlines; 'single quotes' taken literally;
// "double quotes" with a backslash before $ ` " \ or a newline; a backslash
// outside quotes taking the next character literally (a newline after it
// removed). Refuses, without a word, anything that would make the shell do
// more than run one program with those words: | & ; < > ( ) (pipes, lists,
// redirections, subshells), $ and ` (variables and substitutions, inside
// double quotes too), * ? [ (patterns), ~ or # at the start of a word, an
// unclosed quote, a backslash at the very end, and an empty command.
ShellWords SplitShellWords(std::string_view command);

// The command of an MRTG Target value: the text between its backticks.
// Nothing when the value holds no backtick (the target is read otherwise,
// such as by SNMP).
struct TargetCommand {
  std::string command;
  std::string refusal;  // set when the backticks cannot be read as one command
};
std::optional<TargetCommand> CommandOfTarget(std::string_view target_value);

}  // namespace ohmlet::fields

#endif  // OHMLET_FIELDS_SHELL_WORDS_H_
