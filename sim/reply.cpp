// The bytes of each reply, in steps: the request line picks the status and
// the body, the options then code the body, frame it and bend it by their
// fault.
#include "sim/reply.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ohmlet::sim {
namespace {

constexpr std::string_view kStatusPath = "/Dev_status.cgi";
// Pieces of a chunked body.
constexpr std::size_t kChunkSize = 256;
// How much more body a truncated reply promises than it has.
constexpr std::size_t kTruncatedShortfall = 1000;
constexpr std::string_view kGarbage =
    "SSH-2.0-not-http\r\n\x01\x02\xFF\xFE garbage, not HTTP\r\n\r\n";

// The reason phrases of the status line; a status not listed is "Unknown".
struct Reason {
  int status;
  std::string_view text;
};

constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {444, "Connection Closed Without Response"},
    {451, "Unavailable For Legal Reasons"},
    {499, "Client Closed Request"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
    {599, "Network Connect Timeout Error"},
};

// A body in its content coding, or why zlib could not make it.
struct Coded {
  std::string body{};
  std::string failure{};
};

// The body compressed by zlib: `window_bits` picks the wrapper, 15 + 16 for
// gzip and 15 for the zlib stream that HTTP calls deflate.
Coded Compressed(std::string_view body, int window_bits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {.failure = "zlib cannot start"};
  }
  // The bound holds the whole stream, so one call finishes it.
  std::string out(deflateBound(&stream, body.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return {.failure = "zlib cannot compress the page"};
  return {.body = std::move(out)};
}

// The body in the content coding the options name: gzip and deflate
// compress, any other name leaves the body as it stands.
Coded Encoded(const Options& options, std::string_view body) {
  if (options.content_encoding == "gzip") return Compressed(body, 15 + 16);
  if (options.content_encoding == "deflate") return Compressed(body, 15);
  return {.body = std::string(body)};
}

// The body in chunks of kChunkSize; an incomplete one stops inside its last
// chunk, so the reply ends mid-body.
std::string Chunked(std::string_view body, bool complete) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += kChunkSize) {
    const std::string_view piece = body.substr(at, kChunkSize);
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size;
    out += piece;
    out += "\r\n";
  }
  if (complete) {
    out += "0\r\n\r\n";
  } else {
    out.resize(out.size() - std::min<std::size_t>(out.size(), 3));
  }
  return out;
}

// A whole reply with the given status and body, coded and framed as the
// options say; --truncate is the one fault that bends the framing.
Reply MakeReply(const Options& options, int status, std::string_view content_type,
                std::string_view plain_body, std::string extra_headers) {
  Coded coded = Encoded(options, plain_body);
  if (!coded.failure.empty()) return {.failure = std::move(coded.failure)};
  std::string& body = coded.body;
  if (!options.content_encoding.empty()) {
    extra_headers += "Content-Encoding: " + options.content_encoding + "\r\n";
  }
  const bool truncated = options.fault == Fault::kTruncate;
  Reply reply;
  const char* version = options.framing == Framing::kCloseDelimited ? "HTTP/1.0" : "HTTP/1.1";
  reply.head = std::string(version) + " " + std::to_string(status) + " " +
               std::string(ReasonPhrase(status)) +
               "\r\nServer: ohmlet-sim\r\nContent-Type: " + std::string(content_type) + "\r\n" +
               extra_headers;
  switch (options.framing) {
    case Framing::kLength: {
      const std::size_t promised = body.size() + (truncated ? kTruncatedShortfall : 0);
      reply.head += "Content-Length: " + std::to_string(promised) + "\r\n";
      reply.body = std::move(body);
      break;
    }
    case Framing::kChunked:
      reply.head += "Transfer-Encoding: chunked\r\n";
      reply.body = Chunked(body, !truncated);
      break;
    case Framing::kCloseDelimited:
      // Truncation cannot be seen without a length; the body just ends.
      reply.body = std::move(body);
      break;
  }
  reply.head += "Connection: close\r\n\r\n";
  return reply;
}

// The reply by the request line alone: a malformed one, another path or
// another method; then the status the options give, else the page.
Reply Answer(const Options& options, std::string_view head, std::string_view page,
             unsigned short port) {
  const std::string_view request_line = head.substr(0, head.find("\r\n"));
  const std::size_t first_blank = request_line.find(' ');
  const std::size_t second_blank = request_line.find(' ', first_blank + 1);
  if (first_blank == std::string_view::npos || second_blank == std::string_view::npos) {
    return MakeReply(options, 400, "text/plain", "bad request\n", "");
  }
  const std::string_view method = request_line.substr(0, first_blank);
  const std::string_view target =
      request_line.substr(first_blank + 1, second_blank - first_blank - 1);
  const std::string_view path = target.substr(0, target.find('?'));
  if (path != kStatusPath) return MakeReply(options, 404, "text/plain", "not found\n", "");
  if (method != "GET") return MakeReply(options, 405, "text/plain", "GET only\n", "Allow: GET\r\n");
  if (options.status != 200) {
    std::string extra;
    if (options.status >= 300 && options.status < 400) {
      extra = "Location: http://127.0.0.1:" + std::to_string(port) + std::string(kStatusPath) +
              "?Port=0&moved=1\r\n";
    }
    return MakeReply(options, options.status, "text/plain",
                     "status " + std::to_string(options.status) + "\n", extra);
  }
  return MakeReply(options, 200, options.content_type, page, "");
}

}  // namespace

Options ForRequest(const Options& options, std::uint64_t number) {
  if (!options.flap) return options;
  Options these = options;
  if (number % 2 == 1) {
    these.fault = Fault::kNone;
    these.status = 200;
    return these;
  }
  if (options.fault != Fault::kNone || options.status != 200) return these;
  switch (number / 2 % 4) {
    case 1:
      these.status = 503;
      break;
    case 2:
      these.fault = Fault::kGarbage;
      break;
    case 3:
      these.fault = Fault::kTruncate;
      break;
    default:
      these.fault = Fault::kReset;
      break;
  }
  return these;
}

Reply ReplyTo(const Options& options, std::string_view request_head, std::string_view page,
              unsigned short port) {
  // These two answer before reading the request line.
  switch (options.fault) {
    case Fault::kStall:
      return {.ending = Ending::kHold};
    case Fault::kGarbage:
      // Sent at once, whatever --trickle says.
      return {.head = std::string(kGarbage)};
    default:
      break;
  }
  Reply reply = Answer(options, request_head, page, port);
  if (!reply.failure.empty()) return reply;
  reply.trickle = options.trickle;
  switch (options.fault) {
    case Fault::kStallAfterHeaders:
      reply.body.clear();
      reply.ending = Ending::kHold;
      break;
    case Fault::kReset:
      reply.body.resize(reply.body.size() / 2);
      reply.ending = Ending::kReset;
      break;
    default:
      break;
  }
  return reply;
}

std::string_view ReasonPhrase(int status) {
  for (const Reason& reason : kReasons) {
    if (reason.status == status) return reason.text;
  }
  return "Unknown";
}

}  // namespace ohmlet::sim
