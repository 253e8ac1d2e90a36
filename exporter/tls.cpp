// The server's SSL context. The one translation unit of exporter/ besides
// the server that includes Asio's SSL, and so OpenSSL.
#include "exporter/tls.h"

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/verify_context.hpp>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

namespace ohmlet::exporter {
namespace {

namespace ssl = boost::asio::ssl;
using boost::system::error_code;

// Why a file named by `setting` cannot be read at all, or nothing when it
// can: OpenSSL's own report of a missing file says only that it failed.
std::optional<std::string> Unreadable(std::string_view setting, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (file && file.peek() != std::ifstream::traits_type::eof()) return std::nullopt;
  const std::string why = file ? "the file is empty"
                               : "cannot read the file: " + std::generic_category().message(errno);
  return std::string(setting) + " " + path + ": " + why;
}

std::string Failed(std::string_view setting, const std::string& path, std::string_view what,
                   const error_code& ec) {
  return std::string(setting) + " " + path + ": " + std::string(what) +
         " (OpenSSL: " + ec.message() + ")";
}

// The verify mode that client_auth asks for, and whether a certificate that
// comes is taken as it is, unverified.
struct ClientCheck {
  ssl::verify_mode mode;
  bool take_any;
};

ClientCheck CheckFor(ClientAuth auth) {
  switch (auth) {
    case ClientAuth::kNoClientCert:
      return {ssl::verify_none, false};
    case ClientAuth::kRequestClientCert:
      return {ssl::verify_peer, true};
    case ClientAuth::kRequireAnyClientCert:
      return {ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, true};
    case ClientAuth::kVerifyClientCertIfGiven:
      return {ssl::verify_peer, false};
    case ClientAuth::kRequireAndVerifyClientCert:
      return {ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, false};
  }
  return {ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, false};
}

}  // namespace

TlsContextResult MakeTlsContext(const TlsSettings& settings) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  SSL_CTX_set_min_proto_version(
      native, settings.min_version == TlsVersion::kTls13 ? TLS1_3_VERSION : TLS1_2_VERSION);
  // A service has nobody at the terminal: an encrypted key fails to load.
  context->set_password_callback(
      [](std::size_t, ssl::context::password_purpose) { return std::string(); });
  error_code ec;
  if (auto unreadable = Unreadable("cert_file", settings.cert_file)) return {nullptr, *unreadable};
  context->use_certificate_chain_file(settings.cert_file, ec);
  if (ec) {
    return {nullptr, Failed("cert_file", settings.cert_file, "no PEM certificate chain", ec)};
  }
  if (auto unreadable = Unreadable("key_file", settings.key_file)) return {nullptr, *unreadable};
  // OpenSSL checks that the key is the certificate's as it loads it.
  context->use_private_key_file(settings.key_file, ssl::context::pem, ec);
  if (ec) {
    return {nullptr, Failed("key_file", settings.key_file,
                            "no unencrypted PEM key of cert_file's certificate", ec)};
  }
  if (!settings.client_ca_file.empty()) {
    if (auto unreadable = Unreadable("client_ca_file", settings.client_ca_file)) {
      return {nullptr, *unreadable};
    }
    context->load_verify_file(settings.client_ca_file, ec);
    if (ec) {
      return {nullptr,
              Failed("client_ca_file", settings.client_ca_file, "no PEM certificates", ec)};
    }
    // The names of the authorities go to the client, which picks its
    // certificate by them.
    SSL_CTX_set_client_CA_list(native, SSL_load_client_CA_file(settings.client_ca_file.c_str()));
  }
  const ClientCheck check = CheckFor(settings.client_auth);
  context->set_verify_mode(check.mode);
  if (check.take_any) {
    context->set_verify_callback([](bool, ssl::verify_context&) { return true; });
  }
  return {std::move(context), {}};
}

}  // namespace ohmlet::exporter
