// The web configuration file, read with yaml-cpp. Each part of the format
// has its own small reader here; every one of them gives the first problem
// it meets as one line, with the line of the file it stands on.
#include "exporter/web_config.h"

#include <yaml-cpp/yaml.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>
#include <variant>

namespace ohmlet::exporter {
namespace {

// A problem and the line it stands on (from 1; 0 when it has none).
struct Problem {
  int line = 0;
  std::string what;
};

Problem At(const YAML::Node& node, std::string what) {
  return {node.Mark().is_null() ? 0 : node.Mark().line + 1, std::move(what)};
}

// Keys that Prometheus's format has and this exporter does not take: named
// apart from misspellings, so that the operator knows to remove them rather
// than to look the name up.
constexpr std::array kTopKeysNotTaken = {"http_server_config", "rate_limit"};
constexpr std::array kTlsKeysNotTaken = {"cert",
                                         "key",
                                         "client_ca",
                                         "client_allowed_sans",
                                         "max_version",
                                         "cipher_suites",
                                         "prefer_server_cipher_suites",
                                         "curve_preferences"};

template <std::size_t N>
bool Among(std::string_view key, const std::array<const char*, N>& keys) {
  for (const char* known : keys) {
    if (key == known) return true;
  }
  return false;
}

// Walks a mapping, calling take(key, value) for each entry; gives the first
// problem: a mapping that is none, a key that is no text or comes twice, or
// what take says of an entry.
template <typename Take>
std::optional<Problem> EachEntry(const YAML::Node& map, std::string_view where, Take take) {
  if (map.IsNull()) return std::nullopt;
  if (!map.IsMap()) return At(map, std::string(where) + " must be a mapping of keys to values");
  std::set<std::string> seen;
  for (const auto& entry : map) {
    if (!entry.first.IsScalar()) {
      return At(entry.first, "a key in " + std::string(where) + " is no text");
    }
    const std::string& key = entry.first.Scalar();
    if (!seen.insert(key).second) {
      return At(entry.first, "key '" + key + "' appears twice in " + std::string(where));
    }
    if (std::optional<Problem> problem = take(entry.first, entry.second)) return problem;
  }
  return std::nullopt;
}

std::optional<Problem> UnknownKey(const YAML::Node& key, std::string_view where, bool in_format) {
  return At(key, (in_format ? "key '" + key.Scalar() + "' in " + std::string(where) +
                                  " is not taken by this exporter"
                            : "unknown key '" + key.Scalar() + "' in " + std::string(where)));
}

// A text value; a missing (null) one gives the empty text.
std::optional<Problem> Text(const YAML::Node& key, const YAML::Node& value, std::string& out) {
  if (value.IsNull()) {
    out.clear();
    return std::nullopt;
  }
  if (!value.IsScalar()) return At(value, key.Scalar() + " must be a text");
  out = value.Scalar();
  return std::nullopt;
}

constexpr std::array<std::pair<std::string_view, ClientAuth>, 5> kClientAuthNames = {{
    {"NoClientCert", ClientAuth::kNoClientCert},
    {"RequestClientCert", ClientAuth::kRequestClientCert},
    {"RequireAnyClientCert", ClientAuth::kRequireAnyClientCert},
    {"VerifyClientCertIfGiven", ClientAuth::kVerifyClientCertIfGiven},
    {"RequireAndVerifyClientCert", ClientAuth::kRequireAndVerifyClientCert},
}};

std::optional<Problem> ReadClientAuth(const YAML::Node& value, std::string_view name,
                                      ClientAuth& out) {
  if (name.empty()) return std::nullopt;
  for (const auto& [known, auth] : kClientAuthNames) {
    if (name == known) {
      out = auth;
      return std::nullopt;
    }
  }
  std::string names;
  for (const auto& [known, auth] : kClientAuthNames) {
    names += (names.empty() ? "" : ", ") + std::string(known);
  }
  return At(value, "client_auth_type '" + std::string(name) + "' is none of " + names);
}

std::optional<Problem> ReadMinVersion(const YAML::Node& value, std::string_view name,
                                      TlsVersion& out) {
  if (name.empty() || name == "TLS12") {
    out = TlsVersion::kTls12;
  } else if (name == "TLS13") {
    out = TlsVersion::kTls13;
  } else if (name == "TLS10" || name == "TLS11") {
    return At(value, "min_version " + std::string(name) +
                         " is older than this exporter speaks: TLS12 or TLS13");
  } else {
    return At(value, "min_version '" + std::string(name) + "' is neither TLS12 nor TLS13");
  }
  return std::nullopt;
}

// A path from the file, a relative one taken from the file's own folder as
// Prometheus's exporters take it, so that a folder of files moves whole.
std::string FromFileFolder(std::string_view path, const std::string& named) {
  if (named.empty()) return named;
  return (std::filesystem::path(path).parent_path() / named).string();
}

std::optional<Problem> ReadTls(const YAML::Node& node, std::string_view path,
                               std::optional<TlsSettings>& out) {
  TlsSettings tls;
  std::string client_auth;
  std::string min_version;
  // Read once every text is in, so that a name's check sees the whole entry.
  std::optional<YAML::Node> client_auth_node;
  std::optional<YAML::Node> min_version_node;
  bool any = false;
  if (std::optional<Problem> problem =
          EachEntry(node, "tls_server_config",
                    [&](const YAML::Node& key, const YAML::Node& value) -> std::optional<Problem> {
                      const std::string& name = key.Scalar();
                      std::string* text = nullptr;
                      if (name == "cert_file") {
                        text = &tls.cert_file;
                      } else if (name == "key_file") {
                        text = &tls.key_file;
                      } else if (name == "client_ca_file") {
                        text = &tls.client_ca_file;
                      } else if (name == "client_auth_type") {
                        text = &client_auth;
                        client_auth_node.emplace(value);
                      } else if (name == "min_version") {
                        text = &min_version;
                        min_version_node.emplace(value);
                      } else {
                        return UnknownKey(key, "tls_server_config", Among(name, kTlsKeysNotTaken));
                      }
                      if (std::optional<Problem> problem = Text(key, value, *text)) return problem;
                      any = any || !text->empty();
                      return std::nullopt;
                    })) {
    return problem;
  }
  // Prometheus's exporters serve plain HTTP for a section with nothing set.
  if (!any) return std::nullopt;
  if (client_auth_node) {
    if (auto problem = ReadClientAuth(*client_auth_node, client_auth, tls.client_auth)) {
      return problem;
    }
  }
  if (min_version_node) {
    if (auto problem = ReadMinVersion(*min_version_node, min_version, tls.min_version)) {
      return problem;
    }
  }
  if (tls.cert_file.empty() || tls.key_file.empty()) {
    return At(node, "tls_server_config needs both cert_file and key_file");
  }
  if (tls.client_ca_file.empty() && (tls.client_auth == ClientAuth::kVerifyClientCertIfGiven ||
                                     tls.client_auth == ClientAuth::kRequireAndVerifyClientCert)) {
    return At(node, "client_auth_type " + client_auth + " needs client_ca_file to verify with");
  }
  tls.cert_file = FromFileFolder(path, tls.cert_file);
  tls.key_file = FromFileFolder(path, tls.key_file);
  tls.client_ca_file = FromFileFolder(path, tls.client_ca_file);
  out = std::move(tls);
  return std::nullopt;
}

std::optional<Problem> ReadUsers(const YAML::Node& node, std::vector<User>& out) {
  return EachEntry(node, "basic_auth_users",
                   [&](const YAML::Node& key, const YAML::Node& value) -> std::optional<Problem> {
                     // The hash itself stays out of the message: it is a secret of sorts.
                     if (!value.IsScalar() || !IsBcryptHash(value.Scalar())) {
                       return At(value, "the password hash of user '" + key.Scalar() +
                                            "' is not a bcrypt hash ($2b$ or $2y$, as "
                                            "mkpasswd -m bcrypt or htpasswd -B write it)");
                     }
                     out.push_back({key.Scalar(), value.Scalar()});
                     return std::nullopt;
                   });
}

std::optional<Problem> ReadTop(const YAML::Node& root, std::string_view path, WebConfig& out) {
  return EachEntry(root, "the file",
                   [&](const YAML::Node& key, const YAML::Node& value) -> std::optional<Problem> {
                     const std::string& name = key.Scalar();
                     if (name == "tls_server_config") return ReadTls(value, path, out.tls);
                     if (name == "basic_auth_users") return ReadUsers(value, out.users);
                     return UnknownKey(key, "the file", Among(name, kTopKeysNotTaken));
                   });
}

WebConfigResult Failed(std::string_view path, const Problem& problem) {
  std::string line(path);
  if (problem.line > 0) line += ": line " + std::to_string(problem.line);
  line += ": " + problem.what;
  return {std::nullopt, std::move(line)};
}

bool IsBcryptDigit(char c) {
  return c == '.' || c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9');
}

// The document, or where yaml-cpp stopped reading it. A copy of the root
// handle shares its nodes, so the tree lives as long as the result.
std::variant<YAML::Node, Problem> LoadYaml(std::string_view yaml) {
  try {
    return YAML::Load(std::string(yaml));
  } catch (const YAML::Exception& error) {
    // yaml-cpp's marks count lines from 0.
    return Problem{error.mark.is_null() ? 0 : error.mark.line + 1, "not YAML: " + error.msg};
  }
}

}  // namespace

bool IsBcryptHash(std::string_view hash) {
  constexpr std::size_t kSize = 60;
  if (hash.size() != kSize || hash[0] != '$' || hash[1] != '2' || hash[3] != '$' ||
      hash[6] != '$') {
    return false;
  }
  if (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') return false;
  if (hash[4] < '0' || hash[4] > '9' || hash[5] < '0' || hash[5] > '9') return false;
  const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
  if (cost < 4 || cost > 31) return false;
  for (const char c : hash.substr(7)) {
    if (!IsBcryptDigit(c)) return false;
  }
  return true;
}

WebConfigResult ParseWebConfig(std::string_view yaml, std::string_view path) {
  const std::variant<YAML::Node, Problem> root = LoadYaml(yaml);
  if (const Problem* problem = std::get_if<Problem>(&root)) return Failed(path, *problem);
  WebConfig config;
  if (std::optional<Problem> problem = ReadTop(std::get<YAML::Node>(root), path, config)) {
    return Failed(path, *problem);
  }
  return {std::move(config), {}};
}

WebConfigResult ReadWebConfig(const std::string& path) {
  // A folder opens and reads as an empty file would: no TLS, no users.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return Failed(path, {0, "is a folder"});
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return Failed(path, {0, "cannot read the file: " + std::generic_category().message(errno)});
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return Failed(path, {0, "cannot read the file"});
  return ParseWebConfig(text.str(), path);
}

}  // namespace ohmlet::exporter
