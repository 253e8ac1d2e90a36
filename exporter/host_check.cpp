// The Host header check: how a Host is read, and which are served.
#include "exporter/host_check.h"

#include <algorithm>

#include "text/ascii.h"

namespace ohmlet::exporter {
namespace {

// What a Host header names, its port left out.
struct HostName {
  std::optional<IpAddress> address;
  std::string text;  // as written, without brackets, in lower case
};

// The characters of a URL's host name: unreserved, sub-delimiters and '%'
// of percent escapes.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool IsName(std::string_view text) {
  // The test for empty text is needed, as all_of holds for an empty range.
  return !text.empty() && std::all_of(text.begin(), text.end(), IsNameCharacter);
}

// True for empty text too, so a Host that ends in its colon, with no port digits, is accepted.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "[::1]:9100" splits into host "::1" and port ":9100". Without brackets the first colon splits,
// so a bare "::1" leaves an empty host and is refused.
std::optional<HostName> ReadHost(std::string_view value) {
  std::string_view host = value;
  std::string_view port;
  const bool bracketed = value.starts_with('[');
  if (bracketed) {
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = value.substr(1, close - 1);
    port = value.substr(close + 1);
  } else if (const std::size_t colon = value.find(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
    port = value.substr(colon);
  }
  // The port still has its colon here, which catches stray text after a bracket, as in "[::1]x".
  if (!port.empty() && (port.front() != ':' || !AllDigits(port.substr(1)))) return std::nullopt;
  if (!bracketed && !IsName(host)) return std::nullopt;
  HostName read{ParseIpAddress(host), text::AsciiLowerCase(host)};
  if (bracketed && (!read.address || !read.address->v6)) return std::nullopt;
  return read;
}

}  // namespace

// Copies the names, so the rule does not depend on the caller's span.
HostRule MakeHostRule(const IpAddress& listen, std::span<const std::string> web_hosts) {
  return {IsLoopback(listen), std::vector<std::string>(web_hosts.begin(), web_hosts.end())};
}

std::optional<std::string> ParseWebHost(std::string_view text) {
  // A colon or bracket is no name character, so a value with a port, such as "exporter:9100",
  // gives nothing.
  if (!IsName(text)) return std::nullopt;
  return text::AsciiLowerCase(text);
}

HostVerdict CheckHost(const HostRule& rule, std::span<const std::string_view> host_fields) {
  // Comes first, so that such a listener serves even repeated or unreadable Host fields.
  if (!rule.loopback && rule.names.empty()) return HostVerdict::kServe;
  if (host_fields.empty()) return HostVerdict::kServe;
  if (host_fields.size() > 1) return HostVerdict::kMalformed;
  const std::optional<HostName> host = ReadHost(host_fields.front());
  if (!host) return HostVerdict::kMalformed;
  // On a loopback listener an address must itself be loopback; elsewhere any address passes.
  const bool served =
      host->address ? IsLoopback(*host->address) || !rule.loopback : host->text == "localhost";
  // Compares the text of addresses as well, so an IPv4 address given among the names is served on
  // a loopback listener too. Exact comparison suffices because both sides are in lower case.
  const bool named =
      std::find(rule.names.begin(), rule.names.end(), host->text) != rule.names.end();
  return served || named ? HostVerdict::kServe : HostVerdict::kMisdirected;
}

}  // namespace ohmlet::exporter
