// The allow list's entries and how a target's host and port are matched
// against them.
#include "exporter/allow_list.h"

#include <utility>

#include "poll/fetch.h"
#include "text/ascii.h"
#include "text/utf.h"

namespace ohmlet::exporter {
namespace {

bool InRange(const AllowEntry& range, const IpAddress& address) {
  if (range.network.v6 != address.v6) return false;
  for (int bit = 0; bit < range.prefix; ++bit) {
    const int mask = 0x80 >> (bit % 8);
    if ((range.network.bytes[bit / 8] & mask) != (address.bytes[bit / 8] & mask)) return false;
  }
  return true;
}

// "ADDRESS" or "ADDRESS/BITS" as a range, a mapped one as the IPv4 range it
// stands for.
std::optional<AllowEntry> RangeOf(std::string_view text) {
  const std::size_t slash = text.find('/');
  const std::optional<IpAddress> address = ParseIpAddress(text.substr(0, slash));
  if (!address) return std::nullopt;
  AllowEntry entry{.name = {}, .network = *address, .prefix = address->v6 ? 128 : 32};
  if (slash != std::string_view::npos) {
    const std::optional<long> prefix = WholeNumber(text.substr(slash + 1), 0, entry.prefix);
    if (!prefix) return std::nullopt;
    entry.prefix = static_cast<int>(*prefix);
  }
  // Unmapped looks at the first 96 bits, which a range this long fixes.
  if (const IpAddress plain = Unmapped(entry.network); entry.prefix >= 96 && !plain.v6) {
    entry.network = plain;
    entry.prefix -= 96;
  }
  return entry;
}

// "PORT" or "PORT-PORT".
std::optional<std::pair<long, long>> PortsOf(std::string_view text) {
  const std::size_t dash = text.find('-');
  const std::optional<long> first = WholeNumber(text.substr(0, dash), 1, 65535);
  const std::optional<long> last =
      dash == std::string_view::npos ? first : WholeNumber(text.substr(dash + 1), 1, 65535);
  if (!first || !last || *first > *last) return std::nullopt;
  return std::make_pair(*first, *last);
}

}  // namespace

std::optional<AllowEntry> ParseAllowEntry(std::string_view text) {
  std::string_view host = text;
  std::optional<std::string_view> ports;
  const bool bracketed = !text.empty() && text.front() == '[';
  if (bracketed) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    const std::string_view after = text.substr(close + 1);
    if (!after.empty() && after.front() != ':') return std::nullopt;
    if (!after.empty()) ports = after.substr(1);
    // Brackets hold an IPv6 address, as in a target; every one has a ':'.
    if (host.find(':') == std::string_view::npos) return std::nullopt;
  } else if (const std::size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    // One ':' ends a host part; an IPv6 address has more.
    host = text.substr(0, colon);
    ports = text.substr(colon + 1);
  }
  std::optional<AllowEntry> entry = RangeOf(host);
  if (!entry && !bracketed) {
    // A name: what a target's host may be, so checked as one.
    if (!poll::StatusUrlParts(text::DecodeUtf8(host)) || host.find(':') != std::string_view::npos) {
      return std::nullopt;
    }
    entry.emplace();
    entry->name = text::AsciiLowerCase(host);
  }
  if (!entry) return std::nullopt;
  if (ports) {
    const std::optional<std::pair<long, long>> range = PortsOf(*ports);
    if (!range) return std::nullopt;
    entry->first_port = range->first;
    entry->last_port = range->second;
  }
  return entry;
}

bool IsAllowed(std::span<const AllowEntry> allow, std::string_view host, long port) {
  if (allow.empty()) return true;
  std::optional<IpAddress> address = ParseIpAddress(host);
  if (address) address = Unmapped(*address);
  const std::string name = text::AsciiLowerCase(host);
  for (const AllowEntry& entry : allow) {
    if (port < entry.first_port || port > entry.last_port) continue;
    if (entry.name.empty() ? address && InRange(entry, *address) : entry.name == name) return true;
  }
  return false;
}

}  // namespace ohmlet::exporter
