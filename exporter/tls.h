// The listener's TLS: an Asio SSL context made from the web configuration's
// tls_server_config, over the system's OpenSSL. Asio's SSL headers stay in
// tls.cpp and in the server, which makes its streams with the context.
#ifndef OHMLET_EXPORTER_TLS_H_
#define OHMLET_EXPORTER_TLS_H_

#include <memory>
#include <string>

#include "exporter/web_config.h"

namespace boost::asio::ssl {
class context;
}  // namespace boost::asio::ssl

namespace ohmlet::exporter {

// A context made, or why it could not be.
struct TlsContextResult {
  std::shared_ptr<boost::asio::ssl::context> context;
  // One line naming the setting and the file: "key_file /etc/x.key: ...".
  std::string error;
};

// A server context that presents the certificate chain of cert_file with the
// key of key_file, speaks min_version and later, and asks for and checks a
// client's certificate as client_auth says, against the certificates of
// client_ca_file where it verifies. A key protected by a passphrase is
// refused, never asked for on the terminal. The files are read here, once.
TlsContextResult MakeTlsContext(const TlsSettings& settings);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_TLS_H_
