// The simulator's server: it listens where the options say and answers each
// connection with the reply that sim/reply.h makes for it.
#ifndef OHMLET_SIM_SERVER_H_
#define OHMLET_SIM_SERVER_H_

#include "sim/options.h"

namespace ohmlet::sim {

// Listens on the options' address and ports, writes each port it listens on
// to standard output, one a line in the order ForPort numbers them, then
// serves for ever, one connection at a time on each port. Returns only when
// it cannot go on: 2, after writing the usage error line that says why to
// standard error.
int Serve(const Options& options);

}  // namespace ohmlet::sim

#endif  // OHMLET_SIM_SERVER_H_
