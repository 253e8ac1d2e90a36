// The system's password hashing (libxcrypt's crypt) and a message digest
// (OpenSSL's SHA-256), for the exporter's basic authentication. Built only
// where those libraries are (the OHMLET_WEB_CONFIG build option).
#ifndef OHMLET_PLATFORM_PASSWORD_H_
#define OHMLET_PLATFORM_PASSWORD_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ohmlet::platform {

// The password hashed by the system's crypt with the method, cost and salt
// that `setting` names (a whole hash such as "$2b$10$..." will do, which is
// how a password is checked: its hash with the stored one as setting must
// give the stored one). Nothing when crypt refuses the setting.
// REQUIRES: neither text holds a zero byte.
// Slow by design for bcrypt: call it off any thread that serves I/O.
std::optional<std::string> HashPassword(std::string_view password, std::string_view setting);

// The SHA-256 digest of the bytes.
using Digest = std::array<unsigned char, 32>;
Digest Sha256(std::string_view bytes);

}  // namespace ohmlet::platform

#endif  // OHMLET_PLATFORM_PASSWORD_H_
