// StartHttpGet over Boost.Beast and Asio: the client's one translation unit
// of network operations. Every operation is asynchronous, because only
// asynchronous operations can be timed out: the stream's expiry is set again
// before the connect, the write and each single read, and never further out
// than the end of the whole exchange. Each GET keeps its state in one object
// that its pending handlers share, all of them on its own strand.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/basic_stream.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/system/system_error.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/async_get.h"
#include "http/client.h"
#include "http/name_lookup.h"
#include "http/reply_reader.h"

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

using Strand = asio::strand<asio::io_context::executor_type>;
using Stream = beast::basic_stream<tcp, Strand, beast::unlimited_rate_policy>;
using Request = beast_http::request<beast_http::empty_body>;

// One GET, from the URL to the result. Each step starts one asynchronous
// operation whose handler holds the GET and takes the next step.
class Get : public std::enable_shared_from_this<Get> {
 public:
  Get(asio::io_context& context, std::string_view url, const HttpGetOptions& options)
      : strand_(asio::make_strand(context)),
        url_text_(url),
        options_(options),
        budget_(options.timeouts.exchange),
        stream_(strand_),
        reader_(options_) {}

  ~Get() {
    if (ticket_) ticket_->Abandon();
  }

  Get(const Get&) = delete;
  Get& operator=(const Get&) = delete;

  // Takes `done` and queues the first step. Should queueing fail, `done` is
  // given back and the exception goes on.
  void Launch(HttpGetDone& done) {
    done_ = std::move(done);
    try {
      asio::post(strand_, [self = shared_from_this()] { self->Step([&] { self->Start(); }); });
    } catch (...) {
      done = std::move(done_);
      throw;
    }
  }

 private:
  // Runs one step. Whatever it throws ends the GET with a failure, and the
  // result is handed on after the step, so that `done` is called outside
  // it.
  template <class Body>
  void Step(Body body) {
    try {
      body();
    } catch (const boost::system::system_error&) {
      // The system refused a socket or timer outright.
      Finish(HttpFailure::kConnectFailed);
    } catch (...) {
      // A lack of memory, or a library refusing what the reply holds: either
      // way the reply cannot be had.
      Finish(HttpFailure::kUnexpectedError);
    }
    if (!result_ || !done_) return;
    const HttpGetDone done = std::move(done_);
    done_ = nullptr;
    done(std::move(*result_));
  }

  // Ends the GET once: later handlers find it finished and do nothing.
  void Finish(HttpFailure failure, HttpReply reply = {}) {
    if (result_) return;
    error_code ignored;
    stream_.socket().close(ignored);
    if (timer_) timer_->cancel();
    if (ticket_) ticket_->Abandon();
    result_.emplace();
    result_->failure = failure;
    if (failure == HttpFailure::kNone) result_->reply = std::move(reply);
  }

  bool finished() const { return result_.has_value(); }

  void Start() {
    url_ = ParseHttpUrl(url_text_);
    if (!url_) return Finish(HttpFailure::kInvalidUrl);
    std::optional<Addresses> literal = detail::LiteralAddress(*url_);
    if (!literal) return LookUp();
    if (literal->failure != HttpFailure::kNone) return Finish(literal->failure);
    Connect(literal->endpoints);
  }

  // A name is looked up on a lookup thread while a timer runs here; the
  // first of the two to end ends the lookup.
  void LookUp() {
    const Budget::Slice slice = budget_.For(options_.timeouts.resolve);
    timer_.emplace(strand_);
    timer_->expires_after(slice.length);
    ticket_ = std::make_shared<detail::LookupTicket>(
        url_->host, url_->port, [get = weak_from_this(), strand = strand_](Addresses addresses) {
          asio::post(strand, [get, addresses = std::move(addresses)] {
            if (const std::shared_ptr<Get> self = get.lock()) {
              self->Step([&] { self->Resolved(addresses); });
            }
          });
        });
    timer_->async_wait([self = shared_from_this(), cut = slice.cut](error_code ec) {
      self->Step([&] {
        if (ec || self->finished()) return;
        self->Finish(cut ? HttpFailure::kExchangeTimedOut : HttpFailure::kResolveTimedOut);
      });
    });
    detail::Submit(strand_.context(), ticket_);
  }

  void Resolved(const Addresses& addresses) {
    if (finished()) return;
    timer_->cancel();
    ticket_.reset();
    if (addresses.failure != HttpFailure::kNone) return Finish(addresses.failure);
    Connect(addresses.endpoints);
  }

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

  // The handler of a connect or a write: the phase's failures, or the next
  // step.
  auto Then(HttpFailure timed_out, HttpFailure failed, void (Get::*next)()) {
    return [self = shared_from_this(), timed_out, failed, next](error_code ec, const auto&) {
      self->Step([&] {
        if (self->finished()) return;
        if (ec == beast::error::timeout) return self->Finish(self->TimedOut(timed_out));
        if (ec) return self->Finish(failed);
        (self.get()->*next)();
      });
    };
  }

  void Connect(const std::vector<tcp::endpoint>& endpoints) {
    if (!Expire(options_.timeouts.connect)) return Finish(HttpFailure::kExchangeTimedOut);
    stream_.async_connect(
        endpoints, Then(HttpFailure::kConnectTimedOut, HttpFailure::kConnectFailed, &Get::Send));
  }

  void Send() {
    request_.emplace(beast_http::verb::get, url_->target, 11);
    request_->set(beast_http::field::host, url_->authority);
    request_->set(beast_http::field::connection, "close");
    if (!Expire(options_.timeouts.send)) return Finish(HttpFailure::kExchangeTimedOut);
    beast_http::async_write(
        stream_, *request_,
        Then(HttpFailure::kSendTimedOut, HttpFailure::kSendFailed, &Get::Receive));
  }

  // Hands what has come to the reader, and reads again while the reply is
  // not whole, so that every single wait for data has its own time-out.
  void Receive() {
    const std::optional<HttpFailure> verdict = reader_.Advance();
    if (verdict) return Finish(*verdict, reader_.TakeReply());
    if (!Expire(options_.timeouts.receive)) return Finish(HttpFailure::kExchangeTimedOut);
    stream_.async_read_some(reader_.Space(),
                            [self = shared_from_this()](error_code ec, std::size_t got) {
                              self->Step([&] { self->Received(ec, got); });
                            });
  }

  void Received(error_code ec, std::size_t got) {
    if (finished()) return;
    reader_.Took(got);
    if (ec == asio::error::eof) {
      const HttpFailure failure = reader_.AtEnd();
      return Finish(failure, failure == HttpFailure::kNone ? reader_.TakeReply() : HttpReply{});
    }
    if (ec == beast::error::timeout) return Finish(TimedOut(HttpFailure::kReceiveTimedOut));
    if (ec && got == 0) return Finish(HttpFailure::kConnectionBroken);
    Receive();
  }

  Strand strand_;
  const std::string url_text_;
  const HttpGetOptions options_;
  const Budget budget_;
  Stream stream_;
  detail::ReplyReader reader_;
  std::optional<HttpUrl> url_;
  std::optional<Request> request_;                // alive while it is written
  std::optional<asio::steady_timer> timer_;       // the name lookup's
  std::shared_ptr<detail::LookupTicket> ticket_;  // the name lookup under way
  bool cut_ = false;                              // the last expiry was the end of the exchange
  HttpGetDone done_;
  std::optional<HttpResult> result_;  // once finished
};

}  // namespace

void StartHttpGet(asio::io_context& context, std::string_view url, const HttpGetOptions& options,
                  HttpGetDone done) {
  HttpFailure failure = HttpFailure::kUnexpectedError;
  try {
    std::make_shared<Get>(context, url, options)->Launch(done);
    return;
  } catch (const boost::system::system_error&) {
    failure = HttpFailure::kConnectFailed;
  } catch (...) {
  }
  asio::post(context, [done = std::move(done), failure] {
    HttpResult result;
    result.failure = failure;
    done(std::move(result));
  });
}

}  // namespace ohmlet::http
