// The status fetch: the URL, one GET, and the body as text.
#include "driver/fetch.h"

#include "text/charset.h"
#include "text/utf.h"

namespace ohmlet {

std::string StatusUrl(std::u16string_view host) {
  return "http://" + text::EncodeUtf8(host) + "/Dev_status.cgi?Port=0";
}

std::optional<std::u16string> StatusTextOf(const platform::HttpResult& result) {
  if (!result.ok() || result.reply.status != 200) return std::nullopt;
  return text::DecodeBody(result.reply.body, result.reply.content_type);
}

platform::HttpResult FetchStatusReply(std::u16string_view host) {
  using std::chrono::milliseconds;
  platform::HttpGetOptions options;
  options.timeouts.resolve = milliseconds(2000);
  options.timeouts.connect = milliseconds(2000);
  options.timeouts.send = milliseconds(2000);
  options.timeouts.receive = milliseconds(2000);
  // The sum of the four: a reply that trickles in slower than that is given
  // up on, so one poll of the grapher never outlasts the next.
  options.timeouts.exchange = milliseconds(8000);
  options.body_limit = std::size_t{64} << 20;
  return platform::HttpGet(StatusUrl(host), options);
}

std::optional<std::u16string> FetchStatus(std::u16string_view host) {
  return StatusTextOf(FetchStatusReply(host));
}

}  // namespace ohmlet
