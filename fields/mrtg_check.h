// Checking the targets of an MRTG configuration that run ohmlet: for each,
// the poll ohmlet would make with its arguments, made in this process, and
// what MRTG would make of the program path, the readings and the target's
// keywords. No command of the configuration is ever run.
#ifndef OHMLET_FIELDS_MRTG_CHECK_H_
#define OHMLET_FIELDS_MRTG_CHECK_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fields/mrtg_cfg.h"
#include "poll/lookup.h"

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

// The text with everything that could act on a terminal written as an escape:
// C0 controls (tab included), DEL and C1 controls as \xHH; the bidirectional
// marks and overrides (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069)
// and lone surrogates as \uHHHH. Everything else as it is.
std::u16string EscapeForTerminal(std::u16string_view text);

// What the check needs from outside: the decimal separator ohmlet would
// write with in this environment, and an environment variable's value
// (PATH, the locale's variables, OHMLET_DECIMAL_POINT).
struct CheckEnvironment {
  poll::LazySeparator decimal_separator = u".";
  std::function<std::optional<std::string>(const std::string& name)> variable;
};

// The check of a whole configuration.
struct MrtgCheck {
  std::u16string text;  // for a terminal, escaped; lines end in LF
  bool sound = false;   // every ohmlet target sound and the configuration read cleanly
};

// Checks every target of the configuration. For a Target whose backtick
// command splits (SplitShellWords) and whose program, after any leading
// NAME=VALUE words (also after an `env` program), is named `ohmlet` or
// `ohmlet.exe`: the program path (missing, not executable, relative, or not
// in PATH), the argument count, then the poll that ohmlet would make with
// those arguments (poll::FetchStatusReply and poll::LookUpField, explained
// by ExplainPoll): a failure and its cause, a value that is the default 0 or
// UNKNOWN with the explanation's notes and suggestions, a value with a
// decimal comma, a value above MaxBytes (MaxBytes1, MaxBytes2 for one
// value), no MaxBytes at all, and no "gauge" among its Options. A command
// that does not split is "not checked", and counts against soundness only
// when its text names ohmlet; any other target is listed as skipped.
MrtgCheck CheckMrtgConfig(const MrtgConfig& config, const CheckEnvironment& environment);

}  // namespace ohmlet::fields

#endif  // OHMLET_FIELDS_MRTG_CHECK_H_
