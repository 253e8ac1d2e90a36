// Password hashing with libxcrypt's crypt_rn, and SHA-256 with OpenSSL's EVP
// interface.
#include "platform/password.h"

#include <crypt.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace ohmlet::platform {

std::optional<std::string> HashPassword(std::string_view password, std::string_view setting) {
  // crypt takes C strings; copies give them their terminating zeros.
  const std::string phrase(password);
  const std::string salt(setting);
  // The work area is 32 KiB: on the heap, so that a small thread stack will do.
  const auto data = std::make_unique<crypt_data>();
  const char* hashed = crypt_rn(phrase.c_str(), salt.c_str(), data.get(), sizeof(crypt_data));
  // crypt_rn gives a null pointer on failure; some methods give a "*" hash
  // instead, which never matches a stored one.
  if (hashed == nullptr || hashed[0] == '*') return std::nullopt;
  return std::string(hashed);
}

Digest Sha256(std::string_view bytes) {
  Digest digest{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return digest;
}

}  // namespace ohmlet::platform
