// The status fetch: the URL, one GET, and the body as text.
#include "poll/fetch.h"

#include "text/charset.h"
#include "text/utf.h"

namespace ohmlet::poll {
namespace {

// The first character of a host text that keeps it from standing between
// "http://" and the status path; 0 for none. '/', '?' and '#' would end the
// host early and make the rest a path, query or fragment of its own, so that
// another page is asked for; no host name, address or port holds a
// backslash, which many URL readers take for '/'. Checked on the host text
// itself, since the URL parser rightly sees the path that follows.
char16_t NonHostCharacter(std::u16string_view host) {
  const std::size_t at = host.find_first_of(u"/?#\\");
  return at == std::u16string_view::npos ? 0 : host[at];
}

bool IsHostText(std::u16string_view host) { return NonHostCharacter(host) == 0; }

}  // namespace

std::string StatusUrl(std::u16string_view host) {
  return "http://" + text::EncodeUtf8(host) + "/Dev_status.cgi?Port=0";
}

std::optional<std::u16string> StatusTextOf(const http::HttpResult& result) {
  if (!result.ok() || result.reply.status != 200) return std::nullopt;
  return text::DecodeBody(result.reply.body, result.reply.content_type);
}

http::HttpGetOptions PollOptions() {
  using std::chrono::milliseconds;
  http::HttpGetOptions options;
  options.timeouts = {.resolve = milliseconds(2000),
                      .connect = milliseconds(2000),
                      .send = milliseconds(2000),
                      .receive = milliseconds(2000),
                      .exchange = milliseconds(8000)};
  options.body_limit = std::size_t{64} << 20;
  return options;
}

http::HttpResult FetchStatusReply(std::u16string_view host) {
  return FetchStatusReply(host, PollOptions());
}

http::HttpResult FetchStatusReply(std::u16string_view host, const http::HttpGetOptions& options) {
  if (!IsHostText(host)) return {http::HttpFailure::kInvalidUrl, {}};
  return http::HttpGet(StatusUrl(host), options);
}

std::optional<std::u16string> FetchStatus(std::u16string_view host) {
  return StatusTextOf(FetchStatusReply(host));
}

HostFault CheckHostText(std::u16string_view host) {
  HostFault fault;
  fault.character = NonHostCharacter(host);
  if (fault.character == 0) fault.url = http::CheckHttpUrl(StatusUrl(host));
  return fault;
}

std::optional<http::HttpUrl> StatusUrlParts(std::u16string_view host) {
  if (!IsHostText(host)) return std::nullopt;
  return http::ParseHttpUrl(StatusUrl(host));
}

}  // namespace ohmlet::poll
