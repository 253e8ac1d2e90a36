// The web configuration in a build without OpenSSL and yaml-cpp
// (OHMLET_WEB_CONFIG off, as on Windows): --web.config.file says it is not
// available and the exporter does not start, so no load ever exists and
// nothing else here is reached.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include "exporter/connection.h"
#include "exporter/web_security.h"

namespace ohmlet::exporter {

bool WebSecurity::Authenticates() const { return false; }

WebSecurityResult LoadWebSecurity(const std::string&) {
  return {nullptr,
          "--web.config.file is not available in this build of ohmlet-exporter, which was "
          "built without OpenSSL and yaml-cpp"};
}

struct detail::WebSecuritySourceState {
  std::string path;
};

WebSecuritySource::WebSecuritySource(std::string path, std::shared_ptr<const WebSecurity>,
                                     boost::asio::io_context&)
    : state_(std::make_unique<detail::WebSecuritySourceState>(
          detail::WebSecuritySourceState{std::move(path)})) {}

WebSecuritySource::~WebSecuritySource() = default;

std::shared_ptr<const WebSecurity> WebSecuritySource::Current() const { return nullptr; }

std::string WebSecuritySource::Reload() { return LoadWebSecurity(state_->path).error; }

const std::string& WebSecuritySource::path() const { return state_->path; }

void WebSecuritySource::ReloadOnHangUp(std::function<void(const std::string&)>) {}

std::optional<Authorization> WebSecuritySource::Authorize(const WebSecurity&,
                                                          std::optional<std::string_view>,
                                                          std::function<void(Authorization)>) {
  return Authorization::kRefuse;
}

void detail::AdmitTls(Shared&, tcp::socket socket, const std::string&,
                      std::shared_ptr<const WebSecurity>) {
  error_code ignored;
  socket.close(ignored);
}

}  // namespace ohmlet::exporter
