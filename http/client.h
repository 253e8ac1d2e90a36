// A small HTTP client: one GET of an http:// URL, bounded in time phase by
// phase and as a whole. HttpGet is the synchronous call; http/async_get.h
// starts the same GET on an event loop of the caller's. It keeps no state
// between calls.
#ifndef OHMLET_HTTP_CLIENT_H_
#define OHMLET_HTTP_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ohmlet::http {

// How long each phase of an exchange may wait. `receive` bounds every single
// wait for reply data (the status line, the headers, each piece of the body),
// so a reply that keeps arriving is not cut off; `exchange` bounds the whole
// call, so one that only trickles in is. The defaults suit a device on the
// local network; a caller with a policy of its own states it (the poll's is
// poll::PollOptions).
struct HttpTimeouts {
  std::chrono::milliseconds resolve{2000};
  std::chrono::milliseconds connect{2000};  // across all addresses the name has
  std::chrono::milliseconds send{2000};
  std::chrono::milliseconds receive{2000};
  std::chrono::milliseconds exchange{8000};
};

struct HttpGetOptions {
  HttpTimeouts timeouts;
  // The largest body accepted, in bytes, as it comes and as it is decoded; a
  // longer one fails the call.
  std::size_t body_limit = std::size_t{64} << 20;
  // Whether the body of a reply with a status other than 200 is read too.
  // When not, such a call ends once the headers are in.
  bool read_body_of_any_status = false;
  // Asked each time the body, as decoded, is about to grow, with the size it
  // is about to reach: the bytes its storage will hold, so that what is
  // granted is what is allocated. True lets it grow. False ends the call as
  // HttpFailure::kBodyRefused, and nothing more is read. Empty: always
  // granted. Lets a caller hold every call's bodies to one budget. Called
  // on the thread that runs the call, never after the call has ended.
  std::function<bool(std::size_t)> admit_body;
};

// Why a call brought no reply.
enum class HttpFailure {
  kNone,                   // a whole reply arrived
  kInvalidUrl,             // the URL does not parse; nothing was sent
  kNameNotResolved,        // the host name has no address
  kResolveTimedOut,        //
  kConnectFailed,          // refused or unreachable at every address
  kConnectTimedOut,        //
  kSendFailed,             //
  kSendTimedOut,           //
  kReceiveTimedOut,        // a wait for reply data outlasted `receive`
  kExchangeTimedOut,       // the whole call outlasted `exchange`
  kConnectionBroken,       // the connection ended or broke before the reply was whole
  kNotHttp,                // the reply is not HTTP, or its head is malformed or too large
  kTooManyInterimReplies,  // more 1xx replies came before the final one than are skipped
  kChunkMetadataTooLarge,  // a chunk's size line with its extensions, or the trailer, is too long
  kUnsupportedCoding,      // a Transfer-Encoding other than chunked, or a content coding
                           // other than gzip or deflate
  kBadContentCoding,       // the body does not decode by its Content-Encoding
  kBodyTooLarge,           // the body, as it came or as decoded, is longer than `body_limit`
  kBodyRefused,            // `admit_body` refused the body room to grow
  kUnexpectedError,        // something threw inside the call, such as a lack of memory
};

// A reply as it arrived.
struct HttpReply {
  int status = 0;            // the status code, e.g. 200
  std::string content_type;  // the Content-Type value as sent; empty when absent
  std::string body;  // the body bytes, without transfer and content coding; empty when not read
};

struct HttpResult {
  HttpFailure failure = HttpFailure::kNone;
  HttpReply reply;  // meaningful only when failure is kNone

  bool ok() const { return failure == HttpFailure::kNone; }
};

// The parts of an http:// URL that a request is made of.
struct HttpUrl {
  std::string host;       // a name or an address, without the brackets of an IPv6 literal
  std::string port;       // decimal, 1-65535; "80" when the URL gives none
  std::string authority;  // the Host header: the host as written, with ":port" if given
  std::string target;     // the path and query, starting with '/', without a fragment
};

// Parses "http://" (letter case ignored), an authority of host, [IPv6] or
// either followed by ":port", then an optional path, query and fragment.
// Nothing for a URL with a byte outside printable ASCII (blanks and control
// characters included), an empty host, user information, or a port that is
// not a number from 1 to 65535.
std::optional<HttpUrl> ParseHttpUrl(std::string_view url);

// Why ParseHttpUrl gives nothing for a URL: the first check it fails.
enum class UrlFault : std::uint8_t {
  kNone,             // the URL parses
  kBlankOrControl,   // a blank, a control character or DEL
  kNotAscii,         // a byte outside ASCII
  kNotHttp,          // it does not begin with "http://"
  kUserInfo,         // an '@' in the authority: user information
  kUnclosedBracket,  // a '[' without its ']'
  kAfterBracket,     // more than ":port" after the ']'
  kEmptyHost,        //
  kBadPort,          // a port that is not a number from 1 to 65535
};

// ParseHttpUrl's verdict on a URL, by the same checks.
UrlFault CheckHttpUrl(std::string_view url);

// Sends one "GET <target> HTTP/1.1" with the headers Host and
// Connection: close only, and reads the reply. Redirects are not followed.
// A status line that ends after its code, with no reason phrase, and head
// lines (the status line, the header lines and the empty line after them)
// ended by a bare LF are read as embedded servers send them; the head is
// otherwise held to the HTTP/1.1 syntax, a bare CR refused.
// Interim replies (1xx) before the final reply are skipped, up to 8 of them,
// each within the limit of a head; 101 Switching Protocols, which a request
// without Upgrade cannot be answered with, is taken as the final reply, and
// its status as any other. The body may be sent with a Content-Length,
// chunked (each chunk's size line and the trailer within 64 KiB), or up to
// the end of the connection; a Content-Encoding of gzip or deflate is
// decoded. The call never throws: every failure of the network, of the
// reply or of the call itself (a lack of memory included) is reported in the
// result. Runs StartHttpGet (http/async_get.h) on an event loop of its own
// on the calling thread; a name lookup runs on a thread of its own, and one
// that ran out of time is left to finish there, since the system's lookup
// cannot be interrupted.
HttpResult HttpGet(std::string_view url, const HttpGetOptions& options = {}) noexcept;

// A short English description of a failure, for people reading a log.
std::string_view HttpFailureText(HttpFailure failure);

}  // namespace ohmlet::http

#endif  // OHMLET_HTTP_CLIENT_H_
