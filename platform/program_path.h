// The Windows rule for where a process's own path ends in its command line.
// Pure text handling, so that every platform builds and tests it.
#ifndef OHMLET_PLATFORM_PROGRAM_PATH_H_
#define OHMLET_PLATFORM_PROGRAM_PATH_H_

#include <string_view>

namespace ohmlet::platform {

// The part of a Windows command line that follows the program's own path.
// A path that begins with a double quote runs to the closing quote (to the
// end of the text when there is none); any other path runs to the first blank
// or tab. The blanks and tabs after the path are not part of the result; what
// follows them, quotes included, is returned as it stands.
std::u16string_view TextAfterProgramPath(std::u16string_view command_line);

}  // namespace ohmlet::platform

#endif  // OHMLET_PLATFORM_PROGRAM_PATH_H_
