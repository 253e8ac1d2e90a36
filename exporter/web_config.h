// The exporter's web configuration file (--web.config.file), in the format
// that Prometheus's own exporters read: TLS for the listener
// (tls_server_config) and the users of HTTP basic authentication
// (basic_auth_users, each name with a bcrypt hash of its password). Reading
// only; the TLS context and the password check are made from the value
// elsewhere (tls.h, basic_auth.h).
#ifndef OHMLET_EXPORTER_WEB_CONFIG_H_
#define OHMLET_EXPORTER_WEB_CONFIG_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ohmlet::exporter {

// What the listener asks of a client's certificate, by the names of the
// file's client_auth_type. Only the two that verify check the certificate
// against client_ca_file; the others take any certificate at all.
enum class ClientAuth {
  kNoClientCert,
  kRequestClientCert,
  kRequireAnyClientCert,
  kVerifyClientCertIfGiven,
  kRequireAndVerifyClientCert,
};

// The oldest TLS version the listener speaks (min_version).
enum class TlsVersion { kTls12, kTls13 };

// tls_server_config. The paths are as the file gives them, a relative one
// taken from the file's own folder.
struct TlsSettings {
  std::string cert_file;
  std::string key_file;
  ClientAuth client_auth = ClientAuth::kNoClientCert;
  std::string client_ca_file;  // empty when not given
  TlsVersion min_version = TlsVersion::kTls12;
};

// One entry of basic_auth_users.
struct User {
  std::string name;
  std::string bcrypt_hash;
};

// The whole file. No TLS when tls_server_config is missing or empty; no
// authentication when basic_auth_users is missing or empty.
struct WebConfig {
  std::optional<TlsSettings> tls;
  std::vector<User> users;
};

// A file read, or why it could not be.
struct WebConfigResult {
  std::optional<WebConfig> config;
  // One line without its line end, naming the file and what is wrong:
  // "web.yml: line 3: unknown key 'cert' in tls_server_config".
  std::string error;
};

// Reads the YAML text of the file at `path`. Keys the format does not have,
// and keys this exporter does not take, are errors, as a key spelt wrong
// must not leave a listener open that its operator meant to close; so are
// a key given twice, a value of the wrong kind, a user's hash that is not a
// bcrypt hash, a client_auth_type or min_version that is none of the names,
// a certificate without its key (or the other way round), and a verifying
// client_auth_type without client_ca_file. The files it names are read only
// when the TLS context is made.
WebConfigResult ParseWebConfig(std::string_view yaml, std::string_view path);

// Reads the file at `path` and then parses it as ParseWebConfig does.
WebConfigResult ReadWebConfig(const std::string& path);

// Whether `hash` has the form of a bcrypt hash as crypt writes it:
// "$2a$", "$2b$" or "$2y$", a cost from 04 to 31, "$", then the 22 characters
// of the salt and 31 of the hash in bcrypt's base-64 alphabet.
bool IsBcryptHash(std::string_view hash);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_WEB_CONFIG_H_
