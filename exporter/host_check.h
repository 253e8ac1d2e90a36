// The check of a request's Host header against DNS rebinding. A web page in
// a browser may make a name of its own resolve to an address of the
// exporter's and then read the answers as its own; the browser still names
// the page's host in the Host header, so the exporter serves only the hosts
// it knows to be its own.
#ifndef OHMLET_EXPORTER_HOST_CHECK_H_
#define OHMLET_EXPORTER_HOST_CHECK_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/address.h"

namespace ohmlet::exporter {

// Which Host headers a listener serves.
struct HostRule {
  bool loopback = true;            // it listens on a loopback address
  std::vector<std::string> names;  // the --web.host names, in lower case
};

// The rule for a listener on `listen` with the --web.host names given, each
// as ParseWebHost gives it.
HostRule MakeHostRule(const IpAddress& listen, std::span<const std::string> web_hosts);

// Reads one --web.host value: a host name as a Host header gives it, without
// a port (letters, digits and the other characters of a URL's host name,
// such as '.', '-' and '_'), in lower case. Nothing for any other text.
std::optional<std::string> ParseWebHost(std::string_view text);

enum class HostVerdict {
  kServe,
  kMalformed,    // more than one Host, or one that is no host[:port]: answered 400
  kMisdirected,  // a host this listener does not serve: answered 421
};

// Judges the Host header fields of a request, in the order they came, by
// the rule. A Host is a name, an IPv4 address or an IPv6 address in
// brackets, then optionally ':' and decimal digits; it is compared with the
// --web.host names as text, letter case aside, and the port is never looked
// at. Served:
//   - a request without a Host (HTTP/1.0 needs none; a browser always
//     sends one);
//   - a loopback address (IsLoopback) or "localhost", and the --web.host
//     names, on every listener;
//   - on a listener elsewhere, with --web.host names given, also any IP
//     address: Prometheus addresses an exporter by the address or name it
//     is given, and a rebinding needs a name;
//   - on a listener elsewhere without --web.host, every request, Host
//     unread: the names Prometheus may use are not known.
HostVerdict CheckHost(const HostRule& rule, std::span<const std::string_view> host_fields);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_HOST_CHECK_H_
