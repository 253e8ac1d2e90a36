// Which argument reads a field of a status page, as the lookup itself
// answers for each candidate: shared by the field listing and the MRTG
// configuration, so that both name a field by the same rule.
#ifndef OHMLET_FIELDS_ARGUMENT_FINDER_H_
#define OHMLET_FIELDS_ARGUMENT_FINDER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "json/value.h"
#include "poll/lookup.h"

namespace ohmlet::fields {

// Why no candidate reads a field.
enum class NoArgument : std::uint8_t {
  kNone,         // one does: ArgumentOrWhy::argument
  kNotLookedUp,  // the lookups were used up (too large a page)
  kNotANumber,   // the field's text is no number, so no selector reads it
  kUnreached,    // no candidate reaches the field
};

struct ArgumentOrWhy {
  std::u16string argument;  // empty unless why is kNone
  NoArgument why = NoArgument::kNone;
};

// Finds the argument that reads a field: a candidate reads the field when
// LookUpField, given it, reads that very value and writes the text given.
// Each candidate is looked up once, however many fields it is tried for. A
// lookup walks the ports, so the lookups are bounded to about a second's
// work in all (with at least a few dozen), past which a field is not looked
// up; a controller's page of a few ports is always looked up whole.
class ArgumentFinder {
 public:
  // REQUIRES: `root` outlives the finder.
  ArgumentFinder(const json::JsonValue& root, std::size_t port_count,
                 std::u16string_view decimal_separator);

  // The first of `candidates` (empty ones skipped) that reads `field` as
  // `text`; else why none does.
  ArgumentOrWhy Find(const json::JsonValue& field, std::u16string_view text,
                     std::initializer_list<std::u16string_view> candidates);

  // Find's answer as the listing shows it: the argument, or why none in
  // parentheses.
  std::u16string ArgumentFor(const json::JsonValue& field, std::u16string_view text,
                             std::initializer_list<std::u16string_view> candidates);

 private:
  // What one candidate's lookup read.
  struct Found {
    const json::JsonValue* field;
    std::u16string text;
  };

  // Nothing once the lookups are used up.
  const Found* LookUp(std::u16string_view candidate);

  const json::JsonValue& root_;
  const poll::LazySeparator separator_;
  std::size_t lookups_left_;
  std::map<std::u16string, Found, std::less<>> found_;
};

// The texts a person would write after "@" for a port: its "Port" as
// written, the whole number it reads as when that is written otherwise
// ("4" for 4.0 or "04"), and its "Dev". Each empty where the port has none.
struct PortPlaces {
  std::u16string port;
  std::u16string number;
  std::u16string dev;
};

PortPlaces PlacesOf(const json::JsonObject& port);

// "KEY@PLACE"; empty when the place is.
std::u16string At(std::u16string_view key, std::u16string_view place);

}  // namespace ohmlet::fields

#endif  // OHMLET_FIELDS_ARGUMENT_FINDER_H_
