// ohmlet's version line and usage help: what a run with fewer than two
// arguments writes.
#ifndef OHMLET_DRIVER_USAGE_H_
#define OHMLET_DRIVER_USAGE_H_

#include <string>
#include <vector>

namespace ohmlet::driver {

// The version line and the usage help as five texts, each meant for one
// write, in order. Lines end in CR LF.
std::vector<std::u16string> UsageTexts();

}  // namespace ohmlet::driver

#endif  // OHMLET_DRIVER_USAGE_H_
