// The exporter's HTTP server: the router, the connections and the accept
// loop. Beast and Asio stay inside server.cpp.
#ifndef OHMLET_EXPORTER_SERVER_H_
#define OHMLET_EXPORTER_SERVER_H_

#include <memory>

#include "exporter/options.h"
#include "exporter/web_security.h"

namespace ohmlet::exporter {

// Listens where the options say, writes the address it took to standard
// output on one line, and serves until the process ends, with TLS and basic
// authentication as `web_security` says (the load of the file of
// --web.config.file, read again on SIGHUP; null without one). Gives 1, after
// a line on standard error, when it cannot listen.
// REQUIRES: options as ReadCommandLine gives them.
int Serve(const Options& options, std::shared_ptr<const WebSecurity> web_security);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_SERVER_H_
