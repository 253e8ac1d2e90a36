// HttpGet over Boost.Beast and Asio: the one translation unit that includes
// them. Every operation is asynchronous on an io_context that this thread
// runs, because only asynchronous operations can be timed out: the stream's
// expiry is set again before the connect, the write and each single read, and
// never further out than the end of the whole exchange. Whatever is not body
// data (heads, chunk size lines, trailers) is bounded too, since Beast's
// parser holds each of those whole before it takes any of it.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/write.hpp>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "http/client.h"
#include "http/content_coding.h"
#include "http/decoded_body.h"
#include "http/head.h"
#include "http/name_lookup.h"

namespace ohmlet::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace beast_http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;
using detail::Addresses;
using detail::Budget;
using detail::Clock;
using detail::Resolve;
using detail::RunUntil;

// Each read asks for at most this much; the parser copies it into the body.
constexpr std::size_t kReadPiece = 64 * 1024;
// A status line and headers longer than this are not a reply we can use.
// They are counted as the parser reads them, after the head normaliser: a
// line that ended in a bare LF counts a CR more.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// The parser takes a chunk's size line (extensions included), and the last
// chunk with the trailer, only whole; each may be this long at most. That
// also keeps each trailer field below the 64 KiB that Beast's fields
// container can hold.
constexpr std::size_t kChunkMetadataLimit = 64 * 1024;
// Interim replies (1xx) skipped before the final reply.
constexpr int kInterimReplyLimit = 8;

using ReplyParser = beast_http::response_parser<detail::DecodedBody>;

// The values of every field of this name, joined by commas.
std::string FieldList(const beast_http::fields& fields, beast_http::field name) {
  std::string list;
  for (auto [at, end] = fields.equal_range(name); at != end; ++at) {
    if (!list.empty()) list += ',';
    list.append(at->value().data(), at->value().size());
  }
  return list;
}

// Whether a Transfer-Encoding list is the one coding Beast takes off: chunked,
// alone. The parser reads any other list as a body up to the end of the
// connection, coded as it came.
bool OnlyChunked(beast::string_view list) {
  const std::size_t first = list.find_first_not_of(" \t");
  const std::size_t last = list.find_last_not_of(" \t");
  return first != beast::string_view::npos &&
         beast::iequals(list.substr(first, last - first + 1), "chunked");
}

// An interim reply, to be skipped: any 1xx but 101, which would end HTTP on
// this connection.
bool IsInterim(unsigned status) { return status / 100 == 1 && status != 101; }

// One exchange on one connection.
class Exchange {
 public:
  Exchange(const HttpUrl& url, const HttpGetOptions& options, const Budget& budget)
      : url_(url), options_(options), budget_(budget) {}

  HttpResult Run(const std::vector<tcp::endpoint>& endpoints) {
    HttpResult result;
    result.failure = Connect(endpoints);
    if (result.failure == HttpFailure::kNone) result.failure = Send();
    if (result.failure == HttpFailure::kNone) result.failure = Receive(result.reply);
    error_code ignored;
    stream_.socket().close(ignored);
    return result;
  }

 private:
  // Sets the stream's expiry for one operation; false when no time is left.
  bool Expire(std::chrono::milliseconds phase) {
    const Budget::Slice slice = budget_.For(phase);
    cut_ = slice.cut;
    if (slice.length <= Clock::duration::zero()) return false;
    stream_.expires_after(slice.length);
    return true;
  }

  HttpFailure TimedOut(HttpFailure phase_failure) const {
    return cut_ ? HttpFailure::kExchangeTimedOut : phase_failure;
  }

  HttpFailure Connect(const std::vector<tcp::endpoint>& endpoints) {
    if (!Expire(options_.timeouts.connect)) return HttpFailure::kExchangeTimedOut;
    bool done = false;
    error_code ec;
    stream_.async_connect(endpoints, [&](error_code result, const tcp::endpoint&) {
      ec = result;
      done = true;
    });
    RunUntil(context_, done);
    if (ec == beast::error::timeout) return TimedOut(HttpFailure::kConnectTimedOut);
    if (ec) return HttpFailure::kConnectFailed;
    return HttpFailure::kNone;
  }

  HttpFailure Send() {
    beast_http::request<beast_http::empty_body> request(beast_http::verb::get, url_.target, 11);
    request.set(beast_http::field::host, url_.authority);
    request.set(beast_http::field::connection, "close");
    if (!Expire(options_.timeouts.send)) return HttpFailure::kExchangeTimedOut;
    bool done = false;
    error_code ec;
    beast_http::async_write(stream_, request, [&](error_code result, std::size_t) {
      ec = result;
      done = true;
    });
    RunUntil(context_, done);
    if (ec == beast::error::timeout) return TimedOut(HttpFailure::kSendTimedOut);
    if (ec) return HttpFailure::kSendFailed;
    return HttpFailure::kNone;
  }

  // Reads piece by piece and hands each piece to the parser, so that every
  // single wait for data has its own time-out. Each head goes through the
  // normaliser on its way; the bytes after it go as they came.
  HttpFailure Receive(HttpReply& reply) {
    std::optional<ReplyParser> parser;
    NewParser(parser);
    int interim_replies = 0;
    detail::HeadNormaliser head;
    beast::flat_buffer buffer;
    std::string piece(kReadPiece, '\0');
    bool header_seen = false;
    for (;;) {
      while (buffer.size() > 0 && !parser->is_done()) {
        // No more than the limit at a time: the parser takes a chunk size
        // line or a trailer only whole, so one that the slice cannot hold
        // is too long.
        const auto slice = beast::buffers_prefix(kChunkMetadataLimit, buffer.data());
        error_code ec;
        const std::size_t used = parser->put(slice, ec);
        buffer.consume(used);
        if (ec == beast_http::error::need_more) {
          if (header_seen && used == 0 && buffer.size() >= kChunkMetadataLimit) {
            return HttpFailure::kChunkMetadataTooLarge;
          }
          break;
        }
        if (ec) return ParseFailure(*parser, ec);
        if (used == 0) break;  // the parser waits for more than is here
        if (!header_seen && parser->is_header_done()) {
          if (IsInterim(parser->get().result_int())) {
            // Its head was all of it; the final reply follows, and what came
            // after this head is the start of that reply's head.
            if (++interim_replies > kInterimReplyLimit) return HttpFailure::kTooManyInterimReplies;
            NewParser(parser);
            head = {};
            const std::string rest = TakeAll(buffer);
            Hand(rest, head, buffer);
            continue;
          }
          header_seen = true;
          bool read_body = false;
          const HttpFailure failure = TakeHeader(*parser, reply, read_body);
          if (failure != HttpFailure::kNone || !read_body) return failure;
        }
      }
      if (parser->is_done()) break;

      if (!Expire(options_.timeouts.receive)) return HttpFailure::kExchangeTimedOut;
      bool done = false;
      error_code ec;
      std::size_t got = 0;
      stream_.async_read_some(asio::buffer(piece), [&](error_code result, std::size_t n) {
        ec = result;
        got = n;
        done = true;
      });
      RunUntil(context_, done);
      Hand(std::string_view(piece).substr(0, got), head, buffer);
      if (ec == asio::error::eof) {
        // The end of the connection ends a body that has neither a length
        // nor chunks; for any other reply it comes too early.
        if (!header_seen) return HttpFailure::kConnectionBroken;
        error_code eof_error;
        parser->put_eof(eof_error);
        if (eof_error) return ParseFailure(*parser, eof_error);
        break;
      }
      if (ec == beast::error::timeout) return TimedOut(HttpFailure::kReceiveTimedOut);
      if (ec && got == 0) return HttpFailure::kConnectionBroken;
    }
    reply.body = std::move(parser->get().body().bytes);
    return HttpFailure::kNone;
  }

  // Appends bytes from the connection to what the parser reads: those of a
  // head normalised, any after its end as they came.
  static void Hand(std::string_view raw, detail::HeadNormaliser& head, beast::flat_buffer& buffer) {
    std::string normalised;
    const std::size_t taken = head.done() ? 0 : head.Put(raw, normalised);
    Append(normalised, buffer);
    Append(raw.substr(taken), buffer);
  }

  static void Append(std::string_view bytes, beast::flat_buffer& buffer) {
    if (bytes.empty()) return;
    const auto space = buffer.prepare(bytes.size());
    std::memcpy(space.data(), bytes.data(), bytes.size());
    buffer.commit(bytes.size());
  }

  static std::string TakeAll(beast::flat_buffer& buffer) {
    std::string bytes(static_cast<const char*>(buffer.data().data()), buffer.size());
    buffer.consume(buffer.size());
    return bytes;
  }

  // A parser for the next reply on the connection, each message needing one
  // of its own.
  void NewParser(std::optional<ReplyParser>& parser) const {
    parser.reset();
    parser.emplace();
    parser->header_limit(kHeaderLimit);
    parser->body_limit(options_.body_limit);
    parser->get().body().limit = options_.body_limit;
  }

  // Notes the status and content type of the final reply, and how its body
  // is to be read; `read_body` is false when the body is not wanted.
  HttpFailure TakeHeader(ReplyParser& parser, HttpReply& reply, bool& read_body) const {
    const auto& header = parser.get();
    reply.status = static_cast<int>(header.result_int());
    const auto content_type = header.find(beast_http::field::content_type);
    if (content_type != header.end()) reply.content_type = std::string(content_type->value());
    read_body = reply.status == 200 || options_.read_body_of_any_status;
    if (!read_body) return HttpFailure::kNone;

    if (header.count(beast_http::field::transfer_encoding) != 0 &&
        !OnlyChunked(FieldList(header, beast_http::field::transfer_encoding))) {
      return HttpFailure::kUnsupportedCoding;
    }
    const std::optional<ContentCoding> coding =
        ParseContentEncoding(FieldList(header, beast_http::field::content_encoding));
    if (!coding) return HttpFailure::kUnsupportedCoding;
    parser.get().body().coding = *coding;
    return HttpFailure::kNone;
  }

  static HttpFailure ParseFailure(const ReplyParser& parser, error_code ec) {
    const HttpFailure from_body = parser.get().body().failure;
    if (from_body != HttpFailure::kNone) return from_body;
    if (ec == beast_http::error::body_limit) return HttpFailure::kBodyTooLarge;
    if (ec == beast_http::error::partial_message) return HttpFailure::kConnectionBroken;
    return HttpFailure::kNotHttp;
  }

  const HttpUrl& url_;
  const HttpGetOptions& options_;
  const Budget& budget_;
  asio::io_context context_;
  beast::tcp_stream stream_{context_};
  bool cut_ = false;
};

}  // namespace

HttpResult HttpGet(std::string_view url, const HttpGetOptions& options) noexcept {
  HttpResult result;
  try {
    const std::optional<HttpUrl> parsed = ParseHttpUrl(url);
    if (!parsed) {
      result.failure = HttpFailure::kInvalidUrl;
      return result;
    }
    const Budget budget(options.timeouts.exchange);
    const Addresses addresses = Resolve(*parsed, options.timeouts, budget);
    if (addresses.failure != HttpFailure::kNone) {
      result.failure = addresses.failure;
      return result;
    }
    Exchange exchange(*parsed, options, budget);
    return exchange.Run(addresses.endpoints);
  } catch (const boost::system::system_error&) {
    // The system refused a socket or timer outright.
    result = {};
    result.failure = HttpFailure::kConnectFailed;
  } catch (...) {
    // A lack of memory, or a library refusing what the reply holds: either
    // way the reply cannot be had.
    result = {};
    result.failure = HttpFailure::kUnexpectedError;
  }
  return result;
}

}  // namespace ohmlet::http
