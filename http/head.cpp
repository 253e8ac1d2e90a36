// The head normaliser: which bytes it inserts, and where the head ends.
#include "http/head.h"

namespace ohmlet::http::detail {
namespace {

// "HTTP/1.1 200" is twelve bytes long.
constexpr std::size_t kVersionAndStatusLength = 12;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsVersionAndStatus(std::string_view twelve_bytes) {
  const std::string_view s = twelve_bytes;
  return s.size() == kVersionAndStatusLength && s.substr(0, 5) == "HTTP/" && IsDigit(s[5]) &&
         s[6] == '.' && IsDigit(s[7]) && s[8] == ' ' && IsDigit(s[9]) && IsDigit(s[10]) &&
         IsDigit(s[11]);
}

std::size_t HeadNormaliser::Put(std::string_view raw, std::string& out) {
  std::size_t taken = 0;
  while (taken < raw.size() && !done_) {
    const char c = raw[taken++];
    const bool line_end = c == '\r' || c == '\n';
    // A reason phrase may be empty but its space may not: the line ends
    // right after the code.
    if (first_line_ && line_end && line_length_ == kVersionAndStatusLength &&
        IsVersionAndStatus(status_start_)) {
      out.push_back(' ');
    }
    if (c == '\n') {
      // A bare LF ends a line as CR LF does; a CR with anything else after
      // it is left for the parser to refuse.
      const bool after_cr = previous_ == '\r';
      if (!after_cr) out.push_back('\r');
      out.push_back('\n');
      done_ = line_length_ == 0 || (line_length_ == 1 && after_cr);
      first_line_ = false;
      line_length_ = 0;
    } else {
      out.push_back(c);
      if (first_line_ && status_start_.size() < kVersionAndStatusLength) status_start_.push_back(c);
      ++line_length_;
    }
    previous_ = c;
  }
  return taken;
}

}  // namespace ohmlet::http::detail
