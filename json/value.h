// The JSON value model: the eight kinds of JsonValue, the containers
// JsonObject and JsonArray, looking keys up, and the text form of each kind.
#ifndef OHMLET_JSON_VALUE_H_
#define OHMLET_JSON_VALUE_H_

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace ohmlet::json {

class JsonObject;
class JsonArray;
class JsonReader;

// The eight kinds of value. Null is JSON's null, read from the text; Empty
// means that no value was read or found.
enum class Kind : std::uint8_t {
  kEmpty,
  kNull,
  kBoolean,
  kInteger,
  kDouble,
  kString,
  kObject,
  kArray,
};

// One value of one of the eight kinds: a small handle, cheap to copy.
//
// Strings and containers are not owned by the value: a value read by
// ReadDocument points into its JsonDocument and lives as long as that
// document; a value made with String() views the caller's text. Nothing in a
// value tree changes once it has been read.
class JsonValue {
 public:
  // Empty.
  constexpr JsonValue() : integer_(0) {}

  static constexpr JsonValue Null() { return JsonValue(Kind::kNull); }
  static constexpr JsonValue Boolean(bool value) {
    return JsonValue(Kind::kBoolean, value ? kTrueBit : 0);
  }
  static constexpr JsonValue Integer(std::int32_t value) {
    JsonValue result(Kind::kInteger);
    result.integer_ = value;
    return result;
  }
  static constexpr JsonValue Double(double value) {
    JsonValue result(Kind::kDouble);
    result.double_ = value;
    return result;
  }
  // A String viewing `text`, which must outlive the value.
  // REQUIRES: text.size() < 2^32.
  static constexpr JsonValue String(std::u16string_view text) {
    JsonValue result(Kind::kString, std::uint64_t{text.size()} << kLengthShift);
    result.chars_ = text.data();
    return result;
  }
  // A value for a container that outlives it.
  static JsonValue Object(const JsonObject& object);
  static JsonValue Array(const JsonArray& array);

  Kind kind() const { return static_cast<Kind>(header_ & kKindMask); }

  // The content of a scalar. REQUIRES: the value is of the kind named.
  bool AsBoolean() const { return (header_ & kTrueBit) != 0; }
  std::int32_t AsInteger() const { return static_cast<std::int32_t>(integer_); }
  double AsDouble() const { return double_; }
  std::u16string_view AsString() const {
    return {chars_, static_cast<std::size_t>(header_ >> kLengthShift)};
  }

  // The container, or nullptr when the value is of another kind.
  const JsonObject* AsObject() const { return kind() == Kind::kObject ? object_ : nullptr; }
  const JsonArray* AsArray() const { return kind() == Kind::kArray ? array_ : nullptr; }

  // Looks a key up: on a JsonObject, the value of the entry with exactly this
  // key, or Empty when there is none. On any other kind the lookup fails and
  // gives nullptr.
  const JsonValue* Item(std::u16string_view key) const;

  // The text form: Empty gives the empty text; Boolean "True" or "False";
  // Integer its decimal digits, behind "-" when negative; Double rounded to
  // 15 significant digits in the shortest form (as C's "%.15G", exponent form
  // like "1E+15" or "1E-05"), with `decimal_separator` in place of the point
  // and negative zero written "0"; String the text itself. Null, JsonObject
  // and JsonArray have no text form: nullopt.
  std::optional<std::u16string> TextForm(std::u16string_view decimal_separator) const;

 private:
  constexpr explicit JsonValue(Kind kind, std::uint64_t header_bits = 0)
      : header_(static_cast<std::uint64_t>(kind) | header_bits), integer_(0) {}

  // The first word holds the kind in its low byte, a Boolean's value in the
  // next bit and a String's length in the upper half. Each of the two words
  // is made in one store: a word put together from narrower stores stalls
  // the load that copies the value next.
  static constexpr std::uint64_t kKindMask = 0xFF;
  static constexpr std::uint64_t kTrueBit = 0x100;
  static constexpr int kLengthShift = 32;

  std::uint64_t header_ = 0;
  union {
    std::int64_t integer_;  // within the 32-bit range
    double double_;
    const char16_t* chars_;
    const JsonObject* object_;
    const JsonArray* array_;
  };
};

// The one Empty that lookups of missing keys refer to.
inline constexpr JsonValue kEmptyValue{};

// One entry of a JsonObject: a key and its value.
class JsonMember {
 public:
  std::u16string_view key() const { return {key_, key_length_}; }
  const JsonValue& value() const { return value_; }

 private:
  friend class JsonObject;
  friend class JsonReader;

  const char16_t* key_ = nullptr;
  std::uint32_t key_length_ = 0;
  std::uint32_t hash_ = 0;
  JsonValue value_;
};

// A keyed container: at most one entry per key; keys compare exactly, 16-bit
// unit by unit, with letter case and blanks as they stand; the empty text is
// a key like any other. Only the reader adds entries (an add under a key
// already present fails and keeps the earlier entry). Entries are kept in the
// order they were added; nothing in the program relies on that order.
class JsonObject {
 public:
  // The value of the entry with exactly this key, or kEmptyValue. Cheap: a
  // short scan for a small object, a hash probe for a large one.
  const JsonValue& Item(std::u16string_view key) const;

  std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
  const JsonMember* begin() const { return members_; }
  const JsonMember* end() const { return members_ + count_; }

 private:
  friend class JsonReader;

  const JsonMember* members_ = nullptr;
  std::uint32_t count_ = 0;
  // Open addressing over member numbers + 1 (0 is a free slot); present only
  // in objects of kIndexedCount members or more.
  std::uint32_t index_mask_ = 0;
  const std::uint32_t* index_ = nullptr;
};

// An ordered container: the elements in the order they stood in the text,
// numbered from 1. Only the reader appends elements.
class JsonArray {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
  // REQUIRES: 1 <= number <= Count().
  const JsonValue& Element(std::int32_t number) const { return elements_[number - 1]; }
  // The elements, first to last.
  const JsonValue* begin() const { return elements_; }
  const JsonValue* end() const { return elements_ + count_; }

 private:
  friend class JsonReader;

  const JsonValue* elements_ = nullptr;
  std::uint32_t count_ = 0;
};

namespace detail {

// Objects with this many members or more carry a hash index.
inline constexpr std::uint32_t kIndexedCount = 8;

// The hash of a key, shared by the reader's duplicate check and by lookups.
inline std::uint32_t HashKey(std::u16string_view key) {
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ key.size();
  const char16_t* unit = key.data();
  std::size_t left = key.size();
  for (; left >= 4; left -= 4, unit += 4) {
    std::uint64_t word;
    std::memcpy(&word, unit, sizeof word);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  // The last units one by one: a short copy into a wider word would stall
  // the load that follows it.
  std::uint64_t tail = 0;
  switch (left) {
    case 3:
      tail |= std::uint64_t{unit[2]} << 32;
      [[fallthrough]];
    case 2:
      tail |= std::uint64_t{unit[1]} << 16;
      [[fallthrough]];
    case 1:
      tail |= unit[0];
      break;
    default:
      break;
  }
  hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 29;
  return static_cast<std::uint32_t>(hash);
}

}  // namespace detail
}  // namespace ohmlet::json

#endif  // OHMLET_JSON_VALUE_H_
