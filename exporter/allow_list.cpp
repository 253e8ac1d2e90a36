// The allow list's entries and how a target's host is matched against them.
#include "exporter/allow_list.h"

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

std::optional<AllowEntry> RangeOf(std::string_view text) {
  const std::optional<IpAddress> address = ParseIpAddress(text);
  if (!address) return std::nullopt;
  return AllowEntry{.name = {}, .network = *address, .prefix = address->v6 ? 128 : 32};
}

}  // namespace

std::optional<AllowEntry> ParseAllowEntry(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    std::optional<AllowEntry> entry = RangeOf(text.substr(0, slash));
    if (!entry) return std::nullopt;
    const std::optional<long> prefix = WholeNumber(text.substr(slash + 1), 0, entry->prefix);
    if (!prefix) return std::nullopt;
    entry->prefix = static_cast<int>(*prefix);
    return entry;
  }
  if (std::optional<AllowEntry> address = RangeOf(text)) return address;
  // A name: what a target's host may be, so checked as one.
  if (!poll::StatusUrlParts(text::DecodeUtf8(text)) || text.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  AllowEntry entry;
  entry.name = text::AsciiLowerCase(text);
  return entry;
}

bool IsAllowed(std::span<const AllowEntry> allow, std::string_view host) {
  if (allow.empty()) return true;
  const std::optional<IpAddress> address = ParseIpAddress(host);
  const std::string name = text::AsciiLowerCase(host);
  for (const AllowEntry& entry : allow) {
    if (entry.name.empty() ? address && InRange(entry, *address) : entry.name == name) return true;
  }
  return false;
}

}  // namespace ohmlet::exporter
