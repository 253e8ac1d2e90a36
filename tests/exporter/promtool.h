// Debian's promtool as the judge of an exposition text, for the in-process
// tests: what a real Prometheus parser makes of what the writer wrote.
#ifndef OHMLET_TESTS_EXPORTER_PROMTOOL_H_
#define OHMLET_TESTS_EXPORTER_PROMTOOL_H_

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_file.h"

#ifndef OHMLET_PROMTOOL
#error "OHMLET_PROMTOOL must name promtool's path"
#endif

namespace ohmlet::testing {

// promtool's verdict on an exposition text: exit status 0 when it reads it
// and finds nothing to flag, 3 when it reads it but its style checks flag a
// name, 1 when the text does not parse.
inline ChildResult PromtoolCheck(const std::string& exposition) {
  const TempFile text("exposition", exposition);
  return RunChild(
      {"/bin/sh", "-c", std::string(OHMLET_PROMTOOL) + " check metrics <" + text.path()});
}

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_EXPORTER_PROMTOOL_H_
