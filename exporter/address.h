// IP address literals as the exporter reads them (in the allow list's
// entries, in a target's host and in --listen), and the numbers written
// beside them. Read by the rules of the C library's inet_pton, which the
// server's socket layer applies to the same texts, so that what --listen
// takes here is what the server can listen on. Plain text functions, apart
// from the socket headers: the allow list and the options need no more.
#ifndef OHMLET_EXPORTER_ADDRESS_H_
#define OHMLET_EXPORTER_ADDRESS_H_

#include <array>
#include <optional>
#include <string_view>

namespace ohmlet::exporter {

// An IPv4 or IPv6 address as bytes in network order.
struct IpAddress {
  std::array<unsigned char, 16> bytes{};  // IPv4 in the first four, the rest zero
  bool v6 = false;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// Reads an address literal, or gives nothing:
//   IPv4  four decimal numbers from 0 to 255 joined by '.', none with a
//         leading zero ("10.0.0.1"; not "10.0.0.01", "10.1" or "0x0a.0.0.1")
//   IPv6  eight groups of one to four hex digits joined by ':', one run of
//         them shortened to "::", the last two groups possibly written as an
//         IPv4 address ("fd00::1", "::ffff:10.0.0.1"); then optionally '%'
//         and a zone, any text, which is left out of the bytes
// An IPv4-mapped IPv6 address stays an IPv6 address here (see Unmapped). A text holding a NUL
// is none (no caller can be handed one: command-line arguments and checked
// hosts hold none).
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// The IPv4 address an IPv4-mapped IPv6 address (::ffff:a.b.c.d) stands for,
// which is where a socket connects or listens with it; any other address as
// it is. The exporter judges every address in this form, so that a mapped
// address is never a way round a rule about its IPv4 address.
IpAddress Unmapped(const IpAddress& address);

// Whether the address is a loopback one: 127.0.0.0/8 or ::1, and the mapped
// form of the first (Unmapped).
bool IsLoopback(const IpAddress& address);

// A whole number from `low` to `high` in decimal digits, as a range's prefix
// length and a port are written (and the other numbers of the command line):
// the whole text, an optional leading '-' allowed (so "-0" is 0), no '+', no
// blank. Nothing for any other text.
std::optional<long> WholeNumber(std::string_view text, long low, long high);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_ADDRESS_H_
