// modSTD_in_out: the program's one way of producing output.
#ifndef OHMLET_CONSOLE_STD_IN_OUT_H_
#define OHMLET_CONSOLE_STD_IN_OUT_H_

#include <string_view>

namespace ohmlet::modSTD_in_out {

// Writes the text to standard output, converted to the console's narrow
// encoding, adding nothing. Each call's bytes are out before it returns; a
// standard output that is closed or refuses the write is not reported.
void WriteStdOut(std::u16string_view text);

}  // namespace ohmlet::modSTD_in_out

#endif  // OHMLET_CONSOLE_STD_IN_OUT_H_
