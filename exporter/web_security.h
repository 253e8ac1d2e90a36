// What the web configuration file makes of the listener, ready to serve
// with: the TLS context and the password check, loaded together so that a
// file is taken whole or not at all, at start and at every reload.
#ifndef OHMLET_EXPORTER_WEB_SECURITY_H_
#define OHMLET_EXPORTER_WEB_SECURITY_H_

#include <memory>
#include <mutex>
#include <string>

#include "exporter/basic_auth.h"
#include "exporter/tls.h"
#include "exporter/web_config.h"

namespace ohmlet::exporter {

// One loaded file.
struct WebSecurity {
  WebConfig config;
  // Nothing for plain HTTP.
  std::shared_ptr<boost::asio::ssl::context> tls;
  // Never null; passes everything when the file names no users.
  std::shared_ptr<PasswordCheck> passwords;

  // Whether a client must prove who it is: users to log in as, or a client
  // certificate required and verified.
  bool Authenticates() const;
};

struct WebSecurityResult {
  std::shared_ptr<const WebSecurity> security;
  // One line naming the file and what is wrong with it, or with a file it
  // names.
  std::string error;
};

// Reads the file at `path` (ReadWebConfig) and makes its TLS context
// (MakeTlsContext) and password check.
WebSecurityResult LoadWebSecurity(const std::string& path);

// The file's current load, replaced by Reload. Connections take the current
// one as they start and keep it to their end. Safe to use from many threads.
class WebSecuritySource {
 public:
  WebSecuritySource(std::string path, std::shared_ptr<const WebSecurity> first);

  std::shared_ptr<const WebSecurity> Current() const;

  // Loads the file again. When that fails, the current load stays and the
  // error line is given; the empty text when the new one is in place.
  std::string Reload();

  const std::string& path() const { return path_; }

 private:
  const std::string path_;
  mutable std::mutex mutex_;
  std::shared_ptr<const WebSecurity> current_;
};

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_WEB_SECURITY_H_
