// Shell words, the simple cases of a POSIX shell.
#include "fields/shell_words.h"

namespace ohmlet::fields {
namespace {

// The shell's operators and the characters that would make it expand a word,
// outside quotes, each with what it is in words.
std::string_view ShellFeature(char c) {
  switch (c) {
    case '|':
      return "a pipe '|'";
    case '&':
      return "'&' (a command in the background or a list)";
    case ';':
      return "';' (a list of commands)";
    case '<':
    case '>':
      return "a redirection ('<' or '>')";
    case '(':
    case ')':
      return "a subshell or a function ('(' or ')')";
    case '$':
      return "a variable or a command substitution ('$')";
    case '`':
      return "a command substitution ('`')";
    case '*':
    case '?':
    case '[':
      return "a file name pattern ('*', '?' or '[')";
    default:
      // An empty view marks a character with no special meaning here; SplitShellWords tests for it
      // with empty().
      return {};
  }
}

bool IsWordBreak(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

// Walks the command once, building the current word in `word`. `in_word` is kept apart from it
// because a quoted empty argument, '', is a word although it adds no characters.
ShellWords SplitShellWords(std::string_view command) {
  ShellWords split;
  std::string word;
  bool in_word = false;
  // Words already split are dropped, so a refusal never comes with half a command.
  const auto refuse = [&split](std::string_view why) {
    split.words.clear();
    split.refusal = why;
    return split;
  };
  for (std::size_t at = 0; at < command.size(); ++at) {
    const char c = command[at];
    if (IsWordBreak(c)) {
      if (in_word) split.words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    // These two are special only where a word starts: a#b and a~b stay plain words.
    if (!in_word && (c == '~' || c == '#')) {
      return refuse(c == '~' ? "a home folder '~'" : "a comment '#'");
    }
    if (const std::string_view feature = ShellFeature(c); !feature.empty()) return refuse(feature);
    // Set before the quotes are read, so that '' alone still yields an empty word.
    in_word = true;
    if (c == '\\') {
      if (++at == command.size()) return refuse("a backslash at the end");
      if (command[at] != '\n') word += command[at];
      // A backslash-newline joins the lines and makes no word by itself.
      if (command[at] == '\n' && word.empty()) in_word = false;
    } else if (c == '\'') {
      const std::size_t close = command.find('\'', at + 1);
      if (close == std::string_view::npos) return refuse("an unclosed quote");
      word += command.substr(at + 1, close - at - 1);
      // Leaves `at` on the closing quote; the loop's own step moves past it, and text right after
      // it joins the same word: 'a b'c gives "a bc".
      at = close;
    } else if (c == '"') {
      for (++at;; ++at) {
        if (at == command.size()) return refuse("an unclosed quote");
        const char inner = command[at];
        if (inner == '"') break;
        // Double quotes do not stop these two from expanding, unlike the other operators and
        // patterns, which are plain text here.
        if (inner == '$' || inner == '`') return refuse(ShellFeature(inner));
        // Inside double quotes a backslash escapes only these characters; before any other it
        // stays, so "a\b" keeps all three characters.
        if (inner == '\\' && at + 1 < command.size() &&
            std::string_view("$`\"\\\n").find(command[at + 1]) != std::string_view::npos) {
          if (command[++at] != '\n') word += command[at];
          continue;
        }
        word += inner;
      }
    } else {
      word += c;
    }
  }
  if (in_word) split.words.push_back(std::move(word));
  // Reached by a command that is empty or only blanks.
  if (split.words.empty()) return refuse("an empty command");
  return split;
}

std::optional<TargetCommand> CommandOfTarget(std::string_view target_value) {
  const std::size_t open = target_value.find('`');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = target_value.find('`', open + 1);
  if (close == std::string_view::npos) return TargetCommand{{}, "no closing backtick"};
  const auto blank = [](std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
  };
  // Only spaces and tabs may surround the pair: in `a` + `b` the rest after the first pair is not
  // blank, so the value is refused.
  if (!blank(target_value.substr(0, open)) || !blank(target_value.substr(close + 1))) {
    return TargetCommand{{}, "more than one backtick command"};
  }
  // For `ohmlet h` the backticks are at 0 and 9, so 8 characters are taken from 1.
  return TargetCommand{std::string(target_value.substr(open + 1, close - open - 1)), {}};
}

}  // namespace ohmlet::fields
