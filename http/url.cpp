// Parsing of http:// URLs into host, port, Host header and request target.
#include <cstdint>

#include "http/client.h"
#include "text/ascii.h"

namespace ohmlet::http {
namespace {

bool IsPrintableAscii(char c) { return c > 0x20 && c < 0x7F; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A port: decimal digits only, from 1 to 65535 (leading zeros allowed).
std::optional<std::string> PortNumber(std::string_view digits) {
  if (digits.empty()) return std::string("80");
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return std::to_string(value);
}

bool StartsWithHttpScheme(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  return text::EqualIgnoringAsciiCase(url.substr(0, kScheme.size()), kScheme);
}

// ParseHttpUrl and CheckHttpUrl in one: the parts in `parsed` when the URL
// parses, else why not.
UrlFault Parse(std::string_view url, HttpUrl& parsed) {
  // Only printable ASCII may reach the request line and the Host header: no
  // blank, CR, LF or other control character can smuggle in a header.
  for (const char c : url) {
    if (!IsPrintableAscii(c)) {
      return static_cast<unsigned char>(c) < 0x80 ? UrlFault::kBlankOrControl : UrlFault::kNotAscii;
    }
  }
  if (!StartsWithHttpScheme(url)) return UrlFault::kNotHttp;
  std::string_view rest = url.substr(7);
  const std::size_t authority_end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authority_end);
  std::string_view path =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  path = path.substr(0, path.find('#'));

  // Credentials in a URL are not sent; such a URL is not taken at all.
  if (authority.find('@') != std::string_view::npos) return UrlFault::kUserInfo;

  std::string_view host_text;
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return UrlFault::kUnclosedBracket;
    host_text = authority.substr(0, close + 1);
    parsed.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return UrlFault::kAfterBracket;
    if (!after.empty()) port_text = after.substr(1);
  } else {
    const std::size_t colon = authority.find(':');
    host_text = authority.substr(0, colon);
    parsed.host = std::string(host_text);
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  if (parsed.host.empty()) return UrlFault::kEmptyHost;
  std::optional<std::string> port = PortNumber(port_text);
  if (!port) return UrlFault::kBadPort;
  parsed.port = std::move(*port);
  parsed.authority = std::string(host_text);
  if (!port_text.empty()) {
    parsed.authority += ':';
    parsed.authority += port_text;
  }

  if (path.empty() || path.front() == '?') parsed.target.push_back('/');
  parsed.target.append(path);
  return UrlFault::kNone;
}

}  // namespace

std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
  HttpUrl parsed;
  if (Parse(url, parsed) != UrlFault::kNone) return std::nullopt;
  return parsed;
}

UrlFault CheckHttpUrl(std::string_view url) {
  HttpUrl parsed;
  return Parse(url, parsed);
}

}  // namespace ohmlet::http
