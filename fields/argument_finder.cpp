// The argument that reads a field, asked of the lookup itself.
#include "fields/argument_finder.h"

#include <algorithm>

#include "poll/selector.h"
#include "text/decimal.h"

namespace ohmlet::fields {

using json::JsonValue;
using json::Kind;
using poll::FieldLookup;
using poll::LookUpField;
using poll::ValueSource;
namespace {

// A lookup walks the ports, so each costs up to the page's number of ports,
// and a page of many ports with fields of their own would take hours to list
// (a 16 MiB page holds some hundred thousand ports). The lookups walk at most
// about this many ports in all, about a second, with at least kLeastLookups
// candidates looked up.
constexpr std::size_t kPortVisits = 100'000'000;
constexpr std::size_t kLeastLookups = 64;

}  // namespace

ArgumentFinder::ArgumentFinder(const JsonValue& root, std::size_t port_count,
                               std::u16string_view decimal_separator)
    : root_(root),
      separator_(decimal_separator),
      lookups_left_(std::max(kLeastLookups, kPortVisits / std::max<std::size_t>(port_count, 1))) {}

ArgumentOrWhy ArgumentFinder::Find(const JsonValue& field, std::u16string_view text,
                                   std::initializer_list<std::u16string_view> candidates) {
  // A text a grapher cannot draw is marked alike wherever it stands, even
  // where a plain name would write it.
  if (poll::NumberOf(field).kind() == Kind::kEmpty) return {{}, NoArgument::kNotANumber};
  bool reached = false;
  for (const std::u16string_view candidate : candidates) {
    if (candidate.empty()) continue;
    const Found* found_or_none = LookUp(candidate);
    if (found_or_none == nullptr) return {{}, NoArgument::kNotLookedUp};
    const Found& found = *found_or_none;
    if (found.field != &field) continue;
    if (found.text == text) return {std::u16string(candidate), NoArgument::kNone};
    reached = true;
  }
  return {{}, reached ? NoArgument::kNotANumber : NoArgument::kUnreached};
}

std::u16string ArgumentFinder::ArgumentFor(const JsonValue& field, std::u16string_view text,
                                           std::initializer_list<std::u16string_view> candidates) {
  ArgumentOrWhy found = Find(field, text, candidates);
  switch (found.why) {
    case NoArgument::kNone:
      return std::move(found.argument);
    case NoArgument::kNotLookedUp:
      return u"(not looked up: too large a page to check each field)";
    case NoArgument::kNotANumber:
      return u"(not a number: no selector reads it)";
    case NoArgument::kUnreached:
      break;
  }
  return u"(no argument reads it)";
}

const ArgumentFinder::Found* ArgumentFinder::LookUp(std::u16string_view candidate) {
  auto at = found_.find(candidate);
  if (at == found_.end()) {
    if (lookups_left_ == 0) return nullptr;
    --lookups_left_;
    const FieldLookup lookup = LookUpField(root_, candidate, separator_);
    const bool read =
        lookup.source == ValueSource::kPort || lookup.source == ValueSource::kDevstatus;
    at = found_.emplace(std::u16string(candidate), Found{lookup.field, read ? lookup.text : u""})
             .first;
  }
  return &at->second;
}

PortPlaces PlacesOf(const json::JsonObject& port) {
  PortPlaces places;
  places.port = poll::ReportedText(port.Item(u"Port"), u".").value_or(std::u16string());
  const JsonValue number = poll::NumberOf(port.Item(u"Port"));
  if (number.kind() == Kind::kInteger) {
    places.number = text::DecimalText(number.AsInteger());
  } else if (number.kind() == Kind::kDouble && number.AsDouble() >= 0 &&
             number.AsDouble() <= poll::kMaxSelectorPort &&
             number.AsDouble() == static_cast<std::int32_t>(number.AsDouble())) {
    places.number = text::DecimalText(static_cast<std::int32_t>(number.AsDouble()));
  }
  if (places.number == places.port) places.number.clear();
  places.dev = poll::ReportedText(port.Item(u"Dev"), u".").value_or(std::u16string());
  return places;
}

std::u16string At(std::u16string_view key, std::u16string_view place) {
  if (place.empty()) return {};
  return std::u16string(key) + u"@" + std::u16string(place);
}

}  // namespace ohmlet::fields
