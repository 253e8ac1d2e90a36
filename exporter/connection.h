// A client connection of the exporter's server over any Beast stream whose
// lowest layer is a beast::tcp_stream (plain TCP, or TLS over it), the body
// type of its answers, and what every connection shares. Included by
// server.cpp, and by tls_connection.cpp for the TLS stream, which only a
// build with OpenSSL has (OHMLET_WEB_CONFIG).
//
// Each wait has its bound: a request head within kHeadPatience, the next
// request on a kept-alive connection within kIdlePatience, an answer taken
// within kWritePatience; a TLS handshake within kHeadPatience. Every request
// passes the server's checks, and the web configuration's password check,
// before it is routed. The connection holds its place in the table and in
// the counts through its own lifetime, so that however it ends, they are
// given back.
#ifndef OHMLET_EXPORTER_CONNECTION_H_
#define OHMLET_EXPORTER_CONNECTION_H_

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/optional.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/budget.h"
#include "exporter/connection_table.h"
#include "exporter/exposition.h"
#include "exporter/host_check.h"
#include "exporter/options.h"
#include "exporter/router.h"
#include "exporter/scraper.h"
#include "exporter/self_metrics.h"
#include "exporter/web_security.h"

namespace ohmlet::exporter::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace beast_http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;
using std::chrono::milliseconds;

// A request head (request line and headers) longer than this is refused, and
// so is a request line longer than kRequestLineLimit.
constexpr std::uint32_t kHeadLimit = 8 * 1024;
constexpr std::size_t kRequestLineLimit = 4 * 1024;
// How long a request head may take once it is waited for: from the accept
// for the first, from its first byte on a kept-alive connection.
constexpr milliseconds kHeadPatience{10000};
// How long a kept-alive connection waits for the next request to begin.
constexpr milliseconds kIdlePatience{60000};
// How long the client may take to take an answer.
constexpr milliseconds kWritePatience{10000};
// What a waiting connection reads at once, and what each piece of an
// exposition answer holds.
constexpr std::size_t kIdleRead = 512;
constexpr std::size_t kAnswerPiece = 64 * 1024;
using Request = beast_http::request<beast_http::empty_body>;

// The body of every answer: a short text as it is, or an exposition text made
// piece by piece from its families as the serializer asks for it.
struct AnswerBody {
  struct value_type {
    std::string text;
    std::shared_ptr<const std::vector<Family>> families;
    std::uint64_t families_size = 0;
  };

  static std::uint64_t size(const value_type& body) {
    return body.families ? body.families_size : body.text.size();
  }

  class writer {
   public:
    using const_buffers_type = asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(const beast_http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

    void init(error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(error_code& ec) {
      ec = {};
      if (!body_.families) {
        if (std::exchange(sent_, true)) return boost::none;
        return {{const_buffers_type(body_.text.data(), body_.text.size()), false}};
      }
      try {
        if (!pieces_) pieces_.emplace(*body_.families);
        const std::string_view piece = pieces_->Next(kAnswerPiece);
        if (piece.empty()) return boost::none;
        return {{const_buffers_type(piece.data(), piece.size()), !pieces_->done()}};
      } catch (const std::bad_alloc&) {
        // The answer cannot go on: the connection ends, the exporter does not.
        ec = make_error_code(boost::system::errc::not_enough_memory);
        return boost::none;
      }
    }

   private:
    const value_type& body_;
    std::optional<ExpositionWriter> pieces_;
    bool sent_ = false;
  };
};

using Response = beast_http::response<AnswerBody>;

// A check every request passes before it is routed; an answer ends the
// request with it. Authentication and the Host header are checked here.
using RequestCheck = std::function<std::optional<Answer>(const Request&)>;

// The Host header check against DNS rebinding (exporter/host_check.h).
inline RequestCheck HostCheck(const Options& options) {
  return [rule = MakeHostRule(ParseIpAddress(options.listen_address).value_or(IpAddress{}),
                              options.web_hosts)](const Request& request) -> std::optional<Answer> {
    std::vector<std::string_view> hosts;
    for (auto [at, end] = request.equal_range(beast_http::field::host); at != end; ++at) {
      hosts.emplace_back(at->value().data(), at->value().size());
    }
    switch (CheckHost(rule, hosts)) {
      case HostVerdict::kServe:
        break;
      case HostVerdict::kMalformed:
        return PlainAnswer(400, "give one Host header, host[:port]\n");
      case HostVerdict::kMisdirected:
        return PlainAnswer(421, "this exporter does not serve that Host; see --web.host\n");
    }
    return std::nullopt;
  };
}

// What every connection shares: the options, the limits and what keeps them.
struct Shared {
  // REQUIRES: `web`, when there is one, outlives the connections.
  Shared(asio::io_context& context, const Options& options, const Limits& limits,
         WebSecuritySource* web)
      : options(options),
        limits(limits),
        web(web),
        memory(options.max_memory),
        table(limits),
        checks{HostCheck(options)},
        scraper(context, options, limits, counters, memory) {}

  const Options& options;
  const Limits limits;
  WebSecuritySource* const web;  // null without --web.config.file
  Counters counters;
  MemoryBudget memory;
  ConnectionTable table;
  std::vector<RequestCheck> checks;
  Scraper scraper;  // last: its pool ends first
};

// What a stream does before its first request, calling done(error_code)
// when it is through: nothing for TCP. The TLS stream's handshake
// specializes it in tls_connection.cpp.
template <class Stream>
struct Opening {
  template <class Done>
  static void Start(Stream&, Done done) {
    done(error_code());
  }
};

// The answer to a request whose credentials do not pass.
inline Answer AuthorizationRefused(Authorization outcome) {
  if (outcome == Authorization::kBusy) {
    return PlainAnswer(503, "too many password checks at once\n");
  }
  Answer answer = PlainAnswer(401, "give a user name and password\n");
  answer.challenge = true;
  return answer;
}

// One client connection over `Stream`, a Beast stream whose lowest layer is
// a beast::tcp_stream, under the web configuration `security` (null without
// one).
template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(Shared& shared, Stream stream, std::shared_ptr<const WebSecurity> security)
      : shared_(shared), stream_(std::move(stream)), security_(std::move(security)) {}
  ~Connection() {
    if (id_ != 0) {
      shared_.table.Leave(id_);
      --shared_.counters.connections;
    }
  }

  tcp::socket& socket() { return beast::get_lowest_layer(stream_).socket(); }

  // REQUIRES: `id` is the connection's place in the table.
  void Start(ConnectionTable::Id id) {
    id_ = id;
    ++shared_.counters.connections;
    beast::get_lowest_layer(stream_).expires_after(kHeadPatience);
    Opening<Stream>::Start(stream_, [self = this->shared_from_this()](error_code ec) {
      self->Guarded([&] {
        // A client that speaks no TLS to a TLS listener, plain HTTP
        // included, is answered nothing.
        if (ec) return self->End();
        self->ReadHead();
      });
    });
  }

  // Ends the connection from outside, as the table does to make room.
  void Close() { beast::get_lowest_layer(stream_).close(); }

 private:
  void ReadHead() {
    parser_.emplace();
    parser_->header_limit(kHeadLimit);
    beast::get_lowest_layer(stream_).expires_after(kHeadPatience);
    beast_http::async_read(stream_, buffer_, *parser_,
                           [self = this->shared_from_this()](error_code ec, std::size_t) {
                             self->Guarded([&] { self->OnRequest(ec); });
                           });
  }

  // A kept-alive connection: waits for the first byte of the next request,
  // then gives the rest of its head kHeadPatience.
  void Idle() {
    shared_.table.Waiting(id_);
    if (buffer_.size() > 0) return ReadHead();
    buffer_.shrink_to_fit();
    beast::get_lowest_layer(stream_).expires_after(kIdlePatience);
    stream_.async_read_some(buffer_.prepare(kIdleRead),
                            [self = this->shared_from_this()](error_code ec, std::size_t bytes) {
                              self->Guarded([&] {
                                if (ec) return self->End();
                                self->buffer_.commit(bytes);
                                self->shared_.table.Waiting(self->id_);
                                self->ReadHead();
                              });
                            });
  }

  void OnRequest(error_code ec) {
    if (ec == beast_http::error::header_limit) {
      // The parser takes the request line whole, before any header: without
      // a target, it was the request line that did not fit; a target that
      // fitted but is longer than a request line may be is as much too long.
      const std::size_t target = parser_->get().target().size();
      return Refuse(target == 0 || target > kRequestLineLimit ? 414 : 431);
    }
    if (ec == beast_http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted) {
      return End();
    }
    if (ec) return Refuse(400);
    shared_.table.Working(id_);
    const Request& request = parser_->get();
    if (request.target().size() > kRequestLineLimit) return Refuse(414);
    keep_alive_ = request.keep_alive();
    head_only_ = request.method() == beast_http::verb::head;
    if (request.method() != beast_http::verb::get && !head_only_) {
      Answer answer = PlainAnswer(405, "GET or HEAD only\n");
      answer.allow_header = true;
      return Write(std::move(answer));
    }
    for (const RequestCheck& check : shared_.checks) {
      if (std::optional<Answer> refusal = check(request)) return Write(std::move(*refusal));
    }
    if (security_) {
      const auto header = request.find(beast_http::field::authorization);
      // A hash, when one is needed, runs off the loop: the request waits.
      const std::optional<Authorization> now = shared_.web->Authorize(
          *security_,
          header == request.end() ? std::nullopt
                                  : std::optional<std::string_view>(std::string_view(
                                        header->value().data(), header->value().size())),
          [self = this->shared_from_this()](Authorization outcome) {
            self->Guarded([&] { self->Authorized(outcome); });
          });
      if (now) Authorized(*now);
      return;
    }
    Dispatch();
  }

  void Authorized(Authorization outcome) {
    if (outcome != Authorization::kPass) return Write(AuthorizationRefused(outcome));
    Dispatch();
  }

  // Routes the request that passed every check, and answers it or starts its
  // scrape.
  void Dispatch() {
    const Request& request = parser_->get();
    const auto timeout = request.find("X-Prometheus-Scrape-Timeout-Seconds");
    const std::string_view timeout_value =
        timeout == request.end()
            ? std::string_view()
            : std::string_view(timeout->value().data(), timeout->value().size());
    Routed routed =
        Route({std::string_view(request.target().data(), request.target().size()), timeout_value},
              shared_.options, shared_.counters, shared_.memory.in_use());
    if (routed.answer) return Write(std::move(*routed.answer));
    shared_.scraper.Start(std::move(routed.host), routed.scrape_timeout,
                          [self = this->shared_from_this()](Answer answer) {
                            self->Guarded([&] { self->Write(std::move(answer)); });
                          });
  }

  void Refuse(int status) {
    keep_alive_ = false;
    head_only_ = false;
    Write(PlainAnswer(
        status,
        std::string(beast_http::obsolete_reason(static_cast<beast_http::status>(status))) + "\n"));
  }

  void Write(Answer answer) {
    answer_ = std::move(answer);
    response_.emplace(static_cast<beast_http::status>(answer_.status), 11);
    response_->set(beast_http::field::server, beast::string_view(kProgram.data(), kProgram.size()));
    response_->set(beast_http::field::content_type,
                   beast::string_view(answer_.content_type.data(), answer_.content_type.size()));
    if (answer_.allow_header) response_->set(beast_http::field::allow, "GET, HEAD");
    if (answer_.challenge) {
      response_->set(
          beast_http::field::www_authenticate,
          beast::string_view(kAuthenticateChallenge.data(), kAuthenticateChallenge.size()));
    }
    response_->body() = {std::move(answer_.text), answer_.families, answer_.families_size};
    response_->keep_alive(keep_alive_);
    response_->prepare_payload();
    serializer_.emplace(*response_);
    beast::get_lowest_layer(stream_).expires_after(kWritePatience);
    auto written = [self = this->shared_from_this()](error_code ec, std::size_t) {
      self->Guarded([&] { self->Written(ec); });
    };
    if (head_only_) {
      beast_http::async_write_header(stream_, *serializer_, std::move(written));
    } else {
      beast_http::async_write(stream_, *serializer_, std::move(written));
    }
  }

  void Written(error_code ec) {
    serializer_.reset();
    response_.reset();
    answer_ = Answer();
    if (ec || !keep_alive_) return End();
    Idle();
  }

  void End() {
    error_code ignored;
    socket().shutdown(tcp::socket::shutdown_send, ignored);
    beast::get_lowest_layer(stream_).close();
  }

  // A failure inside one step, such as a lack of memory, ends this
  // connection alone.
  template <typename Step>
  void Guarded(Step step) {
    try {
      step();
    } catch (...) {
      End();
    }
  }

  Shared& shared_;
  Stream stream_;
  const std::shared_ptr<const WebSecurity> security_;
  ConnectionTable::Id id_ = 0;
  beast::flat_buffer buffer_{kHeadLimit + 4096};
  std::optional<beast_http::request_parser<beast_http::empty_body>> parser_;
  std::optional<Response> response_;
  std::optional<beast_http::response_serializer<AnswerBody>> serializer_;
  Answer answer_;  // what the answer being written holds: its memory, its families
  bool keep_alive_ = false;
  bool head_only_ = false;
};

// Places a new connection over `stream`, from the client at `peer`, in the
// table and starts it; one that finds no room is counted busy and its
// socket handed to turn_away(tcp::socket&).
template <class Stream, class TurnAway>
void Admit(Shared& shared, Stream stream, const std::string& peer,
           std::shared_ptr<const WebSecurity> security, TurnAway turn_away) {
  auto connection =
      std::make_shared<Connection<Stream>>(shared, std::move(stream), std::move(security));
  std::weak_ptr<Connection<Stream>> weak = connection;
  const std::optional<ConnectionTable::Id> id = shared.table.Enter(peer, [weak] {
    if (auto open = weak.lock()) open->Close();
  });
  shared.counters.evicted = shared.table.evicted();
  if (!id) {
    shared.counters.Fail(Cause::kBusy);
    turn_away(connection->socket());
    return;
  }
  connection->Start(*id);
}

// Admit for a connection over TLS with the context of `security`
// (tls_connection.cpp). One that finds no room is closed: nothing can be
// said to it before its handshake.
// REQUIRES: security->tls.
void AdmitTls(Shared& shared, tcp::socket socket, const std::string& peer,
              std::shared_ptr<const WebSecurity> security);

}  // namespace ohmlet::exporter::detail

#endif  // OHMLET_EXPORTER_CONNECTION_H_
