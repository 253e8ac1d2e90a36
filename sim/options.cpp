// The simulator's command line: its usage text and one small taker per
// option, read by the companion programs' shared parser.
#include "sim/options.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <type_traits>

namespace ohmlet::sim {
namespace {

// Written by hand beside the option table in ReadCommandLine: an option, range or default changed
// there must be changed here too.
constexpr std::string_view kUsage =
    R"(Usage: ohmlet-sim [options]

Serves a controller's status page, GET /Dev_status.cgi?Port=0, over HTTP for
ohmlet to fetch. Without options: a live page of a solar-power system on
127.0.0.1:8780, its readings following the time of day (UTC). At start it
writes the port it listens on to standard output, on one line. Each port
serves one connection at a time.

Options:
  --port N              listen on port N (0: any free port)
  --listen ADDR         listen on address ADDR instead of 127.0.0.1
  --ports N             listen on N ports, one controller each (1 to 30000):
                        from the --port given up, or N free ports with
                        --port 0; the ports are written one a line
  --dead-every K        make every K-th of those ports a dead controller: it
                        takes the request and never answers
  --clock HH:MM         serve the live page as it stands at HH:MM (UTC, 00:00
                        to 23:59) today: 12:00 for daylight readings
  --page FILE           serve the bytes of FILE as the page
  --content-type TEXT   the Content-Type of the page (default application/json)
  --content-encoding NAME  send the body with Content-Encoding NAME: gzip and
                        deflate are compressed so, any other name is sent with
                        the body as it stands
  --status N            answer with status N (the body is a short text)
  --chunked             send the body in chunks
  --close-delimited     answer as HTTP/1.0 without a length; the end of the
                        connection ends the body
  --log-requests FILE   append each request's head, exactly as received, to FILE

Faults (at most one; --trickle goes with any of them):
  --stall               read the request, never answer
  --stall-after-headers send the status line and headers, then nothing more
  --trickle MS          send the reply one byte every MS milliseconds
  --truncate            promise more body than is sent, then close
  --reset               send half the body, then reset the connection
  --garbage             answer with bytes that are not HTTP
  --flap                alternate: answer the 1st, 3rd, 5th... connection
                        well and give the others the fault (or --status N);
                        with neither, those take turns at status 503,
                        --garbage, --truncate and --reset
  --help                show this text
  --version             show the version
)";

// A whole number from `low` to `high`, or nothing.
std::optional<long> Number(std::string_view text, long low, long high) {
  // strtol needs a terminated string, which a string_view does not promise.
  const std::string digits(text);
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, 10);
  // An empty text would otherwise read as 0, and `*end` catches leftovers as in "80x". A number
  // too long for a long comes back as the largest or smallest long, which lies outside the ranges
  // asked for here.
  if (digits.empty() || *end != '\0' || value < low || value > high) return std::nullopt;
  return value;
}

// A time of day written HH:MM, two digits each, from 00:00 to 23:59, or
// nothing.
std::optional<std::chrono::minutes> TimeOfDay(std::string_view text) {
  // With the length settled first, the fixed positions below are in range. "9:30" is refused for
  // having four characters.
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  for (const char digit : {text[0], text[1], text[3], text[4]}) {
    if (digit < '0' || digit > '9') return std::nullopt;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  // "13:05" gives 13 hours and 5 minutes, so 785 minutes after midnight.
  return std::chrono::hours(hours) + std::chrono::minutes(minutes);
}

// Binary mode keeps the bytes as they are on disk. An empty file gives an empty string, which
// differs from the nothing given for a file that cannot be opened.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Each port is a listening socket, so a descriptor of its own: more than a
// process is usually let open are no use.
constexpr long kMostPorts = 30000;

}  // namespace

// Builds a table of takers, lets ParseArgs run them over the arguments, then does the work that
// needs all options read. A taker stores its value and returns an empty string, or returns the
// message to show.
CommandLine ReadCommandLine(std::span<const std::string> args) {
  CommandLine line;
  Options& options = line.options;
  // Makes a taker for any numeric field. It holds a reference to its target, so the target must
  // live until ParseArgs is done; the range is checked before the cast, so the bounds given must
  // fit the target's type.
  const auto number = [](auto& into, long low, long high, std::string_view what) {
    return [&into, low, high, what](std::string_view text) -> std::string {
      const std::optional<long> value = Number(text, low, high);
      if (!value) return "bad " + std::string(what) + ": " + std::string(text);
      into = static_cast<std::remove_reference_t<decltype(into)>>(*value);
      return {};
    };
  };
  const auto text = [](std::string& into) {
    return [&into](std::string_view value) -> std::string {
      into = value;
      return {};
    };
  };
  const auto fault = [&options](Fault fault) {
    return [&options, fault](std::string_view) -> std::string {
      // Any second fault is refused, the same one given twice included. --trickle has a taker of
      // its own and so combines with a fault.
      if (options.fault != Fault::kNone) return "give at most one fault";
      options.fault = fault;
      return {};
    };
  };
  const auto framing = [&options](Framing framing) {
    return [&options, framing](std::string_view) -> std::string {
      // No check for an earlier choice: of --chunked and --close-delimited, the later one stands.
      options.framing = framing;
      return {};
    };
  };
  // These two hold plain values while parsing and are moved into the options afterwards. The
  // interval's range starts at 1, so 0 means that --trickle was not given.
  long trickle_ms = 0;
  std::string log_path;
  const console::Option known[] = {
      {"--port", true, number(options.port, 0, 65535, "port")},
      {"--listen", true, text(options.listen)},
      {"--ports", true, number(options.ports, 1, kMostPorts, "number of ports")},
      {"--dead-every", true, number(options.dead_every, 1, kMostPorts, "dead port interval")},
      {"--clock", true,
       [&options](std::string_view value) -> std::string {
         // A bad time leaves the clock unset, and that is what the next line tests to choose the
         // message.
         options.clock = TimeOfDay(value);
         return options.clock ? std::string()
                              : "bad clock (HH:MM, 00:00 to 23:59): " + std::string(value);
       }},
      {"--page", true,
       [&options](std::string_view path) -> std::string {
         // The file is read whole while the command line is parsed, so an unreadable one is
         // reported there and not when a client asks for the page.
         options.page = ReadFile(std::string(path));
         return options.page ? std::string() : "cannot read " + std::string(path);
       }},
      {"--content-type", true, text(options.content_type)},
      {"--content-encoding", true, text(options.content_encoding)},
      {"--status", true, number(options.status, 100, 999, "status")},
      {"--chunked", false, framing(Framing::kChunked)},
      {"--close-delimited", false, framing(Framing::kCloseDelimited)},
      {"--log-requests", true, text(log_path)},
      {"--stall", false, fault(Fault::kStall)},
      {"--stall-after-headers", false, fault(Fault::kStallAfterHeaders)},
      {"--trickle", true, number(trickle_ms, 1, 600000, "trickle interval")},
      {"--truncate", false, fault(Fault::kTruncate)},
      {"--reset", false, fault(Fault::kReset)},
      {"--garbage", false, fault(Fault::kGarbage)},
      {"--flap", false,
       [&options](std::string_view) -> std::string {
         options.flap = true;
         return {};
       }},
  };
  line.parsed = console::ParseArgs({.name = kProgram, .usage = kUsage}, known, args);
  // This needs both numbers, and the options may come in either order, so it waits until parsing
  // is over. An exit status already set is left alone. From port 65530, 6 ports end at 65535 and
  // pass, while 7 do not; port 0 has no range to check.
  if (!line.parsed.exit_status && options.port != 0 && options.port + options.ports - 1 > 65535) {
    line.parsed.exit_status = 2;
    line.parsed.err = console::UsageErrorLine(
        kProgram, "--ports " + std::to_string(options.ports) + " from port " +
                      std::to_string(options.port) + " goes past 65535");
  }
  options.trickle = std::chrono::milliseconds(trickle_ms);
  // Without --log-requests, or with an empty name, the option keeps its initial value.
  if (!log_path.empty()) options.log_path = log_path;
  return line;
}

Options ForPort(const Options& options, int number) {
  // Zero is tested first, as it means no dead ports and must not reach the remainder. With 3, the
  // numbers 3 and 6 are dead and 4 is served as the options say.
  if (options.dead_every == 0 || number % options.dead_every != 0) return options;
  Options dead = options;
  // Replaces whatever fault was chosen for the other ports; the rest of the copy keeps its
  // settings.
  dead.fault = Fault::kStall;
  // With --flap left on, this port would answer every other connection well and so not be dead.
  dead.flap = false;
  return dead;
}

}  // namespace ohmlet::sim
