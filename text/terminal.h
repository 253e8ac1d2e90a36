// Text from outside (a page, a configuration file) made safe to show on a
// person's terminal.
#ifndef OHMLET_TEXT_TERMINAL_H_
#define OHMLET_TEXT_TERMINAL_H_

#include <string>
#include <string_view>

namespace ohmlet::text {

// The text with everything that could act on a terminal written as an escape:
// C0 controls other than tab (CR and LF included: a line end of the text is
// not one of its reader's), DEL and C1 controls as \xHH; the bidirectional
// controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and lone
// surrogates as \uHHHH. Everything else as it is, a tab too, which only
// moves the cursor on.
std::u16string EscapeForTerminal(std::u16string_view text);

}  // namespace ohmlet::text

#endif  // OHMLET_TEXT_TERMINAL_H_
