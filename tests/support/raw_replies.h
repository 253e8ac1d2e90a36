// Replies as bytes on the wire, for the scripted server: interim replies,
// trailers, chunk extensions and codings that the simulator does not make.
#ifndef OHMLET_TESTS_SUPPORT_RAW_REPLIES_H_
#define OHMLET_TESTS_SUPPORT_RAW_REPLIES_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ohmlet::testing {

// A status page with one port that gives Buy_I 5 and Sell_I 6.
inline const std::string kRawPage = R"({"devstatus":{"ports":[{"Buy_I":5,"Sell_I":6}]}})";

// A whole reply with a Content-Length; `headers` are more header lines, each
// ending in CR LF.
inline std::string LengthReply(std::string_view body, std::string_view headers = "",
                               std::string_view status_line = "HTTP/1.1 200 OK") {
  return std::string(status_line) + "\r\nContent-Type: application/json\r\n" +
         std::string(headers) + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// The head of a chunked 200 reply.
inline std::string ChunkedHead(std::string_view headers = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + std::string(headers) +
         "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
}

// A chunked 200 reply of one chunk with the given extension (from its ';'),
// then the last chunk with the given trailer lines.
inline std::string ChunkedReply(std::string_view body, std::string_view extension,
                                std::string_view trailer, std::string_view headers = "") {
  char size[20];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return ChunkedHead(headers) + size + std::string(extension) + "\r\n" + std::string(body) +
         "\r\n0\r\n" + std::string(trailer) + "\r\n";
}

// The reply with every CR LF of its head (up to the empty line that ends it)
// made a bare LF, as some embedded servers send it; the bytes after the head
// stay as they are.
inline std::string WithBareLf(std::string_view reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  const std::size_t head_end = end == std::string_view::npos ? reply.size() : end + 4;
  std::string out;
  for (std::size_t i = 0; i < head_end; ++i) {
    if (reply[i] == '\r' && i + 1 < head_end && reply[i + 1] == '\n') continue;
    out.push_back(reply[i]);
  }
  out.append(reply.substr(head_end));
  return out;
}

// A reply that ends in chunk metadata without end: its start, then the text
// the server repeats after it for as long as the client reads.
struct EndlessReply {
  const char* what;
  std::string start;
  std::string repeat;
};

inline std::vector<EndlessReply> EndlessChunkMetadata() {
  return {
      {"an endless chunk size line", ChunkedHead(), "f"},
      {"an endless chunk extension", ChunkedHead() + "1;", "a"},
      {"an endless trailer field", ChunkedHead() + "1\r\n{\r\n0\r\nX-Trailer: ", "a"},
      {"endless trailer fields", ChunkedHead() + "1\r\n{\r\n0\r\n", "X-Trailer: a\r\n"},
  };
}

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_SUPPORT_RAW_REPLIES_H_
