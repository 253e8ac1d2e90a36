// Basic authentication: the header's reading, and the password check with
// the system's crypt, its two steps and its memory of verified pairs.
#include "exporter/basic_auth.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/password.h"

namespace ohmlet::exporter {
namespace {

// The header value for "user:password".
std::string Basic(std::string_view pair) {
  constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (std::size_t at = 0; at < pair.size(); at += 3) {
    unsigned int group = 0;
    const std::size_t n = std::min<std::size_t>(3, pair.size() - at);
    for (std::size_t i = 0; i < 3; ++i) {
      group = group << 8 | (i < n ? static_cast<unsigned char>(pair[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      encoded += i <= n ? kDigits[group >> (18 - 6 * i) & 63] : '=';
    }
  }
  return "Basic " + encoded;
}

TEST(BasicAuth, DecodesPaddedBase64) {
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"YWxpY2U6c2VjcmV0", "alice:secret"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAA=", std::string("\0\0", 2)},
      {"Zg", std::nullopt},    // unpadded
      {"Zg=", std::nullopt},   // short
      {"Z===", std::nullopt},  // too much padding
      {"Zg==Zg==", std::nullopt},
      {"Zm=v", std::nullopt},
      {"Zm9v!A==", std::nullopt},
      {"Zm9-", std::nullopt},  // the URL alphabet
      {"Zm9 v", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
}

TEST(BasicAuth, ReadsTheAuthorizationHeader) {
  const struct {
    std::string value;
    std::optional<std::pair<std::string, std::string>> credentials;
  } cases[] = {
      {"Basic YWxpY2U6c2VjcmV0", {{"alice", "secret"}}},
      {"basic YWxpY2U6c2VjcmV0", {{"alice", "secret"}}},
      {"BASIC   YWxpY2U6c2VjcmV0  ", {{"alice", "secret"}}},
      {Basic("alice:se:cret"), {{"alice", "se:cret"}}},
      {Basic(":"), {{"", ""}}},
      {Basic("\xc3\xa9mile:p\xc3\xa4ss"), {{"\xc3\xa9mile", "p\xc3\xa4ss"}}},
      {Basic("alice"), std::nullopt},
      {Basic(std::string("alice:sec\0ret", 13)), std::nullopt},
      {"Bearer YWxpY2U6c2VjcmV0", std::nullopt},
      {"BasicYWxpY2U6c2VjcmV0", std::nullopt},
      {"Basic", std::nullopt},
      {"Basic ", std::nullopt},
      {"Basic YWxpY2U6c2VjcmV0=", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Credentials> read = ParseBasicAuthorization(c.value);
    ASSERT_EQ(read.has_value(), c.credentials.has_value()) << c.value;
    if (read) {
      EXPECT_EQ(read->user, c.credentials->first) << c.value;
      EXPECT_EQ(read->password, c.credentials->second) << c.value;
    }
  }
}

TEST(BasicAuth, ComparesWholeTexts) {
  EXPECT_TRUE(ConstantTimeEqual("", ""));
  EXPECT_TRUE(ConstantTimeEqual("secret", "secret"));
  EXPECT_FALSE(ConstantTimeEqual("secret", "secreT"));
  EXPECT_FALSE(ConstantTimeEqual("secret", "secret "));
  EXPECT_FALSE(ConstantTimeEqual("secret", "Secret"));
  EXPECT_FALSE(ConstantTimeEqual(std::string_view("a\0", 2), "a"));
}

// A bcrypt hash of the password at the lowest cost, made by the system's
// crypt with a salt of the given digit.
std::string QuickHash(const std::string& password, char salt) {
  const std::optional<std::string> hash =
      platform::HashPassword(password, "$2b$04$" + std::string(22, salt));
  EXPECT_TRUE(hash);
  return hash.value_or("");
}

// Hashes that Debian's mkpasswd -m bcrypt wrote, of "secret"; the $2y$ form
// is htpasswd's name for the same method.
constexpr const char* kMkpasswdHash =
    "$2b$05$uQ.looeBbs5n5rgciNAWpOGISQYVCjRFx6TaQHsGMoi7QtCKTsJWq";
constexpr const char* kHtpasswdHash =
    "$2y$05$PoMBYBKdbXBTqCPk2UxNDOzkKZxh1mWXWGSrPZarErV765TKXL7Yu";

TEST(BasicAuth, ChecksEachUsersPasswordWithCrypt) {
  PasswordCheck check(
      {{"alice", QuickHash("wonderland", 'a')}, {"bob", kMkpasswdHash}, {"carol", kHtpasswdHash}});
  ASSERT_TRUE(check.enabled());
  const struct {
    std::optional<std::string> header;
    bool pass;
  } cases[] = {
      {Basic("alice:wonderland"), true},
      {Basic("bob:secret"), true},
      {Basic("carol:secret"), true},
      {Basic("alice:Wonderland"), false},
      {Basic("alice:wonderland "), false},
      {Basic("alice:"), false},
      {Basic("bob:wonderland"), false},
      {Basic("Alice:wonderland"), false},
      {Basic("dave:secret"), false},
      {Basic(":secret"), false},
      {"Bearer secret", false},
      {"Basic !", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
    EXPECT_EQ(check.Slow(header), c.pass) << c.header.value_or("(none)");
  }
}

TEST(BasicAuth, QuickDecidesWithoutHashingOnlyWhatItCan) {
  const std::string alice = Basic("alice:wonderland");
  const std::string wrong = Basic("alice:looking-glass");
  const std::string stranger = Basic("dave:wonderland");
  PasswordCheck check({{"alice", QuickHash("wonderland", 'a')}});
  using Verdict = PasswordCheck::Verdict;
  EXPECT_EQ(check.Quick(std::nullopt), Verdict::kRefuse);
  EXPECT_EQ(check.Quick("Basic"), Verdict::kRefuse);
  // An unknown name waits for the hash, as a wrong password does.
  EXPECT_EQ(check.Quick(stranger), Verdict::kHashNeeded);
  EXPECT_EQ(check.Quick(alice), Verdict::kHashNeeded);
  EXPECT_EQ(check.Quick(wrong), Verdict::kHashNeeded);
  ASSERT_TRUE(check.Slow(alice));
  ASSERT_FALSE(check.Slow(wrong));
  ASSERT_FALSE(check.Slow(stranger));
  EXPECT_EQ(check.Quick(alice), Verdict::kPass);
  EXPECT_EQ(check.Quick(wrong), Verdict::kHashNeeded);
  EXPECT_EQ(check.Quick(stranger), Verdict::kHashNeeded);

  // The pair is remembered with the hash it passed: another configuration
  // with another password for the same name starts from nothing.
  PasswordCheck changed({{"alice", QuickHash("looking-glass", 'b')}});
  EXPECT_EQ(changed.Quick(alice), Verdict::kHashNeeded);
  EXPECT_FALSE(changed.Slow(alice));

  PasswordCheck open({});
  EXPECT_FALSE(open.enabled());
  EXPECT_EQ(open.Quick(std::nullopt), Verdict::kPass);
  EXPECT_TRUE(open.Slow(std::nullopt));
  EXPECT_TRUE(open.Slow("Bearer x"));
}

TEST(BasicAuth, RemembersAtMostSoManyPairsForgettingTheOldestFirst) {
  // One more user than pairs remembered, each with a password of its own.
  std::vector<User> users;
  std::vector<std::string> headers;
  for (std::size_t i = 0; i <= PasswordCheck::kRemembered; ++i) {
    const std::string name = "user" + std::to_string(i);
    users.push_back({name, QuickHash("pass" + std::to_string(i), 'c')});
    headers.push_back(Basic(name + ":pass" + std::to_string(i)));
  }
  PasswordCheck check(users);
  using Verdict = PasswordCheck::Verdict;
  for (std::size_t i = 0; i < PasswordCheck::kRemembered; ++i) {
    ASSERT_TRUE(check.Slow(headers[i])) << i;
    // Passing again takes no second place.
    ASSERT_TRUE(check.Slow(headers[i])) << i;
  }
  for (std::size_t i = 0; i < PasswordCheck::kRemembered; ++i) {
    ASSERT_EQ(check.Quick(headers[i]), Verdict::kPass) << i;
  }
  ASSERT_TRUE(check.Slow(headers.back()));
  EXPECT_EQ(check.Quick(headers.back()), Verdict::kPass);
  EXPECT_EQ(check.Quick(headers[0]), Verdict::kHashNeeded);
  for (std::size_t i = 1; i < PasswordCheck::kRemembered; ++i) {
    EXPECT_EQ(check.Quick(headers[i]), Verdict::kPass) << i;
  }
  // Passing again puts the first in the next oldest place.
  ASSERT_TRUE(check.Slow(headers[0]));
  EXPECT_EQ(check.Quick(headers[0]), Verdict::kPass);
  EXPECT_EQ(check.Quick(headers[1]), Verdict::kHashNeeded);
}

}  // namespace
}  // namespace ohmlet::exporter
