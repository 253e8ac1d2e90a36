// What a scrape's target comes to before anything is sent: a host ohmlet
// would not fetch, one the allow list keeps out, or the host to fetch.
#ifndef OHMLET_EXPORTER_TARGET_H_
#define OHMLET_EXPORTER_TARGET_H_

#include <span>
#include <string>
#include <string_view>

#include "exporter/allow_list.h"

namespace ohmlet::exporter {

struct TargetVerdict {
  enum class Kind {
    kFetch,      // fetch `host`
    kBadTarget,  // no host or host:port that ohmlet fetches: answered 400
    kForbidden,  // not in the allow list: answered 403
  };
  Kind kind = Kind::kBadTarget;
  // For kFetch: the host text as poll::FetchStatusReply takes it, the target
  // as it was given.
  std::u16string host;
};

// Judges a target (the decoded value of the query's "target", as bytes).
// It is bad unless it is a host text from which ohmlet's fetch makes a
// status URL and sends a request (poll::StatusUrlParts, and brackets holding
// an IPv6 address, as ParseIpAddress reads it, and nothing else); then
// forbidden unless IsAllowed takes its host and port (80 when it names
// none). An IPv4-mapped address is judged as the IPv4 address it maps.
TargetVerdict JudgeTarget(std::string_view target, std::span<const AllowEntry> allow);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_TARGET_H_
