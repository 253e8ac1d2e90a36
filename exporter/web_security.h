// What the web configuration file makes of the listener, ready to serve
// with: the TLS context and the password check, loaded together so that a
// file is taken whole or not at all, at start and at every reload; and the
// server's one way to it, the source, which keeps the current load and
// checks passwords with it off the event loop. A build without OpenSSL and
// yaml-cpp (OHMLET_WEB_CONFIG off) has this interface too: its load always
// fails, saying so, and nothing else of it is ever reached.
#ifndef OHMLET_EXPORTER_WEB_SECURITY_H_
#define OHMLET_EXPORTER_WEB_SECURITY_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "exporter/basic_auth.h"
#include "exporter/tls.h"
#include "exporter/web_config.h"

namespace boost::asio {
class io_context;
}  // namespace boost::asio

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

// What a request's credentials come to.
enum class Authorization { kPass, kRefuse, kBusy };

namespace detail {
struct WebSecuritySourceState;
}  // namespace detail

// The file's current load, replaced by Reload, and the pool that checks
// passwords (password_pool.h). Connections take the current load as they
// start and keep it to their end.
class WebSecuritySource {
 public:
  // REQUIRES: `context` outlives the source and is run by one thread, on
  // which every call is made.
  WebSecuritySource(std::string path, std::shared_ptr<const WebSecurity> first,
                    boost::asio::io_context& context);
  ~WebSecuritySource();
  WebSecuritySource(const WebSecuritySource&) = delete;
  WebSecuritySource& operator=(const WebSecuritySource&) = delete;

  std::shared_ptr<const WebSecurity> Current() const;

  // Loads the file again. When that fails, the current load stays and the
  // error line is given; the empty text when the new one is in place.
  std::string Reload();

  const std::string& path() const;

  // From now on, loads the file again on each SIGHUP, on the context's
  // thread, and hands `log` the line to write: "read FILE again", or the
  // error and that the load before stays.
  void ReloadOnHangUp(std::function<void(const std::string& line)> log);

  // The verdict of `security`'s users on a request's Authorization header
  // (nothing when it has none): at once when no hash is needed, else
  // nothing, and `done` is called later on the context's thread with it.
  std::optional<Authorization> Authorize(const WebSecurity& security,
                                         std::optional<std::string_view> header,
                                         std::function<void(Authorization)> done);

 private:
  std::unique_ptr<detail::WebSecuritySourceState> state_;
};

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_WEB_SECURITY_H_
