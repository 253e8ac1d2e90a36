// The string builder's numbered errors: the one exception type of the
// program's own, thrown by cStringBuilder and by nothing else (and so by no
// program today).
#ifndef OHMLET_TEXT_ERROR_H_
#define OHMLET_TEXT_ERROR_H_

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ohmlet::text {

// A failure that the builder's caller expects and handles: the number says
// which kind it is, the description is the text that says it in words.
class Error : public std::runtime_error {
 public:
  static constexpr std::int32_t kInvalidCall = 5;
  static constexpr std::int32_t kOverflow = 6;
  static constexpr std::int32_t kSubscriptOutOfRange = 9;

  // REQUIRES: description is ASCII.
  Error(std::int32_t number, const std::string& description)
      : std::runtime_error(description), number_(number) {}

  static Error InvalidCall() { return {kInvalidCall, "Invalid procedure call or argument"}; }
  static Error Overflow() { return {kOverflow, "Overflow"}; }
  static Error SubscriptOutOfRange() { return {kSubscriptOutOfRange, "Subscript out of range"}; }

  std::int32_t number() const noexcept { return number_; }

 private:
  std::int32_t number_;
};

}  // namespace ohmlet::text

#endif  // OHMLET_TEXT_ERROR_H_
