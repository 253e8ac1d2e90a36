// The two tolerances the client grants a reply head that embedded servers
// send, applied before the strict parser reads it: a status line with no
// reason phrase ("HTTP/1.1 200" and then the line end) and head lines ended
// by a bare LF. Nothing else is changed, so the parser refuses what it
// refused before: a bare CR, a malformed status code or header line, a bad
// version.
#ifndef OHMLET_HTTP_HEAD_H_
#define OHMLET_HTTP_HEAD_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace ohmlet::http::detail {

// Whether a status line's first bytes are a version and a status code that
// a reason phrase should follow: "HTTP/" DIGIT "." DIGIT SP 3DIGIT. The
// status line ends right after these when the reason is missing.
bool IsVersionAndStatus(std::string_view twelve_bytes);

// Rewrites one reply head as it arrives, piece by piece, into the form the
// parser takes: a space after a status code that ends its line, and a CR
// before each LF of the head that has none. It only ever inserts bytes just
// before a line end, so whatever it has taken can be handed on at once and
// the parser refuses a malformed head as early as it did without it. It stops
// after the empty line that ends the head (the first line may be that empty
// line); the body and any later reply are not its business.
class HeadNormaliser {
 public:
  // Appends to `out` the bytes of `raw` up to the end of the head, normalised,
  // and returns how many bytes of `raw` it took: all of them, or fewer once
  // the head has ended.
  std::size_t Put(std::string_view raw, std::string& out);

  // Whether the empty line that ends the head has been taken.
  bool done() const { return done_; }

 private:
  std::string status_start_;     // the status line's first bytes, up to twelve
  std::size_t line_length_ = 0;  // bytes of the line so far, a CR included
  bool first_line_ = true;
  char previous_ = '\0';
  bool done_ = false;
};

}  // namespace ohmlet::http::detail

#endif  // OHMLET_HTTP_HEAD_H_
