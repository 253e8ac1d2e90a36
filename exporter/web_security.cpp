// Loading the web configuration whole, swapping loads, and the password
// checks of the current one.
#include "exporter/web_security.h"

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/signal_set.hpp>
#include <boost/system/error_code.hpp>
#include <csignal>

#include "exporter/password_pool.h"

namespace ohmlet::exporter {

// Turns the web configuration file into one load (settings, TLS context, password checker) and
// keeps the current load behind a shared pointer. A hang-up signal runs Reload, which replaces
// that pointer only when the whole new load succeeded. Authorize works on the load its caller
// passes in, so a request can finish on the load it began with after a swap.
bool WebSecurity::Authenticates() const {
  // Only the mode that both demands and verifies a certificate counts: with
  // kVerifyClientCertIfGiven a client may come with none.
  return passwords->enabled() ||
         (tls && config.tls->client_auth == ClientAuth::kRequireAndVerifyClientCert);
}

WebSecurityResult LoadWebSecurity(const std::string& path) {
  WebConfigResult read = ReadWebConfig(path);
  if (!read.config) return {nullptr, std::move(read.error)};
  auto security = std::make_shared<WebSecurity>();
  security->config = std::move(*read.config);
  if (security->config.tls) {
    TlsContextResult made = MakeTlsContext(*security->config.tls);
    // A TLS failure fails the whole load, so a listener meant to have TLS never gets a load
    // without it.
    if (!made.context) return {nullptr, path + ": " + made.error};
    security->tls = std::move(made.context);
  }
  // Made even when there are no users, since Authenticates and Authorize dereference it without a
  // null test.
  security->passwords = std::make_shared<PasswordCheck>(security->config.users);
  return {std::move(security), {}};
}

struct detail::WebSecuritySourceState {
  WebSecuritySourceState(std::string path, std::shared_ptr<const WebSecurity> first,
                         boost::asio::io_context& context)
      : path(std::move(path)), current(std::move(first)), pool(context), hang_up(context) {}

  void WaitForHangUp(WebSecuritySource& source) {
    hang_up.async_wait([this, &source](boost::system::error_code ec, int) {
      // Destroying the signal set ends the wait with an error; returning first keeps the handler
      // off `this` and `source`, which may be gone by then.
      if (ec) return;
      const std::string error = source.Reload();
      log(error.empty() ? "read " + path + " again"
                        : error + "; the configuration read before stays");
      // One async_wait covers one signal, so it is armed again after a failed reload too.
      WaitForHangUp(source);
    });
  }

  const std::string path;
  std::shared_ptr<const WebSecurity> current;
  PasswordPool pool;
  boost::asio::signal_set hang_up;
  std::function<void(const std::string&)> log;
};

WebSecuritySource::WebSecuritySource(std::string path, std::shared_ptr<const WebSecurity> first,
                                     boost::asio::io_context& context)
    : state_(std::make_unique<detail::WebSecuritySourceState>(std::move(path), std::move(first),
                                                              context)) {}

WebSecuritySource::~WebSecuritySource() = default;

std::shared_ptr<const WebSecurity> WebSecuritySource::Current() const { return state_->current; }

const std::string& WebSecuritySource::path() const { return state_->path; }

std::string WebSecuritySource::Reload() {
  WebSecurityResult loaded = LoadWebSecurity(state_->path);
  if (!loaded.security) return std::move(loaded.error);
  // Holders of the old load keep it alive through their own pointers.
  state_->current = std::move(loaded.security);
  return {};
}

void WebSecuritySource::ReloadOnHangUp(std::function<void(const std::string& line)> log) {
  // Set before the wait starts, because the handler calls it unconditionally.
  state_->log = std::move(log);
  state_->hang_up.add(SIGHUP);
  state_->WaitForHangUp(*this);
}

std::optional<Authorization> WebSecuritySource::Authorize(const WebSecurity& security,
                                                          std::optional<std::string_view> header,
                                                          std::function<void(Authorization)> done) {
  switch (security.passwords->Quick(header)) {
    case PasswordCheck::Verdict::kPass:
      return Authorization::kPass;
    case PasswordCheck::Verdict::kRefuse:
      return Authorization::kRefuse;
    case PasswordCheck::Verdict::kHashNeeded:
      break;
  }
  // The header is copied because the view may not outlive the pool's work.
  state_->pool.Check(security.passwords, std::string(*header),
                     [done = std::move(done)](PasswordPool::Outcome outcome) {
                       done(outcome == PasswordPool::Outcome::kPass     ? Authorization::kPass
                            : outcome == PasswordPool::Outcome::kRefuse ? Authorization::kRefuse
                                                                        : Authorization::kBusy);
                     });
  // Empty means the verdict comes later through `done`; verdicts returned directly above never
  // call it.
  return std::nullopt;
}

}  // namespace ohmlet::exporter
