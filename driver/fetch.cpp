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

std::optional<std::u16string> FetchStatus(std::u16string_view host) {
  return StatusTextOf(platform::HttpGet(StatusUrl(host)));
}

}  // namespace ohmlet
