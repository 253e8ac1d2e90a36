// The JSON value model: the eight kinds of JsonValue, the containers
// JsonObject and JsonArray, looking keys up, and the text form of each kind.
#ifndef OHMLET_JSON_VALUE_H_
#define OHMLET_JSON_VALUE_H_

#include <bit>
#include <cstddef>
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

// Addresses the tree's values point to lie below this bound, so that a
// value can hold one in its low bits; every 64-bit system ohmlet runs on
// gives user programs addresses below it, and a 32-bit system has no others.
// The arena checks its blocks and the reader its text.
static_assert(sizeof(void*) <= 8, "values hold addresses of at most 64 bits");
inline constexpr std::uint64_t kAddressBound = std::uint64_t{1} << 47;

// A string too long to be held in a value itself: its characters and length,
// kept where the value's string lives.
struct JsonLongString {
  const char16_t* chars;
  std::size_t length;
};

// One value of one of the eight kinds: a small handle of eight bytes, cheap
// to copy, so that the tree of a page of numbers is not many times the page.
//
// Strings and containers are not owned by the value: a value read by
// ReadDocument points into its JsonDocument and lives as long as that
// document; a value made with String() views the caller's text. Nothing in a
// value tree changes once it has been read, so every empty container the
// reader makes is one of two shared records: two containers are told apart
// by where they stand in the tree, never by their addresses.
class JsonValue {
 public:
  // Strings of at most this many units are held with their length in the
  // value itself; longer ones through a JsonLongString.
  static constexpr std::size_t kShortStringLength = 30;

  // Empty.
  constexpr JsonValue() : bits_(Tagged(Kind::kEmpty, 0)) {}

  static constexpr JsonValue Null() { return JsonValue(Tagged(Kind::kNull, 0)); }
  static constexpr JsonValue Boolean(bool value) {
    return JsonValue(Tagged(Kind::kBoolean, value ? 1 : 0));
  }
  static constexpr JsonValue Integer(std::int32_t value) {
    return JsonValue(Tagged(Kind::kInteger, static_cast<std::uint32_t>(value)));
  }
  static constexpr JsonValue Double(double value) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    // A NaN whose pattern lies among the tags becomes another NaN of the
    // same sign, so that it stays a Double.
    if ((bits >> kTagShift) == kStringTag || (bits >> kTagShift) == kOtherTag) {
      bits = (bits & kSignBit) | kPlainNaN;
    }
    return JsonValue(bits);
  }
  // A String viewing `text`, which must outlive the value.
  // REQUIRES: text.size() <= kShortStringLength, and the text lies below
  // kAddressBound.
  static JsonValue String(std::u16string_view text) {
    return JsonValue((kStringTag << kTagShift) | (std::uint64_t{text.size()} << kLengthShift) |
                     (reinterpret_cast<std::uintptr_t>(text.data()) >> 1));
  }
  // A String of any length, through `text`, which must outlive the value.
  // REQUIRES: text lies below kAddressBound.
  static JsonValue String(const JsonLongString& text) {
    return JsonValue((kStringTag << kTagShift) | (kLongLength << kLengthShift) |
                     (reinterpret_cast<std::uintptr_t>(&text) >> 1));
  }
  // A value for a container that outlives it.
  static JsonValue Object(const JsonObject& object) {
    return JsonValue(Tagged(Kind::kObject, reinterpret_cast<std::uintptr_t>(&object)));
  }
  static JsonValue Array(const JsonArray& array) {
    return JsonValue(Tagged(Kind::kArray, reinterpret_cast<std::uintptr_t>(&array)));
  }

  Kind kind() const {
    const std::uint64_t tag = bits_ >> kTagShift;
    if (tag == kOtherTag) return static_cast<Kind>((bits_ >> kKindShift) & kKindMask);
    return tag == kStringTag ? Kind::kString : Kind::kDouble;
  }

  // The content of a scalar. REQUIRES: the value is of the kind named.
  bool AsBoolean() const { return (bits_ & 1) != 0; }
  std::int32_t AsInteger() const { return static_cast<std::int32_t>(bits_ & 0xFFFF'FFFF); }
  double AsDouble() const { return std::bit_cast<double>(bits_); }
  std::u16string_view AsString() const {
    const std::size_t length = (bits_ >> kLengthShift) & kLongLength;
    const std::uintptr_t address = static_cast<std::uintptr_t>(bits_ & kStringAddressMask) << 1;
    if (length != kLongLength) return {reinterpret_cast<const char16_t*>(address), length};
    const JsonLongString* text = reinterpret_cast<const JsonLongString*>(address);
    return {text->chars, text->length};
  }

  // The container, or nullptr when the value is of another kind.
  const JsonObject* AsObject() const {
    return kind() == Kind::kObject ? reinterpret_cast<const JsonObject*>(Payload()) : nullptr;
  }
  const JsonArray* AsArray() const {
    return kind() == Kind::kArray ? reinterpret_cast<const JsonArray*>(Payload()) : nullptr;
  }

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
  friend class JsonReader;

  // The layout of the 64 bits. A Double is its own bit pattern: the reader
  // makes only finite ones, and Double() moves any NaN off the two tags,
  // which are patterns of quiet NaNs, one with the sign bit and one without.
  //   String: kStringTag, 5 bits of length (kLongLength: through a
  //           JsonLongString), and the address of the text, halved (its
  //           units are two bytes wide, so the lowest bit is always zero).
  //   Other:  kOtherTag, 3 bits of kind, 48 bits of payload: a Boolean, an
  //           Integer's 32 bits, or a container's address.
  static constexpr int kTagShift = 51;
  static constexpr std::uint64_t kStringTag = 0x1FFF;
  static constexpr std::uint64_t kOtherTag = 0x0FFF;
  static constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kPlainNaN = 0x7FF4'0000'0000'0000;
  static constexpr int kLengthShift = 46;
  static constexpr std::uint64_t kLongLength = 31;
  static constexpr std::uint64_t kStringAddressMask = (std::uint64_t{1} << kLengthShift) - 1;
  static constexpr int kKindShift = 48;
  static constexpr std::uint64_t kKindMask = 7;
  static constexpr std::uint64_t kPayloadMask = (std::uint64_t{1} << kKindShift) - 1;
  static_assert(JsonValue::kShortStringLength < kLongLength);

  static constexpr std::uint64_t Tagged(Kind kind, std::uint64_t payload) {
    return (kOtherTag << kTagShift) |
           (std::uint64_t{static_cast<std::uint8_t>(kind)} << kKindShift) | payload;
  }
  constexpr explicit JsonValue(std::uint64_t bits) : bits_(bits) {}

  std::uintptr_t Payload() const { return static_cast<std::uintptr_t>(bits_ & kPayloadMask); }
  bool IsEmpty() const { return bits_ == Tagged(Kind::kEmpty, 0); }

  std::uint64_t bits_;
};
static_assert(sizeof(JsonValue) == 8);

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
static_assert(sizeof(JsonMember) == 24);

// A keyed container: at most one entry per key; keys compare exactly, 16-bit
// unit by unit, with letter case and blanks as they stand; the empty text is
// a key like any other. Only the reader adds entries (an add under a key
// already present fails and keeps the earlier entry). Entries are kept in the
// order they were added; nothing in the program relies on that order.
//
// The object is the head of one record in the tree's memory: its members
// follow it directly, and an object of kIndexedCount members or more has the
// address of its hash index behind them.
class alignas(8) JsonObject {
 public:
  // The value of the entry with exactly this key, or kEmptyValue. Cheap: a
  // short scan for a small object, a hash probe for a large one.
  const JsonValue& Item(std::u16string_view key) const;

  std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
  const JsonMember* begin() const { return Members(); }
  const JsonMember* end() const { return Members() + count_; }

 private:
  friend class JsonReader;

  const JsonMember* Members() const {
    return reinterpret_cast<const JsonMember*>(reinterpret_cast<const std::byte*>(this) +
                                               sizeof(JsonObject));
  }
  // Open addressing over member numbers + 1 (0 is a free slot), index_mask_ +
  // 1 slots.
  const std::uint32_t* Index() const {
    const std::uint32_t* index;
    std::memcpy(&index, end(), sizeof index);
    return index;
  }

  std::uint32_t count_ = 0;
  std::uint32_t index_mask_ = 0;
};
static_assert(sizeof(JsonObject) == 8);

// An ordered container: the elements in the order they stood in the text,
// numbered from 1. Only the reader appends elements. Like JsonObject, the
// head of a record: the elements follow it directly.
class alignas(8) JsonArray {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
  // REQUIRES: 1 <= number <= Count().
  const JsonValue& Element(std::int32_t number) const { return begin()[number - 1]; }
  // The elements, first to last.
  const JsonValue* begin() const {
    return reinterpret_cast<const JsonValue*>(reinterpret_cast<const std::byte*>(this) +
                                              sizeof(JsonArray));
  }
  const JsonValue* end() const { return begin() + count_; }

 private:
  friend class JsonReader;

  std::uint32_t count_ = 0;
};
static_assert(sizeof(JsonArray) == 8);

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
