// The reading of one reply from the bytes a connection gives, with no input
// or output of its own: each head through the head normaliser, interim
// replies skipped, the final head's rules applied and the body decoded, the
// heads, chunk size lines and trailers bounded, since Beast's parser holds
// each of those whole before it takes any of it. Included by the client's
// Asio translation unit only.
#ifndef OHMLET_HTTP_REPLY_READER_H_
#define OHMLET_HTTP_REPLY_READER_H_

#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <optional>

#include "http/client.h"
#include "http/decoded_body.h"
#include "http/head.h"

namespace ohmlet::http::detail {

// One reply, fed by the reads of its connection.
class ReplyReader {
 public:
  // REQUIRES: `options` outlives the reader.
  explicit ReplyReader(const HttpGetOptions& options);

  // Where the next read from the connection goes: a small piece while a head
  // is coming, which it must pass through the normaliser; the parser's own
  // buffer after that.
  boost::asio::mutable_buffer Space();

  // Takes the first `got` bytes of what the last Space() gave.
  void Took(std::size_t got);

  // Hands what has come to the parser as far as it goes. Nothing while the
  // reply needs more bytes; kNone once the reply is whole, or once the head
  // of a final reply whose body is not wanted is in; else why it fails.
  std::optional<HttpFailure> Advance();

  // At the end of the connection: kNone when that ends the reply (a body
  // with neither a length nor chunks), else why it came too early.
  HttpFailure AtEnd();

  // The reply, once Advance or AtEnd gave kNone.
  HttpReply TakeReply();

 private:
  using Parser = boost::beast::http::response_parser<DecodedBody>;

  void NewParser();
  void Hand(std::string_view raw);
  HttpFailure TakeHeader(bool& read_body);
  HttpFailure ParseFailure(boost::beast::error_code ec) const;

  const HttpGetOptions& options_;
  std::optional<Parser> parser_;
  HeadNormaliser head_;
  boost::beast::flat_buffer buffer_;  // what the parser is yet to take
  int interim_replies_ = 0;
  bool header_seen_ = false;  // the final reply's head
  bool into_buffer_ = false;  // where the last Space() pointed
  HttpReply reply_;
  std::array<char, 4096> head_piece_;
};

}  // namespace ohmlet::http::detail

#endif  // OHMLET_HTTP_REPLY_READER_H_
