// Splitting a command-line text into the argument list.
#include "console/cmd_line_parser.h"

#include <algorithm>

#include "text/decimal.h"

namespace ohmlet::console {
namespace {

// Turns a command line, given as one text or as split words, into an argument list. Both ways
// first settle the maximum, where 0 becomes the default, and then take no argument beyond it. The
// text is scanned once, with one flag for being inside an argument and one for being inside
// quotes.
std::int32_t EffectiveMaximum(std::int32_t maximum) {
  return maximum == 0 ? kDefaultMaximum : maximum;
}

}  // namespace

ArgList ParseCommandLine(std::u16string_view text, std::int32_t maximum) {
  maximum = EffectiveMaximum(maximum);
  ArgList list(1);
  bool in_argument = false;
  bool in_quotes = false;
  for (const char16_t c : text) {
    if (c != u' ' && c != u'\t') {
      if (!in_argument) {
        // Only the start of an argument counts against the maximum; the
        // rest of the text, quotes and all, is then ignored.
        if (static_cast<std::int32_t>(list.size() - 1) == maximum) break;
        // An opening quote gets here too, so a bare "" gives an empty argument.
        list.emplace_back();
        in_argument = true;
      }
      if (c == u'"') {
        // A quote does not end the argument: a"b c"d gives ab cd.
        in_quotes = !in_quotes;
      } else {
        list.back().push_back(c);
      }
    } else if (in_quotes) {
      // Quotes open only inside an argument and a quoted blank does not end it, so back() is never
      // element 0.
      list.back().push_back(c);
    } else {
      in_argument = false;
    }
  }
  list[0] = text::DecimalText(static_cast<std::int64_t>(list.size() - 1));
  return list;
}

ArgList ArgListFromWords(const std::vector<std::u16string>& words, std::int32_t maximum) {
  const std::size_t taken =
      std::min(words.size(), static_cast<std::size_t>(EffectiveMaximum(maximum)));
  ArgList list;
  list.reserve(taken + 1);
  list.push_back(text::DecimalText(static_cast<std::int64_t>(taken)));
  list.insert(list.end(), words.begin(), words.begin() + static_cast<std::ptrdiff_t>(taken));
  return list;
}

ArgList ParseCommandLine(const platform::CommandLine& command_line, std::int32_t maximum) {
  return command_line.already_split ? ArgListFromWords(command_line.words, maximum)
                                    : ParseCommandLine(command_line.text, maximum);
}

}  // namespace ohmlet::console
