// IP address literals: the forms taken and refused, and the same verdict and
// bytes as Asio's make_address, which the server listens with, over many
// generated texts near the valid forms.
#include "exporter/address.h"

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>

namespace ohmlet::exporter {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in IpAddress's
// own namespace and not in the unnamed one below.
void PrintTo(const IpAddress& address, std::ostream* out) {
  *out << (address.v6 ? "v6" : "v4");
  // Without the cast the stream would write each byte as a character. All of the array is printed,
  // so an IPv4 address shows its unused bytes too.
  for (const unsigned char byte : address.bytes) *out << ' ' << static_cast<int>(byte);
}

namespace {

IpAddress V4(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  IpAddress address;
  // The array has sixteen bytes. The four given come first and the other twelve become zero, which
  // matters because the tests compare whole addresses.
  address.bytes = {a, b, c, d};
  return address;
}

IpAddress V6(std::array<unsigned char, 16> bytes) { return {bytes, true}; }

// "::" has to stand for at least one group: after seven groups it fills the eighth, after eight it
// is refused. A dotted IPv4 tail takes the place of two groups, so six may stand before it but not
// seven. A zone behind an IPv6 address is accepted and dropped, even an empty one, so "::1%"
// equals "::1".
TEST(IpAddress, ReadsTheFormsOfInetPton) {
  const struct {
    const char* text;
    std::optional<IpAddress> address;
  } cases[] = {
      {"10.0.0.1", V4(10, 0, 0, 1)},
      {"0.0.0.0", V4(0, 0, 0, 0)},
      {"255.255.255.255", V4(255, 255, 255, 255)},
      {"10.0.0.01", std::nullopt},  // no leading zero
      {"256.0.0.1", std::nullopt},
      {"10.1", std::nullopt},
      {"10.0.0.1.", std::nullopt},
      {".10.0.0.1", std::nullopt},
      {"10..0.1", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"0x0a.0.0.1", std::nullopt},
      {" 10.0.0.1", std::nullopt},
      {"10.0.0.1 ", std::nullopt},
      {"10.0.0.1%eth0", std::nullopt},  // a zone is for IPv6 only
      {"::", V6({})},
      {"::1", V6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"1::", V6({0, 1})},
      {"fd00::1", V6({0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"FD00:0:0:0:0:0:0:AbCd", V6({0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0xcd})},
      {"1:2:3:4:5:6:7:8", V6({0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8})},
      {"1:2:3:4:5:6:7::", V6({0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0})},
      {"1:2:3:4:5:6:7:8::", std::nullopt},  // "::" must stand for a group at least
      {"::1:2:3:4:5:6:7:8", std::nullopt},
      {"1:2:3:4::5:6:7:8", std::nullopt},
      {"1:2:3:4:5:6:7:8:9", std::nullopt},
      {"1:2:3:4:5:6:7", std::nullopt},
      {"1::2::3", std::nullopt},
      {":::", std::nullopt},
      {":1::", std::nullopt},
      {"1:", std::nullopt},
      {"12345::", std::nullopt},
      {"g::", std::nullopt},
      {"::ffff:10.0.0.1", V6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1})},
      {"::10.0.0.1", V6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1})},
      {"1:2:3:4:5:6:10.0.0.1", V6({0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 10, 0, 0, 1})},
      {"1:2:3:4:5:6:7:10.0.0.1", std::nullopt},
      {"::10.0.0.1:1", std::nullopt},
      {"::ffff:10.0.0.01", std::nullopt},
      {"::a.0.0.1", std::nullopt},
      {"fe80::1%eth0", V6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"::1%", V6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"::1%a%b", V6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"%eth0", std::nullopt},
      {"[::1]", std::nullopt},
      {"", std::nullopt},
      {"localhost", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIpAddress(c.text), c.address) << c.text;
  // The length of 9 takes in the NUL behind the eight characters. A parser that stopped at the
  // NUL, as C functions do, would accept this text. The generated texts below contain no NUL, so
  // this case is covered here alone.
  EXPECT_EQ(ParseIpAddress(std::string("10.0.0.1\0", 9)), std::nullopt);
}

// What Asio's make_address, which the server binds with, makes of a text:
// the same shape as ParseIpAddress gives.
std::optional<IpAddress> AsioVerdict(const std::string& text) {
  boost::system::error_code ec;
  // The overload with an error code reports a bad text through ec instead of throwing, so a
  // refusal can become nullopt.
  const boost::asio::ip::address address = boost::asio::ip::make_address(text, ec);
  if (ec) return std::nullopt;
  IpAddress shape;
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    // Only four bytes are copied. The rest keep their default, which has to be zero for the result
    // to equal a parsed IPv4 address.
    std::copy(bytes.begin(), bytes.end(), shape.bytes.begin());
  } else {
    // Asio keeps a zone apart from the bytes, as a scope id. It is left out here, just as
    // ParseIpAddress drops it.
    shape.bytes = address.to_v6().to_bytes();
    shape.v6 = true;
  }
  return shape;
}

// Texts near the valid forms: an address Asio writes (often shortened, now
// and then IPv4-mapped or with a zone), then a few random edits with the
// characters that matter to the rules.
std::string NearAddress(std::mt19937& random) {
  auto pick = [&random](std::size_t n) {
    // Both ends are included, so pick(n) gives 0 to n - 1. n must be at least 1, as n - 1 would
    // wrap around for 0.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  std::string text;
  if (pick(2) == 0) {
    boost::asio::ip::address_v4::bytes_type bytes;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(pick(4) == 0 ? 0 : pick(256));
    text = boost::asio::ip::address_v4(bytes).to_string();
  } else {
    boost::asio::ip::address_v6::bytes_type bytes{};
    // About two bytes in three are zero, which gives the runs of zero groups that Asio shortens to
    // "::".
    for (auto& byte : bytes) byte = static_cast<unsigned char>(pick(3) == 0 ? pick(256) : 0);
    // This makes an IPv4-mapped address only when the ten bytes before are zero as well; otherwise
    // it is an ordinary address.
    if (pick(4) == 0) bytes[10] = bytes[11] = 0xff;
    text = boost::asio::ip::address_v6(bytes).to_string();
    if (pick(8) == 0) text += "%eth0";
  }
  static constexpr std::string_view kAlphabet = "0123456789abcdefABCDEFg:.%/ x";
  // There are 0 to 3 edits, so about a quarter of the texts stay as Asio wrote them.
  for (std::size_t edits = pick(4); edits > 0; --edits) {
    // The position may be one past the end, where an insertion appends while the guards below make
    // an erasure or replacement do nothing. The + 1 also keeps pick's argument above zero once the
    // text is empty.
    const std::size_t at = pick(text.size() + 1);
    const char c = kAlphabet[pick(kAlphabet.size())];
    switch (pick(3)) {
      case 0:
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
        break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      default:
        if (at < text.size()) text[at] = c;
    }
  }
  return text;
}

TEST(IpAddress, AgreesWithTheSocketLayerOnGeneratedTexts) {
  // The fixed seed makes the engine give the same numbers on each run, so a text that fails can be
  // met again.
  std::mt19937 random(20240611);
  std::size_t valid = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string text = NearAddress(random);
    const std::optional<IpAddress> ours = ParseIpAddress(text);
    // ASSERT ends the loop at the first disagreement, and the quotes make blanks at the ends of
    // the text visible.
    ASSERT_EQ(ours, AsioVerdict(text)) << "'" << text << "'";
    valid += ours.has_value();
  }
  // Both verdicts came up often.
  EXPECT_GT(valid, 40000u);
  // Between a fifth and four fifths of the 200000 texts have to be valid. Outside that band the
  // agreement would rest almost on one verdict alone.
  EXPECT_LT(valid, 160000u);
}

TEST(IpAddress, TakesAMappedAddressForItsIpv4OneAndKnowsLoopback) {
  const struct {
    const char* text;
    const char* unmapped;  // the text of the address Unmapped gives
    bool loopback;
  } cases[] = {
      {"::ffff:127.0.0.9", "127.0.0.9", true},
      {"0:0:0:0:0:ffff:7f00:1", "127.0.0.1", true},
      {"::ffff:10.1.2.3", "10.1.2.3", false},
      {"::FFFF:0.0.0.0", "0.0.0.0", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.255.255.255", "127.255.255.255", true},
      {"128.0.0.1", "128.0.0.1", false},
      {"::1", "::1", true},
      {"::1%lo", "::1", true},
      {"::", "::", false},
      {"::127.0.0.1", "::127.0.0.1", false},                // IPv4-compatible: not mapped
      {"::ffff:0:127.0.0.1", "::ffff:0:127.0.0.1", false},  // nor translated
      {"1::ffff:127.0.0.1", "1::ffff:127.0.0.1", false},
      {"::fffe:127.0.0.1", "::fffe:127.0.0.1", false},
  };
  for (const auto& c : cases) {
    const IpAddress address = ParseIpAddress(c.text).value();
    EXPECT_EQ(Unmapped(address), ParseIpAddress(c.unmapped).value()) << c.text;
    // The address is passed as parsed, not unmapped first, so IsLoopback has to see through the
    // mapped form itself.
    EXPECT_EQ(IsLoopback(address), c.loopback) << c.text;
  }
}

TEST(WholeNumber, TakesTheWholeTextInRange) {
  const struct {
    const char* text;
    std::optional<long> number;
  } cases[] = {
      {"0", 0},    {"32", 32},
      {"032", 32}, {"-0", 0},
      {"33", {}},  {"-1", {}},
      {"+1", {}},  {"", {}},
      {" 1", {}},  {"1 ", {}},
      {"1x", {}},  {"0x10", {}},
      {"1.0", {}}, {"99999999999999999999", {}},
  };
  // Both bounds belong to the range: 32 is taken and 33 is not. Leading zeros are allowed here,
  // unlike in an address, and do not mean octal, so "032" is 32. An empty {} in the table stands
  // for nullopt, which is also the answer for a number too big for a long.
  for (const auto& c : cases) EXPECT_EQ(WholeNumber(c.text, 0, 32), c.number) << c.text;
}

}  // namespace
}  // namespace ohmlet::exporter
