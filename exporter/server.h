// The exporter's HTTP server: the router, the connections and the accept
// loop. Beast and Asio stay inside server.cpp.
#ifndef OHMLET_EXPORTER_SERVER_H_
#define OHMLET_EXPORTER_SERVER_H_

#include "exporter/options.h"

namespace ohmlet::exporter {

// Listens where the options say, writes the address it took to standard
// output on one line, and serves until the process ends. Gives 1, after a
// line on standard error, when it cannot listen.
// REQUIRES: options as ReadCommandLine gives them.
int Serve(const Options& options);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_SERVER_H_
