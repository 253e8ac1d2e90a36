// What the simulator sends for a request, as data: the status line and
// headers, the body as framed on the wire and in its content coding, and how
// the options' fault bends them. The server only sends what it is given, so
// every byte of a reply can be checked here, in-process.
#ifndef OHMLET_SIM_REPLY_H_
#define OHMLET_SIM_REPLY_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/options.h"

namespace ohmlet::sim {

// How the connection ends once a reply's bytes are sent.
enum class Ending {
  kClose,  // an orderly close
  kReset,  // a reset in place of the close
  kHold,   // held open, what comes discarded, until the client leaves
};

// One reply. The server sends `head`, then `body`, then ends as `ending`
// says; if the client leaves during `head`, it closes.
struct Reply {
  // The status line and headers through their blank line; for --garbage, the
  // bytes that are not HTTP; empty when nothing is sent.
  std::string head{};
  // The body as framed on the wire, as much of it as is sent.
  std::string body{};
  Ending ending = Ending::kClose;
  // One byte every interval when above zero, else all at once.
  std::chrono::milliseconds trickle{0};
  // Why the reply could not be made; when set, nothing is sent.
  std::string failure{};
};

// The options the request with this number (from 1) is answered under:
// under --flap the odd ones are answered well and the even ones get the
// fault or the status given, or, with neither, take turns at status 503,
// --garbage, --truncate and --reset. Without --flap, the options as given.
Options ForRequest(const Options& options, std::uint64_t number);

// The reply to a request head (through its blank line) under `options`.
// `page` is what a good request for the status page gets; `port` is the one
// the simulator listens on, for the Location of a redirection. A request
// line without a method, a target and a version is a bad request; only GET
// of /Dev_status.cgi, with any query, gets the page, or the --status given;
// other paths are not found and other methods not allowed.
Reply ReplyTo(const Options& options, std::string_view request_head, std::string_view page,
              unsigned short port);

// The reason phrase the status line gives for `status`: the usual one for
// the statuses listed in reply.cpp, "Unknown" for the others.
std::string_view ReasonPhrase(int status);

}  // namespace ohmlet::sim

#endif  // OHMLET_SIM_REPLY_H_
