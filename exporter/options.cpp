// The exporter's options and its usage text. Every value is checked here,
// before the exporter listens, so that a mistake ends the run as a usage
// error and never as a failure of the running server.
#include "exporter/options.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exporter/host_check.h"

namespace ohmlet::exporter {
namespace {

constexpr std::string_view kDefaultListen = "127.0.0.1:9737";

// A number of bytes: digits, then optionally K, M or G for 1024, 1024² or
// 1024³ times as many; nothing outside [low, high].
std::optional<std::size_t> ByteCount(std::string_view text, std::size_t low, std::size_t high) {
  int shift = 0;
  if (!text.empty()) {
    const std::string_view units = "KMG";
    // The position in "KMG" gives the power of 1024: K is 0 and shifts by 10, M is 1 and shifts by
    // 20, G is 2 and shifts by 30. For "64M" this leaves "64" and a shift of 20.
    const std::size_t unit = units.find(text.back());
    if (unit != std::string_view::npos) {
      shift = 10 * static_cast<int>(unit + 1);
      text.remove_suffix(1);
    }
  }
  // A lone unit such as "K" is empty by now and ends here, as does text with a leading minus, so
  // neither reaches WholeNumber.
  if (text.empty() || text.front() == '-') return std::nullopt;
  // The upper bound is scaled down instead of the number up, so that shifting back can neither
  // overflow nor pass `high`. With a limit of 64 MiB, "65M" is held against 67108864 >> 20 = 64
  // and refused.
  const std::optional<long> number = WholeNumber(text, 0, static_cast<long>(high >> shift));
  // The lower bound can only be judged in bytes, after the shift: for a minimum of 1 MiB, "512K"
  // is 524288 and refused, while "1024K" just passes.
  if (!number || (static_cast<std::size_t>(*number) << shift) < low) return std::nullopt;
  return static_cast<std::size_t>(*number) << shift;
}

constexpr std::size_t kMebibyte = std::size_t{1} << 20;

// The most --max-memory takes: 1024G, or 2047M on a system of 32-bit sizes,
// whose address space holds no more.
constexpr bool kWideSizes = sizeof(std::size_t) >= 8;
// The shift by 40 is done in 64 bits because this branch is compiled on 32-bit systems too, where
// a size_t cannot be shifted that far. 2047M is 2146435072, which still fits the 32-bit long that
// ByteCount casts to; 2048M would be one too many.
constexpr std::size_t kMaxMemoryBound =
    kWideSizes ? static_cast<std::size_t>(std::uint64_t{1} << 40) : std::size_t{2047} << 20;
// Written by hand for the error message, so it has to change together with kMaxMemoryBound.
constexpr std::string_view kMaxMemoryText = kWideSizes ? "1024G" : "2047M";

// Bytes as the options take them: in MiB when whole, else as a number.
std::string InBytes(std::size_t bytes) {
  // 134217728 becomes "128M", while 1572864, one and a half MiB, stays "1572864" because dividing
  // would lose the half.
  if (bytes % kMebibyte == 0) return std::to_string(bytes / kMebibyte) + "M";
  return std::to_string(bytes);
}

// The defaults and limits in this text are typed out, not taken from the constants, so a change to
// kDefaultListen, to the kDefault values in the header or to a range below must be made here as
// well.
constexpr std::string_view kUsage =
    R"(Usage: ohmlet-exporter [options]

Serves Prometheus: GET /metrics?target=HOST[:PORT] fetches that controller's
status page, reads it as ohmlet does, and answers with every numeric field of
every port (and of "devstatus") in the text exposition format, with ohmlet_up,
ohmlet_scrape_duration_seconds, ohmlet_http_status_code and
ohmlet_page_problems. GET /metrics alone gives the exporter's own counters.
At start it writes the address it listens on to standard output, on one line.

Options:
  --listen ADDR:PORT  listen there (default 127.0.0.1:9737; [ADDR] for IPv6;
                      port 0 takes any free port)
  --allow HOST|CIDR[:PORT[-PORT]]
                      fetch only targets whose host is this name (letter case
                      ignored) or an address in this range, such as
                      192.168.1.0/24 or fd00::/8, and whose port is this one
                      or in this range (80 when a target names none; every
                      port when the entry names none); an IPv6 address or
                      range with a port in brackets, [fd00::/8]:80. Repeat it
                      to allow more. A host name is never resolved to match a
                      range; ::ffff:a.b.c.d is matched as a.b.c.d. Without it
                      every target is fetched; others are answered 403
  --web.host NAME     serve requests whose Host header is NAME too, besides
                      loopback addresses and localhost; repeat it for more.
                      On a loopback listener no other Host is served; on
                      another one, once a name is given, IP addresses and the
                      names given only. Others are answered 421
  --max-scrapes N     at most N scrapes at once; more are answered 503
                      (default: a quarter of the descriptors the process
                      may open, at most 1024)
  --max-memory BYTES  the memory that every scrape's page, tree and answer
                      share (default 128M); a scrape that finds too little
                      waits a moment, then is answered 503
  --max-page-bytes BYTES
                      the longest status page a scrape reads (default 1M;
                      at most 64M); BYTES may end in K, M or G
  --max-samples N     the most samples of one scrape (default 20000); a page
                      with more is answered with ohmlet_up 0
  --web.config.file FILE
                      TLS and basic authentication as FILE says, in the web
                      configuration format of Prometheus's own exporters
                      (tls_server_config, basic_auth_users); read again on
                      SIGHUP
  --help              show this text
  --version           show the version
)";

}  // namespace

std::size_t ReadingBytes(std::size_t page_bytes, std::size_t max_samples) {
  // The 1 added makes up for the division rounding down. With the defaults, 1048576 * 8 is 8388608
  // and min(20000, 262145) * 768 is 15360000, together 23748608 bytes. For a page of 1024 bytes
  // the page is the tighter limit: 257 samples, not 20000.
  return page_bytes * kReadingBytesPerPageByte +
         std::min(max_samples, page_bytes / 4 + 1) * kSampleBytes;
}

CommandLine ReadCommandLine(std::span<const std::string> args) {
  CommandLine line;
  Options& options = line.options;
  // Kept whole until parsing is over, so that the default and a given value go through the same
  // split and check below; the --listen handler therefore accepts any text.
  std::string listen(kDefaultListen);
  const console::Option known[] = {
      {"--listen", true,
       [&listen](std::string_view text) -> std::string {
         listen = text;
         return {};
       }},
      {"--allow", true,
       [&options](std::string_view text) -> std::string {
         // A malformed entry has to end the run and not be skipped, because an allow list left
         // empty lets every target through.
         std::optional<AllowEntry> entry = ParseAllowEntry(text);
         if (!entry) {
           return "not a host name, address or address range with an optional port or port "
                  "range: " +
                  std::string(text);
         }
         options.allow.push_back(std::move(*entry));
         return {};
       }},
      {"--web.host", true,
       [&options](std::string_view text) -> std::string {
         std::optional<std::string> name = ParseWebHost(text);
         if (!name) return "not a host name: " + std::string(text);
         // What ParseWebHost returned is stored, not the text as typed, since web_hosts is to hold
         // lower case.
         options.web_hosts.push_back(std::move(*name));
         return {};
       }},
      {"--max-scrapes", true,
       [&options](std::string_view text) -> std::string {
         // 0 is refused here because in max_scrapes it means that the number is derived from the
         // descriptor limit.
         const std::optional<long> number = WholeNumber(text, 1, 100000);
         if (!number) return "not a number from 1 to 100000: " + std::string(text);
         options.max_scrapes = static_cast<int>(*number);
         return {};
       }},
      {"--max-memory", true,
       [&options](std::string_view text) -> std::string {
         // Only the range is checked at this point. Whether the budget holds a page depends on two
         // other options, which may come later on the command line.
         const std::optional<std::size_t> bytes = ByteCount(text, kMebibyte, kMaxMemoryBound);
         if (!bytes) {
           return "not a size from 1M to " + std::string(kMaxMemoryText) + ": " + std::string(text);
         }
         options.max_memory = *bytes;
         return {};
       }},
      {"--max-page-bytes", true,
       [&options](std::string_view text) -> std::string {
         const std::optional<std::size_t> bytes = ByteCount(text, 1024, std::size_t{64} << 20);
         if (!bytes) return "not a size from 1K to 64M: " + std::string(text);
         options.max_page_bytes = *bytes;
         return {};
       }},
      {"--max-samples", true,
       [&options](std::string_view text) -> std::string {
         const std::optional<long> number = WholeNumber(text, 1, 10000000);
         if (!number) return "not a number from 1 to 10000000: " + std::string(text);
         options.max_samples = static_cast<std::size_t>(*number);
         return {};
       }},
      {"--web.config.file", true,
       [&options](std::string_view text) -> std::string {
         // An empty web_config_file stands for no TLS and no authentication, so accepting an empty
         // argument would silently run without both.
         if (text.empty()) return "not a file name: ''";
         options.web_config_file = text;
         return {};
       }},
  };
  line.parsed = console::ParseArgs({.name = kProgram, .usage = kUsage}, known, args);
  // The presence of a status is tested, not its value: --help ends with status 0 and must still
  // return before the checks below can turn it into an error.
  if (line.parsed.exit_status) return line;
  const std::size_t reading = ReadingBytes(options.max_page_bytes, options.max_samples);
  if (options.max_memory < reading) {
    line.parsed.exit_status = 2;
    // The size needed is rounded up to whole MiB, so the value named would pass when given. With
    // --max-memory 16M and the other defaults, 23748608 bytes are needed, which is 22.6 MiB, and
    // the message asks for 23M.
    line.parsed.err = console::UsageErrorLine(
        kProgram, "--max-memory " + InBytes(options.max_memory) +
                      " cannot hold the reading of one page of --max-page-bytes " +
                      InBytes(options.max_page_bytes) + "; it needs " +
                      std::to_string((reading + kMebibyte - 1) / kMebibyte) + "M");
    return line;
  }
  // The last ':' splits, so that an IPv6 address keeps its own.
  const std::size_t colon = listen.rfind(':');
  // Without any colon the address is left empty and the port unset, which the test below reports.
  // "[::1]:9737" gives "[::1]" here and "::1" once the brackets are off.
  std::string address = colon == std::string::npos ? std::string() : listen.substr(0, colon);
  // The length is tested first because front() and back() are undefined on an empty string, as
  // with ":9737".
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  const std::optional<long> port =
      colon == std::string::npos
          ? std::nullopt
          : WholeNumber(std::string_view(listen).substr(colon + 1), 0, 65535);
  // The parsed address is used only as a check; the text is what gets stored, and ExposureWarning
  // parses it again. A name such as "localhost" is refused.
  if (!port || !ParseIpAddress(address)) {
    line.parsed.exit_status = 2;
    line.parsed.err = console::UsageErrorLine(
        kProgram, "--listen needs ADDR:PORT with an IP address, not '" + listen + "'");
    return line;
  }
  options.listen_address = address;
  // The range given to WholeNumber ends at 65535, so the cast loses nothing.
  options.listen_port = static_cast<unsigned short>(*port);
  return line;
}

std::string ExposureWarning(const Options& options, bool authenticated) {
  const std::optional<IpAddress> listen = ParseIpAddress(options.listen_address);
  // Any one of a loopback address, an --allow entry or authentication is enough to keep the
  // warning away. The caller passes `authenticated` because the path of a configuration file does
  // not tell whether it names users.
  if (!listen || IsLoopback(*listen) || !options.allow.empty() || authenticated) return {};
  return std::string(kProgram) + ": warning: listening on " + options.listen_address +
         " with no --allow list and no authentication: anyone who reaches this port can make "
         "the exporter fetch any host and port it reaches\n";
}

}  // namespace ohmlet::exporter
