// The body type the client's reply parser fills: it decodes the content
// coding as the body arrives, within the body limit. Included by the client's
// reply reader only.
#ifndef OHMLET_HTTP_DECODED_BODY_H_
#define OHMLET_HTTP_DECODED_BODY_H_

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional/optional.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/client.h"
#include "http/content_coding.h"

namespace ohmlet::http::detail {

// A Beast body that decodes the content coding as the body arrives. The
// coding and the limit are set once the header is in; the reader stops the
// parser with the reason in `failure`. `admit`, when set, is asked before
// the bytes' storage grows, the room a Content-Length asks for included.
struct DecodedBody {
  struct value_type {
    ContentCoding coding = ContentCoding::kIdentity;
    std::size_t limit = 0;
    const ContentDecoder::Admit* admit = nullptr;
    std::string bytes;
    HttpFailure failure = HttpFailure::kNone;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
      ec = {};
      decoder_.emplace(body_.coding, body_.limit, body_.admit);
      if (length && body_.coding == ContentCoding::kIdentity) {
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(*length, body_.limit));
        if (body_.admit != nullptr && room > 0 && !(*body_.admit)(room)) {
          return Stop(ContentDecoder::Status::kRefused, ec);
        }
        body_.bytes.reserve(room);
      }
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      std::size_t used = 0;
      for (const auto piece : boost::beast::buffers_range_ref(buffers)) {
        const ContentDecoder::Status status = decoder_->Put(
            std::string_view(static_cast<const char*>(piece.data()), piece.size()), body_.bytes);
        if (status != ContentDecoder::Status::kOk) {
          Stop(status, ec);
          return used;
        }
        used += piece.size();
      }
      ec = {};
      return used;
    }

    void finish(boost::beast::error_code& ec) {
      ec = {};
      // A body of no bytes never had a decoder made.
      if (!decoder_) return;
      const ContentDecoder::Status status = decoder_->Finish();
      if (status != ContentDecoder::Status::kOk) Stop(status, ec);
    }

   private:
    void Stop(ContentDecoder::Status status, boost::beast::error_code& ec) {
      // Any error stops the parser; `failure` says why.
      if (status == ContentDecoder::Status::kTooLarge) {
        body_.failure = HttpFailure::kBodyTooLarge;
        ec = boost::beast::http::error::body_limit;
      } else if (status == ContentDecoder::Status::kRefused) {
        body_.failure = HttpFailure::kBodyRefused;
        ec = boost::beast::errc::make_error_code(boost::beast::errc::not_enough_memory);
      } else {
        body_.failure = HttpFailure::kBadContentCoding;
        ec = boost::beast::errc::make_error_code(boost::beast::errc::illegal_byte_sequence);
      }
    }

    value_type& body_;
    std::optional<ContentDecoder> decoder_;
  };
};

}  // namespace ohmlet::http::detail

#endif  // OHMLET_HTTP_DECODED_BODY_H_
