// Reading field selectors: a strict grammar, so that every argument that is
// not exactly one of the forms keeps its old meaning as a plain name.
#include "poll/selector.h"

namespace ohmlet::poll {
namespace {

constexpr std::u16string_view kDevstatus = u"devstatus";

constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
constexpr bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Decimal digits without a leading zero, within kMaxSelectorPort.
bool ReadPortNumber(std::u16string_view text, std::int32_t& number) {
  if (text.empty() || text.size() > 9) return false;
  if (text.size() > 1 && text.front() == u'0') return false;
  std::int32_t value = 0;
  for (const char16_t c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - u'0');
  }
  number = value;
  return true;
}

// A letter, then letters, digits, "_" and "-".
bool IsDeviceKind(std::u16string_view text) {
  if (text.empty() || !IsLetter(text.front())) return false;
  for (const char16_t c : text) {
    if (!IsLetter(c) && !IsDigit(c) && c != u'_' && c != u'-') return false;
  }
  return true;
}

}  // namespace

Selector ParseSelector(std::u16string_view argument) {
  Selector plain;
  plain.field = argument;
  const std::size_t at = argument.find(u'@');
  if (at == std::u16string_view::npos || at == 0) return plain;
  const std::u16string_view place = argument.substr(at + 1);
  if (place.find(u'@') != std::u16string_view::npos) return plain;

  Selector selector;
  selector.field = argument.substr(0, at);
  if (place == kDevstatus) {
    selector.scope = Selector::Scope::kDevstatus;
  } else if (ReadPortNumber(place, selector.port_number)) {
    selector.scope = Selector::Scope::kPortNumber;
  } else if (IsDeviceKind(place)) {
    selector.scope = Selector::Scope::kDevice;
    selector.device = place;
  } else if (place.ends_with(u'+') && IsDeviceKind(place.substr(0, place.size() - 1)) &&
             place.substr(0, place.size() - 1) != kDevstatus) {
    selector.scope = Selector::Scope::kDeviceSum;
    selector.device = place.substr(0, place.size() - 1);
  } else {
    return plain;
  }
  return selector;
}

}  // namespace ohmlet::poll
