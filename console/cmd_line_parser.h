// The command line as the argument list.
#ifndef OHMLET_CONSOLE_CMD_LINE_PARSER_H_
#define OHMLET_CONSOLE_CMD_LINE_PARSER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ohmlet::console {

// The arguments: element 0 is their count n in decimal, elements 1 to n the
// arguments in order. Exactly n + 1 elements.
using ArgList = std::vector<std::u16string>;

// The most arguments taken when the caller names no maximum (or 0).
inline constexpr std::int32_t kDefaultMaximum = 10;

// Splits a command-line text: blanks and tabs separate, double quotes group
// and never reach an argument. At most `maximum` arguments are taken (absent
// or 0: 10); the scan stops where one more would begin.
// REQUIRES: maximum >= 0.
ArgList ParseCommandLine(std::u16string_view text, std::int32_t maximum = 0);

// The argument list of words that the shell has already split: each word is
// one argument as it stands, empty ones included, at most `maximum` of them.
// REQUIRES: maximum >= 0.
ArgList ArgListFromWords(const std::vector<std::u16string>& words, std::int32_t maximum = 0);

// The argument list of the process, from whichever form the platform gives.
ArgList ParseCommandLine(const platform::CommandLine& command_line, std::int32_t maximum = 0);

}  // namespace ohmlet::console

#endif  // OHMLET_CONSOLE_CMD_LINE_PARSER_H_
