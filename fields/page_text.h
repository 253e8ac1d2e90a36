// The status page of a host as the listing and the MRTG configuration read
// it, or the words that say why there is none.
#ifndef OHMLET_FIELDS_PAGE_TEXT_H_
#define OHMLET_FIELDS_PAGE_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace ohmlet::fields {

struct PageText {
  std::optional<std::u16string> text;  // the body of a 200 reply, as text
  std::u16string why;                  // when there is no text: "URL: cause"
};

// Fetches the host's status page as ohmlet does (poll::FetchStatusReply).
PageText FetchPageText(std::u16string_view host);

}  // namespace ohmlet::fields

#endif  // OHMLET_FIELDS_PAGE_TEXT_H_
