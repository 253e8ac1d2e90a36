// The --allow list: which targets a scrape may fetch. An entry is a host
// name or an address range, and a port or a range of ports; a target passes
// when its host is that name (letter case aside) or an address inside that
// range, and its port is among the entry's. A name is never resolved to
// match a range, so what it resolves to later cannot slip past the list. An
// empty list lets every target pass.
#ifndef OHMLET_EXPORTER_ALLOW_LIST_H_
#define OHMLET_EXPORTER_ALLOW_LIST_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exporter/address.h"

namespace ohmlet::exporter {

// One entry: a host name, or an address range (a single address is a range
// of its full length), and the ports it admits.
struct AllowEntry {
  std::string name;     // in lower case; empty for a range
  IpAddress network{};  // for a range, never an IPv4-mapped one (see Unmapped)
  int prefix = 0;       // for a range: how many leading bits must match, up to 32 or 128
  long first_port = 1;  // the ports admitted, first_port to last_port
  long last_port = 65535;
};

// Reads one --allow value, a host part and optionally ":PORT" or
// ":PORT-PORT" (1 to 65535, the first no greater than the second). The host
// part is "ADDRESS/BITS" (BITS a decimal number from 0 to the address's
// length), an address (ParseIpAddress), or a host name as a target may give
// it (see poll::StatusUrlParts) without a ':'; an IPv6 address or range
// followed by a port stands in brackets ("[fd00::/8]:80"), and may without
// one. Without a port the entry admits every port. A range inside
// ::ffff:0:0/96 is taken as the IPv4 range it maps ("::ffff:10.0.0.0/104" is
// 10.0.0.0/8); a wider IPv6 range that holds that block ("::/0") admits no
// IPv4 address through it. Nothing for any other text.
std::optional<AllowEntry> ParseAllowEntry(std::string_view text);

// Whether a scrape may fetch a target whose host (without the brackets of
// an IPv6 literal) is `host`, on `port`. An address matches a range of its
// own family only, an IPv4-mapped IPv6 address as the IPv4 address it maps.
bool IsAllowed(std::span<const AllowEntry> allow, std::string_view host, long port);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_ALLOW_LIST_H_
