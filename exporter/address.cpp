// IP address literals, step by step as inet_pton reads them, with the zone
// of an IPv6 address cut off first as the server's socket layer does.
#include "exporter/address.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "text/ascii.h"

namespace ohmlet::exporter {
namespace {

// Four decimal octets into out[0..3].
bool ReadIpv4(std::string_view text, unsigned char* out) {
  int octets = 0;
  bool in_octet = false;
  unsigned value = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // "0" is an octet; "01" is not.
      if (in_octet && value == 0) return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 255) return false;
      if (!in_octet) {
        if (++octets > 4) return false;
        in_octet = true;
      }
      out[octets - 1] = static_cast<unsigned char>(value);
    } else if (c == '.' && in_octet) {
      if (octets == 4) return false;
      in_octet = false;
      value = 0;
    } else {
      return false;
    }
  }
  return octets == 4 && in_octet;
}

bool ReadIpv6(std::string_view text, std::array<unsigned char, 16>& out) {
  std::array<unsigned char, 16> bytes{};
  std::size_t at = 0;              // bytes written
  std::optional<std::size_t> gap;  // where "::" stands, in bytes
  std::size_t i = 0;
  if (text.empty()) return false;
  // A leading ':' must be the first of a "::".
  if (text[0] == ':') {
    if (text.size() < 2 || text[1] != ':') return false;
    i = 1;
  }
  std::size_t group_start = i;
  int digits = 0;
  unsigned value = 0;
  bool ended_by_ipv4 = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (const int digit = text::HexDigitValue(c); digit >= 0) {
      if (digits == 4) return false;
      value = value << 4 | static_cast<unsigned>(digit);
      ++digits;
      continue;
    }
    if (c == ':') {
      group_start = i + 1;
      if (digits == 0) {
        if (gap) return false;
        gap = at;
        continue;
      }
      // A group cannot end the text with a single ':'.
      if (i + 1 == text.size() || at + 2 > bytes.size()) return false;
      bytes[at++] = static_cast<unsigned char>(value >> 8);
      bytes[at++] = static_cast<unsigned char>(value & 0xFF);
      digits = 0;
      value = 0;
      continue;
    }
    // The group being read, and all that follows it, as an IPv4 address.
    if (c == '.' && at + 4 <= bytes.size() && ReadIpv4(text.substr(group_start), &bytes[at])) {
      at += 4;
      ended_by_ipv4 = true;
      break;
    }
    return false;
  }
  if (!ended_by_ipv4 && digits > 0) {
    if (at + 2 > bytes.size()) return false;
    bytes[at++] = static_cast<unsigned char>(value >> 8);
    bytes[at++] = static_cast<unsigned char>(value & 0xFF);
  }
  if (gap) {
    // "::" stands for at least one group.
    if (at == bytes.size()) return false;
    const std::size_t tail = at - *gap;
    std::copy_backward(bytes.begin() + static_cast<std::ptrdiff_t>(*gap),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(*gap),
              bytes.end() - static_cast<std::ptrdiff_t>(tail), 0);
    at = bytes.size();
  }
  if (at != bytes.size()) return false;
  out = bytes;
  return true;
}

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  IpAddress address;
  // IPv6 first, as the socket layer tries it; a zone stops the address.
  if (ReadIpv6(text.substr(0, text.find('%')), address.bytes)) {
    address.v6 = true;
    return address;
  }
  if (ReadIpv4(text, address.bytes.data())) return address;
  return std::nullopt;
}

IpAddress Unmapped(const IpAddress& address) {
  constexpr std::array<unsigned char, 12> kMappedPrefix = {0, 0, 0, 0, 0,    0,
                                                           0, 0, 0, 0, 0xFF, 0xFF};
  if (!address.v6 ||
      !std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), address.bytes.begin())) {
    return address;
  }
  IpAddress v4;
  std::copy(address.bytes.begin() + 12, address.bytes.end(), v4.bytes.begin());
  return v4;
}

bool IsLoopback(const IpAddress& address) {
  const IpAddress plain = Unmapped(address);
  if (!plain.v6) return plain.bytes[0] == 127;
  constexpr std::array<unsigned char, 16> kLoopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 0, 1};
  return plain.bytes == kLoopback;
}

std::optional<long> WholeNumber(std::string_view text, long low, long high) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace ohmlet::exporter
