// The --allow list: which targets a scrape may fetch. An entry is a host
// name or an address range; a target's host passes when it is that name
// (letter case aside) or an address inside that range. A name is never
// resolved to match a range, so what it resolves to later cannot slip past
// the list. An empty list lets every target pass.
#ifndef OHMLET_EXPORTER_ALLOW_LIST_H_
#define OHMLET_EXPORTER_ALLOW_LIST_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exporter/address.h"

namespace ohmlet::exporter {

// One entry: a host name, or an address range (a single address is a range
// of its full length).
struct AllowEntry {
  std::string name;     // in lower case; empty for a range
  IpAddress network{};  // for a range
  int prefix = 0;       // for a range: how many leading bits must match, up to 32 or 128
};

// Reads one --allow value: "ADDRESS/BITS" (BITS a decimal number from 0 to
// the address's length), an address (ParseIpAddress), or a host name as a
// target may give it (see poll::StatusUrlParts) without a ':'. Nothing for
// any other text.
std::optional<AllowEntry> ParseAllowEntry(std::string_view text);

// Whether a scrape may fetch a target whose host (without the brackets of
// an IPv6 literal) is `host`. An address matches a range of its own family
// only: an IPv4-mapped IPv6 address is inside IPv6 ranges, not IPv4 ones.
bool IsAllowed(std::span<const AllowEntry> allow, std::string_view host);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_ALLOW_LIST_H_
