// Basic authentication: the header's reading, the constant-time compare and
// the memory of verified pairs. The hashing itself is the system's
// (platform/password.h).
#include "exporter/basic_auth.h"

#include <algorithm>
#include <utility>

#include "platform/password.h"
#include "text/ascii.h"

namespace ohmlet::exporter {
namespace {

// The value of one base-64 digit, or -1.
int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Empty text passes this test, skips the loop and gives an empty string, not nothing.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    // Padding only at the end: "xx==" or "xxx=".
    std::size_t padding = 0;
    // A '=' anywhere else stays an ordinary digit to the loop below, where Base64Digit gives -1
    // and the whole text is refused.
    if (last && text[at + 3] == '=') padding = text[at + 2] == '=' ? 2 : 1;
    unsigned int group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // Padded places count as zero digits, so the group is 24 bits long in every case. "YTpi" has
      // the digits 24, 19, 41 and 34, which make 0x613a62, the bytes of "a:b".
      const int digit = i >= 4 - padding ? 0 : Base64Digit(text[at + i]);
      if (digit < 0) return std::nullopt;
      group = group << 6 | static_cast<unsigned int>(digit);
    }
    bytes.push_back(static_cast<char>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<char>(group >> 8 & 0xff));
    if (padding < 1) bytes.push_back(static_cast<char>(group & 0xff));
  }
  return bytes;
}

std::optional<Credentials> ParseBasicAuthorization(std::string_view value) {
  constexpr std::string_view kScheme = "basic";
  // The size test comes first: it guarantees that a character follows the scheme for the last test
  // to read.
  if (value.size() <= kScheme.size() ||
      !text::EqualIgnoringAsciiCase(value.substr(0, kScheme.size()), kScheme) ||
      value[kScheme.size()] != ' ') {
    return std::nullopt;
  }
  std::string_view encoded = value.substr(kScheme.size());
  while (!encoded.empty() && encoded.front() == ' ') encoded.remove_prefix(1);
  while (!encoded.empty() && encoded.back() == ' ') encoded.remove_suffix(1);
  const std::optional<std::string> pair = DecodeBase64(encoded);
  // KeyOf relies on this too: it parts the user name from the password with a zero byte.
  if (!pair || pair->find('\0') != std::string::npos) return std::nullopt;
  const std::size_t colon = pair->find(':');
  if (colon == std::string::npos) return std::nullopt;
  // The password may hold colons itself: "a:b:c" is user "a" with password "b:c".
  return Credentials{pair->substr(0, colon), pair->substr(colon + 1)};
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Differing bits pile up with no early exit, so the time does not show where the first
    // mismatch lies.
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

PasswordCheck::PasswordCheck(std::vector<User> users) : users_(std::move(users)) {}

PasswordCheck::Key PasswordCheck::KeyOf(const User& user, const Credentials& credentials) {
  // Zero bytes part the fields: none of them holds one.
  std::string pair = user.bcrypt_hash;
  // Without a separator, user "ab" with password "c" would give the same digest as user "a" with
  // "bc".
  pair += '\0';
  pair += credentials.user;
  pair += '\0';
  pair += credentials.password;
  return platform::Sha256(pair);
}

const User* PasswordCheck::Find(std::string_view name) const {
  const User* found = nullptr;
  for (const User& user : users_) {
    // The loop runs on after a match, so the time does not show a name's position; of duplicate
    // names the first wins.
    if (ConstantTimeEqual(user.name, name) && found == nullptr) found = &user;
  }
  return found;
}

bool PasswordCheck::Remembered(const Key& key) const {
  // The mutex guards remembered_ and next_; users_ is const and is read without it.
  const std::lock_guard lock(mutex_);
  return std::find(remembered_.begin(), remembered_.end(), key) != remembered_.end();
}

PasswordCheck::Verdict PasswordCheck::Quick(std::optional<std::string_view> authorization) const {
  if (users_.empty()) return Verdict::kPass;
  if (!authorization) return Verdict::kRefuse;
  const std::optional<Credentials> credentials = ParseBasicAuthorization(*authorization);
  if (!credentials) return Verdict::kRefuse;
  // An unknown name is refused by Slow, after a hash: refused here, it
  // would come back sooner than a wrong password does.
  const User* user = Find(credentials->user);
  if (user != nullptr && Remembered(KeyOf(*user, *credentials))) return Verdict::kPass;
  return Verdict::kHashNeeded;
}

bool PasswordCheck::Slow(std::optional<std::string_view> authorization) {
  // Quick runs again because another thread may have verified the same pair meanwhile. Its
  // kHashNeeded also means that there is a user and that the header parses, which the lines below
  // rely on.
  const Verdict quick = Quick(authorization);
  if (quick != Verdict::kHashNeeded) return quick == Verdict::kPass;
  const std::optional<Credentials> credentials = ParseBasicAuthorization(*authorization);
  const User* user = Find(credentials->user);
  // A name that is no user's is hashed with the first user's setting, for
  // the time it takes.
  const std::string& stored = (user != nullptr ? *user : users_.front()).bcrypt_hash;
  // Hashed before the lock is taken, so that Quick on other threads never waits for a hash.
  const std::optional<std::string> hashed = platform::HashPassword(credentials->password, stored);
  // An unknown name fails even if its password happens to match the first user's hash.
  if (user == nullptr || !hashed || !ConstantTimeEqual(*hashed, stored)) return false;
  const Key key = KeyOf(*user, *credentials);
  const std::lock_guard lock(mutex_);
  // Two threads may verify the same pair at once; the second must not spend another place on it.
  if (std::find(remembered_.begin(), remembered_.end(), key) == remembered_.end()) {
    if (remembered_.size() < kRemembered) {
      remembered_.push_back(key);
    } else {
      // next_ stays 0 while the ring fills, so it marks the oldest key: the 257th pair replaces
      // the first, and after place 255 it returns to 0.
      remembered_[next_] = key;
      next_ = (next_ + 1) % kRemembered;
    }
  }
  return true;
}

}  // namespace ohmlet::exporter
