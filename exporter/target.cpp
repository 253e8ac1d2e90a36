// A scrape's target judged by ohmlet's host rules and the allow list.
#include "exporter/target.h"

#include "poll/fetch.h"
#include "text/utf.h"

namespace ohmlet::exporter {

TargetVerdict JudgeTarget(std::string_view target, std::span<const AllowEntry> allow) {
  using Kind = TargetVerdict::Kind;
  std::u16string host = text::DecodeUtf8(target);
  const std::optional<http::HttpUrl> url = poll::StatusUrlParts(host);
  if (!url) return {Kind::kBadTarget, {}};
  // The URL rules take any text in brackets; the fetch connects to an IPv6
  // address there and refuses anything else, after the allow list would
  // have let it by.
  if (url->authority.starts_with('[')) {
    const std::optional<IpAddress> address = ParseIpAddress(url->host);
    if (!address || !address->v6) return {Kind::kBadTarget, {}};
  }
  // The URL rules give the port in decimal, 80 when the target names none.
  const std::optional<long> port = WholeNumber(url->port, 1, 65535);
  if (!port) return {Kind::kBadTarget, {}};
  if (!IsAllowed(allow, url->host, *port)) return {Kind::kForbidden, {}};
  return {Kind::kFetch, std::move(host)};
}

}  // namespace ohmlet::exporter
