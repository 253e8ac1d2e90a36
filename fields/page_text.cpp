// The page, or why there is none, in the words of the companion's messages.
#include "fields/page_text.h"

#include "http/client.h"
#include "poll/fetch.h"
#include "text/decimal.h"
#include "text/utf.h"

namespace ohmlet::fields {

PageText FetchPageText(std::u16string_view host) {
  const http::HttpResult result = poll::FetchStatusReply(host);
  const std::u16string url = text::DecodeUtf8(poll::StatusUrl(host));
  if (!result.ok()) {
    return {std::nullopt, url + u": " + text::DecodeUtf8(http::HttpFailureText(result.failure))};
  }
  std::optional<std::u16string> status_text = poll::StatusTextOf(result);
  if (!status_text) {
    return {std::nullopt,
            url + u": status " + text::DecimalText(result.reply.status) + u", not 200"};
  }
  return {std::move(status_text), {}};
}

}  // namespace ohmlet::fields
