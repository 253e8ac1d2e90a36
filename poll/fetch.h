// FetchStatus: the controller's status page over HTTP, as text.
#ifndef OHMLET_POLL_FETCH_H_
#define OHMLET_POLL_FETCH_H_

#include <optional>
#include <string>
#include <string_view>

#include "http/client.h"

namespace ohmlet::poll {

// The status URL for a host text: "http://", the host as it stands (a name
// or address, ":port" allowed), "/Dev_status.cgi?Port=0". UTF-8.
std::string StatusUrl(std::u16string_view host);

// The status text a finished exchange gives: the body of a 200 reply decoded
// to 16-bit text (empty for an empty body); nothing for a failed exchange or
// any other status.
std::optional<std::u16string> StatusTextOf(const http::HttpResult& result);

// The bounds of one poll's fetch: 2 s for each of name resolution,
// connecting (across all the name's addresses), sending and every single wait
// for reply data, so that a reply which keeps arriving is not cut off; 8 s,
// the sum of the four, for the whole exchange, so that a reply which only
// trickles in is given up on and one poll of a grapher never outlasts the
// next; and a body of at most 64 MiB, as it comes and as it is decoded.
http::HttpGetOptions PollOptions();

// Sends the GET for the host's status page with PollOptions and
// gives the exchange as it ended, for callers that explain a failure. A host
// text that makes no valid URL (see FetchStatus) fails as kInvalidUrl, with
// nothing sent.
http::HttpResult FetchStatusReply(std::u16string_view host);

// Fetches the host's status page within PollOptions. Nothing when the run must end
// without output: the fetch failed, the status was not 200, or the host text
// makes no valid URL (empty; with a blank, a control character or a byte
// outside ASCII; with '@', '/', '?', '#' or a backslash), in which case no
// request is sent at all.
std::optional<std::u16string> FetchStatus(std::u16string_view host);

// Why a host text makes no status URL, by the checks FetchStatusReply
// makes before it sends anything.
struct HostFault {
  // The first '/', '?', '#' or backslash in the host text, which ends the
  // host early or which no host holds; 0 when it holds none.
  char16_t character = 0;
  // Otherwise why the status URL does not parse (http::CheckHttpUrl).
  http::UrlFault url = http::UrlFault::kNone;

  // Whether the host text makes a status URL.
  bool ok() const { return character == 0 && url == http::UrlFault::kNone; }
};

HostFault CheckHostText(std::u16string_view host);

// The parts of the status URL for a host text, by the same check that
// FetchStatusReply makes before it sends anything; nothing when the host text
// makes no valid URL. For callers that must look at the host before a fetch.
std::optional<http::HttpUrl> StatusUrlParts(std::u16string_view host);

// FetchStatusReply with bounds of the caller's own, such as a shorter time
// for the whole exchange.
http::HttpResult FetchStatusReply(std::u16string_view host, const http::HttpGetOptions& options);

}  // namespace ohmlet::poll

#endif  // OHMLET_POLL_FETCH_H_
