// HTTP basic authentication against the web configuration's users: the
// Authorization header read, and its password checked against the user's
// bcrypt hash by the system's crypt. bcrypt is slow by design (tens of
// milliseconds at cost 10), so the check comes in two steps: Quick, which a
// server's I/O thread may call, decides every request it can without
// hashing (no users, no or malformed credentials, a pair verified before);
// Slow hashes, and belongs on a thread that may wait.
#ifndef OHMLET_EXPORTER_BASIC_AUTH_H_
#define OHMLET_EXPORTER_BASIC_AUTH_H_

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/web_config.h"

namespace ohmlet::exporter {

// The user name and password of an Authorization header.
struct Credentials {
  std::string user;
  std::string password;
};

// The credentials of an Authorization header's value: the scheme "Basic"
// (letter case ignored), blanks, then base 64 (RFC 4648, padded) of
// "user:password", split at the first colon. Nothing for any other scheme,
// text that is not such base 64, no colon, or a zero byte, which crypt could
// not be given.
std::optional<Credentials> ParseBasicAuthorization(std::string_view value);

// The bytes that base 64 text stands for, or nothing when it is not the
// padded standard alphabet.
std::optional<std::string> DecodeBase64(std::string_view text);

// Whether two texts are equal, in a time that depends on their lengths only.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// The value of WWW-Authenticate on a 401 answer.
inline constexpr std::string_view kAuthenticateChallenge =
    R"(Basic realm="ohmlet-exporter", charset="UTF-8")";

// The check of a configuration's users. Safe to call from many threads.
class PasswordCheck {
 public:
  enum class Verdict { kPass, kRefuse, kHashNeeded };

  // How many verified pairs are remembered, at most.
  static constexpr std::size_t kRemembered = 256;

  explicit PasswordCheck(std::vector<User> users);

  // Whether any user is configured; without one every request passes.
  bool enabled() const { return !users_.empty(); }

  // The verdict on the value of a request's Authorization header (nothing
  // when it has none) that needs no hashing: kPass without users or for a
  // pair verified before, kRefuse without credentials, else kHashNeeded.
  Verdict Quick(std::optional<std::string_view> authorization) const;

  // The full check: whether the header names a user and that user's
  // password. An unknown user costs one hash all the same, so that the time
  // taken does not tell names that exist from names that do not. A pair
  // that passes is remembered for Quick (the oldest forgotten beyond
  // kRemembered); a refused one is not.
  bool Slow(std::optional<std::string_view> authorization);

 private:
  using Key = std::array<unsigned char, 32>;

  // The pair's digest with the user's hash: a pair remembered under one
  // configuration never passes under another.
  static Key KeyOf(const User& user, const Credentials& credentials);
  // The user of that name, found by comparing every name in constant time.
  const User* Find(std::string_view name) const;
  bool Remembered(const Key& key) const;

  const std::vector<User> users_;
  mutable std::mutex mutex_;
  std::vector<Key> remembered_;  // a ring of at most kRemembered
  std::size_t next_ = 0;
};

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_BASIC_AUTH_H_
