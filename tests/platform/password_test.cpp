// The system's password hashing and SHA-256, against known values.
#include "platform/password.h"

#include <gtest/gtest.h>

#include <string>

namespace ohmlet::platform {
namespace {

std::string Hex(const Digest& digest) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

TEST(Password, HashesWithTheSettingsMethodAndSalt) {
  // Written by Debian's mkpasswd -m bcrypt for "secret".
  const std::string stored = "$2b$05$uQ.looeBbs5n5rgciNAWpOGISQYVCjRFx6TaQHsGMoi7QtCKTsJWq";
  EXPECT_EQ(HashPassword("secret", stored), stored);
  EXPECT_NE(HashPassword("Secret", stored), stored);
  const std::optional<std::string> made = HashPassword("secret", "$2b$04$" + std::string(22, 'x'));
  ASSERT_TRUE(made);
  // The salt's last digit holds only four of its bits.
  EXPECT_EQ(made->substr(0, 28), "$2b$04$" + std::string(21, 'x'));
  EXPECT_EQ(made->size(), 60u);
  EXPECT_EQ(HashPassword("secret", *made), made);
  for (const char* setting : {"", "$2b$",
                              "$2b$99$"
                              "xxxxxxxxxxxxxxxxxxxxxx",
                              "$9$abc"}) {
    EXPECT_FALSE(HashPassword("secret", setting)) << setting;
  }
}

TEST(Password, Sha256OfKnownTexts) {
  EXPECT_EQ(Hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace ohmlet::platform
