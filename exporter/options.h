// ohmlet-exporter's command line: --listen, --allow, --web.host,
// --max-scrapes, --max-memory, --max-page-bytes, --max-samples and
// --web.config.file, read by the companion programs' conventions
// (console/options.h), with --help and --version; and the warning at start
// for a listener that any client on the network may use.
#ifndef OHMLET_EXPORTER_OPTIONS_H_
#define OHMLET_EXPORTER_OPTIONS_H_

#include <cstddef>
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

// The defaults of --max-memory, --max-page-bytes and --max-samples. A status
// page is a few KiB with a few hundred numeric fields: 1 MiB and 20,000
// samples leave room for the largest sites many times over, and 128 MiB
// holds a hundred such scrapes at once on a board with 1 GiB.
inline constexpr std::size_t kDefaultMaxMemory = std::size_t{128} << 20;
inline constexpr std::size_t kDefaultMaxPageBytes = std::size_t{1} << 20;
inline constexpr std::size_t kDefaultMaxSamples = 20000;

// What reading a page holds per byte of the page at most, while it is read:
// its 16-bit text and the reader's tree (the body goes once the text is made;
// the peak memory bench shows every shape of page within 8 bytes a byte); and
// what one sample of its families holds at most (its labels, its value and,
// when its name is its own, its family and the family's index entry).
inline constexpr std::size_t kReadingBytesPerPageByte = 8;
inline constexpr std::size_t kSampleBytes = 768;

// What the memory budget is charged for reading a page of `page_bytes` into
// at most `max_samples` samples, before it is read: kReadingBytesPerPageByte
// for each byte, and kSampleBytes for each sample the page could give (one
// in every 4 bytes at most, as in "a:1 ").
std::size_t ReadingBytes(std::size_t page_bytes, std::size_t max_samples);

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
  // How many scrapes may run at once, from 1 to 100000; 0 to derive it from
  // the descriptor limit at start (see DeriveLimits).
  int max_scrapes = 0;
  // The memory budget every scrape's page, tree, families and answer share.
  std::size_t max_memory = kDefaultMaxMemory;
  // The longest status body a scrape reads, as it comes and as decoded.
  std::size_t max_page_bytes = kDefaultMaxPageBytes;
  // The most samples one scrape's answer holds.
  std::size_t max_samples = kDefaultMaxSamples;
  // The web configuration file (web_config.h) that turns on TLS and basic
  // authentication; empty for neither. Read when the server starts.
  std::string web_config_file;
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
// takes, and may come again; --max-scrapes a number from 1 to 100000;
// --max-memory (1 MiB to 1 TiB) and --max-page-bytes (1 KiB to 64 MiB) a
// number of bytes, optionally followed by K, M or G (times 1024, 1024² or
// 1024³); --max-samples a number from 1 to 10000000; --web.config.file a
// path, which is not read here. A memory budget that cannot hold the reading
// of one page of --max-page-bytes (ReadingBytes) is a usage error too, as is
// anything else, or an operand.
CommandLine ReadCommandLine(std::span<const std::string> args);

// The line for standard error at start when the exporter listens on an
// address that is not a loopback one (0.0.0.0 and :: included) with no
// --allow list and no authentication, so that anyone who reaches the port
// may make it fetch any host and port; empty otherwise. Ends in LF.
// REQUIRES: options as ReadCommandLine gives them.
std::string ExposureWarning(const Options& options, bool authenticated);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_OPTIONS_H_
