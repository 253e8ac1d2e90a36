// Standard output and standard error: a thin layer over the platform's writers.
#include "console/std_in_out.h"

#include "platform/platform.h"

namespace ohmlet::console {

void WriteStdOut(std::u16string_view text) {
  if (!text.empty()) platform::WriteStdOut(text);
}

void WriteStdErr(std::u16string_view text) {
  if (!text.empty()) platform::WriteStdErr(text);
}

}  // namespace ohmlet::console
