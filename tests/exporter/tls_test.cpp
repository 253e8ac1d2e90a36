// The listener's TLS context: handshakes over loopback sockets between a
// server with the context MakeTlsContext makes and a client with or without
// a certificate, for each client_auth_type and min_version; and the one-line
// errors of files that cannot serve.
#include "exporter/tls.h"

#include <gtest/gtest.h>

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/exporter/test_certificates.h"

namespace ohmlet::exporter {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

class Tls : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(testing::TestCertificates::Folder().empty()); }

  static std::string File(const char* name) { return testing::TestCertificates::File(name); }

  static TlsSettings Server(ClientAuth auth = ClientAuth::kNoClientCert, bool with_ca = false) {
    TlsSettings settings;
    settings.cert_file = File("server.crt");
    settings.key_file = File("server.key");
    settings.client_auth = auth;
    if (with_ca) settings.client_ca_file = File("ca.crt");
    return settings;
  }

  // The client's side of one connection.
  struct Client {
    const char* certificate = nullptr;  // "client" or "stranger": NAME.crt and NAME.key
    int max_version = 0;                // an OpenSSL version constant; 0 for the newest
  };

  // Whether the client, which checks the server's certificate against the
  // authority, is served: the server writes a line once its handshake is
  // done, and the client reads it.
  static bool Served(const TlsSettings& settings, const Client& client) {
    const TlsContextResult made = MakeTlsContext(settings);
    EXPECT_TRUE(made.context) << made.error;
    if (!made.context) return false;
    ssl::context client_context(ssl::context::tls_client);
    client_context.set_verify_mode(ssl::verify_peer);
    client_context.load_verify_file(File("ca.crt"));
    if (client.certificate) {
      client_context.use_certificate_chain_file(File(client.certificate) + ".crt");
      client_context.use_private_key_file(File(client.certificate) + ".key", ssl::context::pem);
    }
    if (client.max_version) {
      SSL_CTX_set_max_proto_version(client_context.native_handle(), client.max_version);
    }

    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    ssl::stream<tcp::socket> server(io, *made.context);
    ssl::stream<tcp::socket> connection(io, client_context);
    acceptor.async_accept(server.lowest_layer(), [&](error_code accepted) {
      if (accepted) return;
      server.async_handshake(ssl::stream_base::server, [&](error_code shaken) {
        if (shaken) {
          server.lowest_layer().close();
          return;
        }
        asio::async_write(server, asio::buffer("served\n", 7),
                          [&](error_code, std::size_t) { server.lowest_layer().close(); });
      });
    });
    asio::streambuf received;
    connection.lowest_layer().async_connect(acceptor.local_endpoint(), [&](error_code connected) {
      if (connected) return;
      connection.async_handshake(ssl::stream_base::client, [&](error_code shaken) {
        if (shaken) return;
        asio::async_read(connection, received, [](error_code, std::size_t) {});
      });
    });
    io.run_for(std::chrono::seconds(20));
    return std::string(asio::buffers_begin(received.data()), asio::buffers_end(received.data())) ==
           "served\n";
  }

  // Settings that name these files, and verify clients when a CA is named.
  static TlsSettings Files(const std::string& cert, const std::string& key,
                           const std::string& ca = "") {
    TlsSettings settings;
    settings.cert_file = cert;
    settings.key_file = key;
    settings.client_ca_file = ca;
    if (!ca.empty()) settings.client_auth = ClientAuth::kRequireAndVerifyClientCert;
    return settings;
  }
};

TEST_F(Tls, EachClientAuthTypeAsksForAndChecksWhatItSays) {
  const Client none{};
  const Client ours{"client"};
  const Client stranger{"stranger"};
  const struct {
    ClientAuth auth;
    bool with_ca;
    Client client;
    bool served;
  } cases[] = {
      {ClientAuth::kNoClientCert, false, none, true},
      {ClientAuth::kNoClientCert, false, stranger, true},
      {ClientAuth::kRequestClientCert, false, none, true},
      {ClientAuth::kRequestClientCert, false, stranger, true},
      {ClientAuth::kRequireAnyClientCert, false, none, false},
      {ClientAuth::kRequireAnyClientCert, false, stranger, true},
      {ClientAuth::kVerifyClientCertIfGiven, true, none, true},
      {ClientAuth::kVerifyClientCertIfGiven, true, ours, true},
      {ClientAuth::kVerifyClientCertIfGiven, true, stranger, false},
      {ClientAuth::kRequireAndVerifyClientCert, true, none, false},
      {ClientAuth::kRequireAndVerifyClientCert, true, ours, true},
      {ClientAuth::kRequireAndVerifyClientCert, true, stranger, false},
      // Over TLS 1.2 as well, where the client learns of a refusal within
      // its own handshake.
      {ClientAuth::kRequireAndVerifyClientCert, true, {nullptr, TLS1_2_VERSION}, false},
      {ClientAuth::kRequireAndVerifyClientCert, true, {"client", TLS1_2_VERSION}, true},
      {ClientAuth::kRequireAndVerifyClientCert, true, {"stranger", TLS1_2_VERSION}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Served(Server(c.auth, c.with_ca), c.client), c.served)
        << "client_auth_type " << static_cast<int>(c.auth) << ", client certificate "
        << (c.client.certificate ? c.client.certificate : "none") << ", up to TLS version "
        << c.client.max_version;
  }
}

TEST_F(Tls, SpeaksMinVersionAndLater) {
  TlsSettings tls13 = Server();
  tls13.min_version = TlsVersion::kTls13;
  EXPECT_TRUE(Served(tls13, {}));
  EXPECT_FALSE(Served(tls13, {nullptr, TLS1_2_VERSION}));
  EXPECT_TRUE(Served(Server(), {nullptr, TLS1_2_VERSION}));
  EXPECT_FALSE(Served(Server(), {nullptr, TLS1_1_VERSION}));
}

TEST_F(Tls, PlainHttpGetsNoAnswer) {
  const TlsContextResult made = MakeTlsContext(Server());
  ASSERT_TRUE(made.context) << made.error;
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  ssl::stream<tcp::socket> server(io, *made.context);
  std::optional<error_code> handshake;
  acceptor.async_accept(server.lowest_layer(), [&](error_code) {
    server.async_handshake(ssl::stream_base::server, [&](error_code shaken) {
      handshake = shaken;
      server.lowest_layer().close();
    });
  });
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  asio::write(client, asio::buffer(request));
  io.run_for(std::chrono::seconds(20));
  ASSERT_TRUE(handshake);
  EXPECT_TRUE(*handshake);
  std::string reply(4096, '\0');
  error_code ec;
  reply.resize(client.read_some(asio::buffer(reply), ec));
  EXPECT_EQ(reply.find("HTTP/"), std::string::npos) << reply;
}

TEST_F(Tls, RefusesFilesThatCannotServeInOneLine) {
  const std::string garbage = File("garbage.pem");
  std::ofstream(garbage) << "not a certificate\n";
  const std::string missing = File("missing.pem");
  const std::string empty = File("empty.pem");
  std::ofstream{empty};
  const struct {
    TlsSettings settings;
    std::string error;
  } cases[] = {
      {Files(missing, File("server.key")),
       "cert_file " + missing + ": cannot read the file: No such file or directory"},
      {Files(empty, File("server.key")), "cert_file " + empty + ": the file is empty"},
      {Files(garbage, File("server.key")),
       "cert_file " + garbage + ": no PEM certificate chain (OpenSSL: "},
      {Files(File("server.key"), File("server.key")),
       "cert_file " + File("server.key") + ": no PEM certificate chain (OpenSSL: "},
      {Files(File("server.crt"), missing),
       "key_file " + missing + ": cannot read the file: No such file or directory"},
      {Files(File("server.crt"), garbage),
       "key_file " + garbage + ": no unencrypted PEM key of cert_file's certificate (OpenSSL: "},
      // A passphrase is never asked for.
      {Files(File("server.crt"), File("encrypted.key")),
       "key_file " + File("encrypted.key") +
           ": no unencrypted PEM key of cert_file's certificate (OpenSSL: "},
      {Files(File("server.crt"), File("client.key")),
       "key_file " + File("client.key") +
           ": no unencrypted PEM key of cert_file's certificate (OpenSSL: "},
      {Files(File("server.crt"), File("server.key"), missing),
       "client_ca_file " + missing + ": cannot read the file: No such file or directory"},
      {Files(File("server.crt"), File("server.key"), garbage),
       "client_ca_file " + garbage + ": no PEM certificates (OpenSSL: "},
  };
  for (const auto& c : cases) {
    const TlsContextResult made = MakeTlsContext(c.settings);
    EXPECT_FALSE(made.context) << c.error;
    EXPECT_EQ(made.error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(made.error.find('\n'), std::string::npos) << made.error;
  }
}

}  // namespace
}  // namespace ohmlet::exporter
