// The reply reader over Beast's parser: what each head, each interim reply
// and each piece of metadata may be, and how a failure of the parser is
// named.
#include "http/reply_reader.h"

#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <cstring>
#include <string>
#include <string_view>

#include "http/content_coding.h"

namespace ohmlet::http::detail {
namespace {

namespace beast = boost::beast;
namespace beast_http = beast::http;
using beast::error_code;

// Each read of a body asks for at most this much; the parser copies it into
// the body.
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

void Append(std::string_view bytes, beast::flat_buffer& buffer) {
  if (bytes.empty()) return;
  const auto space = buffer.prepare(bytes.size());
  std::memcpy(space.data(), bytes.data(), bytes.size());
  buffer.commit(bytes.size());
}

std::string TakeAll(beast::flat_buffer& buffer) {
  std::string bytes(static_cast<const char*>(buffer.data().data()), buffer.size());
  buffer.consume(buffer.size());
  return bytes;
}

}  // namespace

ReplyReader::ReplyReader(const HttpGetOptions& options) : options_(options) { NewParser(); }

boost::asio::mutable_buffer ReplyReader::Space() {
  into_buffer_ = head_.done();
  if (into_buffer_) return buffer_.prepare(kReadPiece);
  return boost::asio::buffer(head_piece_);
}

void ReplyReader::Took(std::size_t got) {
  if (into_buffer_) {
    buffer_.commit(got);
  } else {
    Hand(std::string_view(head_piece_.data(), got));
  }
}

std::optional<HttpFailure> ReplyReader::Advance() {
  while (buffer_.size() > 0 && !parser_->is_done()) {
    // No more than the limit at a time: the parser takes a chunk size line
    // or a trailer only whole, so one that the slice cannot hold is too long.
    const auto slice = beast::buffers_prefix(kChunkMetadataLimit, buffer_.data());
    error_code ec;
    const std::size_t used = parser_->put(slice, ec);
    buffer_.consume(used);
    if (ec == beast_http::error::need_more) {
      if (header_seen_ && used == 0 && buffer_.size() >= kChunkMetadataLimit) {
        return HttpFailure::kChunkMetadataTooLarge;
      }
      break;
    }
    if (ec) return ParseFailure(ec);
    if (used == 0) break;  // the parser waits for more than is here
    if (!header_seen_ && parser_->is_header_done()) {
      if (IsInterim(parser_->get().result_int())) {
        // Its head was all of it; the final reply follows, and what came
        // after this head is the start of that reply's head.
        if (++interim_replies_ > kInterimReplyLimit) return HttpFailure::kTooManyInterimReplies;
        NewParser();
        head_ = {};
        const std::string rest = TakeAll(buffer_);
        Hand(rest);
        continue;
      }
      header_seen_ = true;
      bool read_body = false;
      const HttpFailure failure = TakeHeader(read_body);
      if (failure != HttpFailure::kNone || !read_body) return failure;
    }
  }
  if (parser_->is_done()) return HttpFailure::kNone;
  return std::nullopt;
}

HttpFailure ReplyReader::AtEnd() {
  // The end of the connection ends a body that has neither a length nor
  // chunks; for any other reply it comes too early.
  if (!header_seen_) return HttpFailure::kConnectionBroken;
  error_code ec;
  parser_->put_eof(ec);
  return ec ? ParseFailure(ec) : HttpFailure::kNone;
}

HttpReply ReplyReader::TakeReply() {
  reply_.body = std::move(parser_->get().body().bytes);
  return std::move(reply_);
}

// A parser for the next reply on the connection, each message needing one of
// its own.
void ReplyReader::NewParser() {
  parser_.reset();
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(options_.body_limit);
  DecodedBody::value_type& body = parser_->get().body();
  body.limit = options_.body_limit;
  if (options_.admit_body) body.admit = &options_.admit_body;
}

// Appends bytes from the connection to what the parser reads: those of a
// head normalised, any after its end as they came.
void ReplyReader::Hand(std::string_view raw) {
  std::string normalised;
  const std::size_t taken = head_.done() ? 0 : head_.Put(raw, normalised);
  Append(normalised, buffer_);
  Append(raw.substr(taken), buffer_);
}

// Notes the status and content type of the final reply, and how its body is
// to be read; `read_body` is false when the body is not wanted.
HttpFailure ReplyReader::TakeHeader(bool& read_body) {
  const auto& header = parser_->get();
  reply_.status = static_cast<int>(header.result_int());
  const auto content_type = header.find(beast_http::field::content_type);
  if (content_type != header.end()) reply_.content_type = std::string(content_type->value());
  read_body = reply_.status == 200 || options_.read_body_of_any_status;
  if (!read_body) return HttpFailure::kNone;

  if (header.count(beast_http::field::transfer_encoding) != 0 &&
      !OnlyChunked(FieldList(header, beast_http::field::transfer_encoding))) {
    return HttpFailure::kUnsupportedCoding;
  }
  const std::optional<ContentCoding> coding =
      ParseContentEncoding(FieldList(header, beast_http::field::content_encoding));
  if (!coding) return HttpFailure::kUnsupportedCoding;
  parser_->get().body().coding = *coding;
  return HttpFailure::kNone;
}

HttpFailure ReplyReader::ParseFailure(error_code ec) const {
  const HttpFailure from_body = parser_->get().body().failure;
  if (from_body != HttpFailure::kNone) return from_body;
  if (ec == beast_http::error::body_limit) return HttpFailure::kBodyTooLarge;
  if (ec == beast_http::error::partial_message) return HttpFailure::kConnectionBroken;
  return HttpFailure::kNotHttp;
}

}  // namespace ohmlet::http::detail
