// ohmlet-exporter's command line: --listen, --allow, --web.host and
// --max-scrapes, read by the companion programs' conventions
// (console/options.h), with --help and --version; and the warning at start
// for a listener that any client on the network may use.
#ifndef OHMLET_EXPORTER_OPTIONS_H_
#define OHMLET_EXPORTER_OPTIONS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/options.h"
#include "exporter/allow_list.h"

namespace ohmlet::exporter {

// The program's name, as the command line's messages and the answers'
// Server header give it.
inline constexpr std::string_view kProgram = "ohmlet-exporter";

// How the exporter runs.
struct Options {
  // Where it listens: an IP address (ParseIpAddress; without brackets) and a
  // port, 0 for any free one.
  std::string listen_address = "127.0.0.1";
  unsigned short listen_port = 9737;
  // The targets a scrape may fetch; empty for all.
  std::vector<AllowEntry> allow;
  // The names a request's Host may give besides loopback addresses and
  // localhost (exporter/host_check.h), in lower case.
  std::vector<std::string> web_hosts;
  // How many scrapes may run at once, from 1 to 100000.
  int max_scrapes = 64;
};

// The options, or how the run ends at the command line.
struct CommandLine {
  Options options;
  // parsed.exit_status is set when the run ends here: after --help or
  // --version (0), or a usage error (2), with what to write in out and err.
  console::ParsedArgs parsed;
};

// Reads the arguments after the program's name. --listen takes ADDR:PORT,
// the address in brackets when it is IPv6; --allow takes what
// ParseAllowEntry takes and may come again; --web.host what ParseWebHost
// takes, and may come again; --max-scrapes a number from 1 to 100000.
// Anything else, or an operand, is a usage error.
CommandLine ReadCommandLine(std::span<const std::string> args);

// The line for standard error at start when the exporter listens on an
// address that is not a loopback one (0.0.0.0 and :: included) with no
// --allow list and no authentication, so that anyone who reaches the port
// may make it fetch any host and port; empty otherwise. Ends in LF.
// REQUIRES: options as ReadCommandLine gives them.
std::string ExposureWarning(const Options& options, bool authenticated);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_OPTIONS_H_
