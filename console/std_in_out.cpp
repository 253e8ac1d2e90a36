// Standard output: a thin layer over the platform's writer.
#include "console/std_in_out.h"

#include "platform/platform.h"

namespace ohmlet::modSTD_in_out {

void WriteStdOut(std::u16string_view text) {
  if (!text.empty()) platform::WriteStdOut(text);
}

}  // namespace ohmlet::modSTD_in_out
