// The content codings an HTTP body may come in, and their decoding as the
// body arrives. The decoded size is bounded while inflating, so a small body
// that inflates to gigabytes is refused once the bound is passed, never held.
#ifndef OHMLET_HTTP_CONTENT_CODING_H_
#define OHMLET_HTTP_CONTENT_CODING_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ohmlet::http {

enum class ContentCoding {
  kIdentity,
  kGzip,     // one or more gzip members, one after the other
  kDeflate,  // zlib-wrapped as HTTP says, or raw deflate as some servers send it
};

// The coding that a Content-Encoding list names (the values of all its fields
// joined by commas). "identity" names no coding, so a list of nothing else is
// kIdentity, as is an empty one; "x-gzip" is gzip. Letter case is ignored.
// Nothing for a coding not listed above, or for more than one coding.
std::optional<ContentCoding> ParseContentEncoding(std::string_view list);

// Decodes one body, piece by piece.
class ContentDecoder {
 public:
  enum class Status {
    kOk,
    kTooLarge,  // the decoded body would pass the limit; nothing past it was kept
    kBadData,   // the bytes are not of the coding, or they end inside it
    kRefused,   // `admit` refused the decoded body room to grow
  };

  // Asked before the decoded body's storage grows, with the bytes it is to
  // hold; false refuses the growth.
  using Admit = std::function<bool(std::size_t)>;

  // REQUIRES: `limit` is the most decoded bytes the body may have; `admit`,
  // when not null, outlives the decoder. Without it the body's string grows
  // as strings do.
  ContentDecoder(ContentCoding coding, std::size_t limit, const Admit* admit = nullptr);
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Decodes the next coded bytes onto the end of `out`. Once a call has
  // returned anything but kOk, the decoder takes nothing more. Throws
  // std::bad_alloc when the decoder lacks memory for its own state.
  Status Put(std::string_view coded, std::string& out);

  // After the last piece: kBadData when the coded data stopped inside the
  // coding. A body of no bytes at all decodes to nothing, whatever its coding.
  Status Finish();

 private:
  class Inflater;
  ContentCoding coding_;
  std::size_t limit_;
  const Admit* admit_;
  std::unique_ptr<Inflater> inflater_;
  std::string first_bytes_;  // of a deflate body, until they tell its wrapper
  Status status_ = Status::kOk;
  bool got_any_ = false;
};

}  // namespace ohmlet::http

#endif  // OHMLET_HTTP_CONTENT_CODING_H_
