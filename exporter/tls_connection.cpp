// The exporter's connections over TLS: the connection template of
// connection.h over Beast's SSL stream, with the handshake as its opening.
// A translation unit of its own, so that only a build with OpenSSL
// (OHMLET_WEB_CONFIG) compiles Asio's SSL; web_config_absent.cpp stands in
// for it in a build without.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "exporter/connection.h"

namespace ohmlet::exporter::detail {

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <>
struct Opening<TlsStream> {
  template <class Done>
  static void Start(TlsStream& stream, Done done) {
    stream.async_handshake(asio::ssl::stream_base::server, std::move(done));
  }
};

void AdmitTls(Shared& shared, tcp::socket socket, const std::string& peer,
              std::shared_ptr<const WebSecurity> security) {
  // TLS sends an answer's head and body as records of their own: Nagle's
  // rule would hold the second until the client's delayed acknowledgement,
  // some 40 ms.
  error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  asio::ssl::context& context = *security->tls;
  Admit(shared, TlsStream(std::move(socket), context), peer, std::move(security),
        [](tcp::socket& refused) {
          error_code ignored;
          refused.close(ignored);
        });
}

}  // namespace ohmlet::exporter::detail
