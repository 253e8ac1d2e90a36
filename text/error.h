// The one exception type of the program: a numbered error with a description.
#ifndef OHMLET_TEXT_ERROR_H_
#define OHMLET_TEXT_ERROR_H_

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ohmlet {

// A failure that the program expects and handles: the number says which kind
// it is, the description is the text that logs show for it.
class Error : public std::runtime_error {
 public:
  static constexpr std::int32_t kInvalidCall = 5;
  static constexpr std::int32_t kOverflow = 6;
  static constexpr std::int32_t kSubscriptOutOfRange = 9;
  static constexpr std::int32_t kTypeMismatch = 13;

  // REQUIRES: description is ASCII.
  Error(std::int32_t number, const std::string& description)
      : std::runtime_error(description), number_(number) {}

  static Error InvalidCall() { return {kInvalidCall, "Invalid procedure call or argument"}; }
  static Error Overflow() { return {kOverflow, "Overflow"}; }
  static Error SubscriptOutOfRange() { return {kSubscriptOutOfRange, "Subscript out of range"}; }
  static Error TypeMismatch() { return {kTypeMismatch, "Type mismatch"}; }

  std::int32_t number() const noexcept { return number_; }

  // The description as 16-bit text, ready to go into a log line.
  std::u16string description() const {
    std::string_view narrow = what();
    return {narrow.begin(), narrow.end()};
  }

 private:
  std::int32_t number_;
};

}  // namespace ohmlet

#endif  // OHMLET_TEXT_ERROR_H_
