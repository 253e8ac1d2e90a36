// Field selectors: the small syntax of the field-name arguments that names
// one place on the status page, beyond the first port that has a field.
//
//   Out_I@4          the field of the port whose "Port" is 4
//   Batt_V@BMON      the field of the first port whose "Dev" is "BMON"
//   Out_I@CC+        the sum of the field over every port whose "Dev" is "CC"
//   Sys_Batt_V@devstatus  the field of the "devstatus" object itself
//
// Anything else, a name without "@" included, is a plain name.
#ifndef OHMLET_POLL_SELECTOR_H_
#define OHMLET_POLL_SELECTOR_H_

#include <cstdint>
#include <string_view>

namespace ohmlet::poll {

// What a field-name argument names. The views point into the argument.
struct Selector {
  enum class Scope : std::uint8_t {
    kPlain,       // the first port whose field gives a text (no selector)
    kPortNumber,  // the first port whose "Port" is `port_number`
    kDevice,      // the first port whose "Dev" is `device`
    kDeviceSum,   // every port whose "Dev" is `device`, summed
    kDevstatus,   // the "devstatus" object
  };

  Scope scope = Scope::kPlain;
  // The field's name: the whole argument for a plain name.
  std::u16string_view field;
  std::u16string_view device;    // kDevice, kDeviceSum
  std::int32_t port_number = 0;  // kPortNumber

  friend bool operator==(const Selector&, const Selector&) = default;
};

// The largest port number a selector can name; longer digit runs make no
// selector.
inline constexpr std::int32_t kMaxSelectorPort = 999'999'999;

// Reads an argument as a selector: a non-empty field name, one "@", and one
// of: a port number (decimal digits without a leading zero, "0" itself
// allowed, at most kMaxSelectorPort); "devstatus"; a device kind (a letter,
// then letters, digits, "_" and "-"), optionally followed by "+" for the
// sum. An argument of any other shape (no "@", an empty side, a second "@",
// anything after "+", another character in the place) is a plain name: its
// whole text is the field. Total: never fails, linear in the argument.
Selector ParseSelector(std::u16string_view argument);

}  // namespace ohmlet::poll

#endif  // OHMLET_POLL_SELECTOR_H_
