// Lookups and text forms of the value model.
#include "json/value.h"

#include <charconv>
#include <system_error>

#include "text/decimal.h"

namespace ohmlet::json {
namespace {

// C's "%.15G" without the C library's locale: to_chars with a precision lays
// the digits out as printf's %g does, in lower case and with a point.
std::u16string DoubleText(double value, std::u16string_view decimal_separator) {
  if (value == 0) return u"0";  // also negative zero, which %G would write "-0"
  char digits[32];
  // The longest result, such as "-4.94065645841247e-324", takes 22 characters, so the buffer
  // always suffices and the error code needs no check.
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
  std::u16string text;
  for (const char* c = digits; c != end.ptr; ++c) {
    // The separator goes in whole, whatever its length: 1234.5 with "," gives "1234,5".
    if (*c == '.') {
      text += decimal_separator;
    } else {
      text.push_back(*c == 'e' ? u'E' : static_cast<char16_t>(*c));
    }
  }
  return text;
}

}  // namespace

const JsonValue* JsonValue::Item(std::u16string_view key) const {
  if (kind() != Kind::kObject) return nullptr;
  // The view is a temporary, but the reference it returns leads into the tree or to kEmptyValue,
  // so its address stays valid after the view is gone.
  return &JsonObject(Entries<JsonMember>(), EntryCount()).Item(key);
}

std::optional<std::u16string> JsonValue::TextForm(std::u16string_view decimal_separator) const {
  switch (kind()) {
    case Kind::kEmpty:
      return std::u16string();
    case Kind::kBoolean:
      return AsBoolean() ? u"True" : u"False";
    case Kind::kInteger:
      return text::DecimalText(AsInteger());
    case Kind::kDouble:
      return DoubleText(AsDouble(), decimal_separator);
    case Kind::kString:
      return std::u16string(AsString());
    case Kind::kNull:
    case Kind::kObject:
    case Kind::kArray:
      break;
  }
  return std::nullopt;
}

const JsonValue& JsonObject::Item(std::u16string_view key) const {
  // Smaller objects have no index, and those of at most 15 members no head either, so neither may
  // be read before this test.
  if (count_ < detail::kIndexedCount) {
    for (const JsonMember& member : *this) {
      if (member.key() == key) return member.value_;
    }
    return kEmptyValue;
  }
  const std::uint32_t mask = detail::HeadOf(members_).index_mask;
  const void* index;
  // The bytes just past the last member hold the index's address, not another member.
  std::memcpy(&index, end(), sizeof index);
  const std::uint32_t hash = detail::HashKey(key);
  // The slot count selects the slot width, so it must be the one the index was built with.
  // Widening the mask before adding 1 keeps the sum from wrapping to 0.
  return detail::WithSlots(index, std::size_t{mask} + 1,
                           [&](const auto* slots) -> const JsonValue& {
                             // Linear probing wraps at the end: with mask 255, slot 255 is
                             // followed by 256 & 255 = 0. A missing key ends the loop only at a
                             // free slot, so the index must never be full.
                             for (std::uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
                               const std::uint32_t number = slots[slot];
                               if (number == 0) return kEmptyValue;
                               // Different keys can meet in the same slots, so only the full
                               // comparison decides; slot number 1 means members_[0].
                               if (members_[number - 1].key() == key)
                                 return members_[number - 1].value_;
                             }
                           });
}

}  // namespace ohmlet::json
