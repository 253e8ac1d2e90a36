// The programs' ways of producing output: standard output for what a
// program answers, standard error for what a companion tool tells a person.
#ifndef OHMLET_CONSOLE_STD_IN_OUT_H_
#define OHMLET_CONSOLE_STD_IN_OUT_H_

#include <string_view>

namespace ohmlet::console {

// Writes the text to standard output, converted to the console's narrow
// encoding, adding nothing. Each call's bytes are out before it returns; a
// standard output that is closed or refuses the write is not reported.
void WriteStdOut(std::u16string_view text);

// The same for standard error. ohmlet itself never writes there; the
// companion tools tell a person what went wrong.
void WriteStdErr(std::u16string_view text);

}  // namespace ohmlet::console

#endif  // OHMLET_CONSOLE_STD_IN_OUT_H_
