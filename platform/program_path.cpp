// Skipping the program's own path at the start of a command line.
#include "platform/program_path.h"

namespace ohmlet::platform {
namespace {

bool IsBlankOrTab(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::u16string_view TextAfterProgramPath(std::u16string_view command_line) {
  std::size_t end = 0;
  if (!command_line.empty() && command_line[0] == u'"') {
    // Inside quotes a blank is part of the path; the closing quote ends it
    // even when a word follows without a blank between.
    const std::size_t closing = command_line.find(u'"', 1);
    end = closing == std::u16string_view::npos ? command_line.size() : closing + 1;
  } else {
    while (end < command_line.size() && !IsBlankOrTab(command_line[end])) ++end;
  }
  while (end < command_line.size() && IsBlankOrTab(command_line[end])) ++end;
  return command_line.substr(end);
}

}  // namespace ohmlet::platform
