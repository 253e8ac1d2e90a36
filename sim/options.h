// The simulator's options: what it serves, how it frames and codes the
// reply, and the one fault it commits, read from its command line.
#ifndef OHMLET_SIM_OPTIONS_H_
#define OHMLET_SIM_OPTIONS_H_

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/options.h"

namespace ohmlet::sim {

// The name the simulator gives itself in its messages.
inline constexpr std::string_view kProgram = "ohmlet-sim";

// How a reply misbehaves.
enum class Fault {
  kNone,
  kStall,              // reads the request, never answers
  kStallAfterHeaders,  // sends the status line and headers, then nothing more
  kTruncate,           // promises more body than it sends, then closes
  kReset,              // sends half the body, then resets the connection
  kGarbage,            // answers with bytes that are not HTTP
};

// How a reply's body is delimited.
enum class Framing {
  kLength,          // Content-Length
  kChunked,         // Transfer-Encoding: chunked
  kCloseDelimited,  // HTTP/1.0 without a length: the close ends the body
};

// Everything the command line sets; the defaults serve the live page well.
struct Options {
  std::string listen = "127.0.0.1";
  unsigned short port = 8780;
  // How many ports it listens on: from `port` up, or each a free one when
  // `port` is 0. Each port is one controller.
  int ports = 1;
  // Every dead_every-th port (the dead_every-th, twice that...) is a dead
  // controller: it takes the request and never answers. None when zero.
  int dead_every = 0;
  std::optional<std::string> page;  // the bytes of --page's file; the live page when none
  // The time of day the live page stands at, on each request's date; the
  // request's own time when none.
  std::optional<std::chrono::minutes> clock;
  std::string content_type = "application/json";
  std::string content_encoding;  // none when empty
  int status = 200;
  Framing framing = Framing::kLength;
  Fault fault = Fault::kNone;
  std::chrono::milliseconds trickle{0};  // none when zero
  bool flap = false;
  std::optional<std::string> log_path;

  friend bool operator==(const Options&, const Options&) = default;
};

// The options, or how the run ends at the command line.
struct CommandLine {
  Options options;
  console::ParsedArgs parsed;  // its exit_status is set when the run ends here
};

// Reads the arguments after the program's name; --page reads its file here.
// A bad number, a clock time off HH:MM from 00:00 to 23:59, a second fault, a
// page that cannot be read or a range of ports past 65535 is a usage error.
CommandLine ReadCommandLine(std::span<const std::string> args);

// The options the port with this number (from 1, in the order listed at
// start) serves under: a dead one stalls every request, flap or not; the
// others serve as the options say.
Options ForPort(const Options& options, int number);

}  // namespace ohmlet::sim

#endif  // OHMLET_SIM_OPTIONS_H_
