// Loading the web configuration whole, and swapping loads.
#include "exporter/web_security.h"

#include <utility>

namespace ohmlet::exporter {

bool WebSecurity::Authenticates() const {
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
    if (!made.context) return {nullptr, path + ": " + made.error};
    security->tls = std::move(made.context);
  }
  security->passwords = std::make_shared<PasswordCheck>(security->config.users);
  return {std::move(security), {}};
}

WebSecuritySource::WebSecuritySource(std::string path, std::shared_ptr<const WebSecurity> first)
    : path_(std::move(path)), current_(std::move(first)) {}

std::shared_ptr<const WebSecurity> WebSecuritySource::Current() const {
  const std::lock_guard lock(mutex_);
  return current_;
}

std::string WebSecuritySource::Reload() {
  WebSecurityResult loaded = LoadWebSecurity(path_);
  if (!loaded.security) return std::move(loaded.error);
  const std::lock_guard lock(mutex_);
  current_ = std::move(loaded.security);
  return {};
}

}  // namespace ohmlet::exporter
