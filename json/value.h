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
#include <type_traits>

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
// gives user programs addresses below it, and a 32-bit system has none
// above it. The arena checks its blocks and the reader its text.
static_assert(sizeof(void*) <= 8, "values hold addresses of at most 64 bits");
inline constexpr std::uint64_t kAddressBound = std::uint64_t{1} << 47;

// A string too long to be held in a value itself: its characters and length,
// kept where the value's string lives.
struct JsonLongString {
  const char16_t* chars;
  std::size_t length;
};

// What AsObject and AsArray give: a view of the container, or none. Unlike
// std::optional's, its dereference is a copy of the view, so that a loop
// over *value.AsArray() or a reference bound to it outlives the Maybe.
template <typename View>
class Maybe {
 public:
  Maybe() = default;
  // Implicit, so that a view is returned as it is.
  Maybe(View view) : view_(view) {}

  explicit operator bool() const { return view_.has_value(); }
  bool has_value() const { return view_.has_value(); }
  // REQUIRES: has_value().
  View operator*() const { return *view_; }
  const View* operator->() const { return &*view_; }

 private:
  std::optional<View> view_;
};

// One value of one of the eight kinds: a small handle of eight bytes, cheap
// to copy, so that the tree of a page of numbers is not many times the page.
//
// Strings and containers are not owned by the value: a value read by
// ReadDocument points into its JsonDocument and lives as long as that
// document; a value made with String() views the caller's text. A container
// value points to the container's first entry and, for a container of at
// most kCountInValue entries, holds their count itself, so that the many
// small containers of a dense page need no record of their own beyond their
// entries; a larger one has a head in front of its entries. An empty
// container points nowhere. Nothing in a value tree changes once it has been
// read, so containers of one entry with the same bits may share their
// record: two containers are told apart by where they stand in the tree,
// never by their addresses.
class alignas(8) JsonValue {
 public:
  // Strings of at most this many units are held with their length in the
  // value itself; longer ones through a JsonLongString.
  static constexpr std::size_t kShortStringLength = 30;
  // Containers of at most this many entries hold their count in the value.
  static constexpr std::uint32_t kCountInValue = 15;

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

  // A view of the container, or none when the value is of another kind.
  inline Maybe<JsonObject> AsObject() const;
  inline Maybe<JsonArray> AsArray() const;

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
  //           Integer's 32 bits, or a container: 4 bits of count (0: the
  //           count is in the head) and the address of its first entry, an
  //           eighth of it (entries are 8-aligned); address 0 for an empty
  //           container.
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
  static constexpr int kCountShift = 44;
  static constexpr std::uint64_t kEntriesMask = (std::uint64_t{1} << kCountShift) - 1;
  static_assert(JsonValue::kShortStringLength < kLongLength);
  static_assert(kAddressBound >> 3 <= kEntriesMask + 1);
  static_assert(kCountInValue == (kPayloadMask >> kCountShift));

  // A container of `kind` whose entries begin at `entries` (8-aligned, below
  // kAddressBound, or nullptr when it has none); `count` is its count when
  // at most kCountInValue, otherwise 0 for a count kept in the head.
  static JsonValue Container(Kind kind, const void* entries, std::uint32_t count) {
    return JsonValue(Tagged(kind, (std::uint64_t{count} << kCountShift) |
                                      (reinterpret_cast<std::uintptr_t>(entries) >> 3)));
  }
  // The entries and count of a container value.
  template <typename Entry>
  const Entry* Entries() const {
    return reinterpret_cast<const Entry*>(static_cast<std::uintptr_t>(bits_ & kEntriesMask) << 3);
  }
  inline std::uint32_t EntryCount() const;

  static constexpr std::uint64_t Tagged(Kind kind, std::uint64_t payload) {
    return (kOtherTag << kTagShift) |
           (std::uint64_t{static_cast<std::uint8_t>(kind)} << kKindShift) | payload;
  }
  constexpr explicit JsonValue(std::uint64_t bits) : bits_(bits) {}

  bool IsEmpty() const { return bits_ == Tagged(Kind::kEmpty, 0); }

  std::uint64_t bits_;
};
static_assert(sizeof(JsonValue) == 8);

// The one Empty that lookups of missing keys refer to.
inline constexpr JsonValue kEmptyValue{};

// One entry of a JsonObject: a key and its value, the key held as a String
// value holds its text.
class alignas(8) JsonMember {
 public:
  std::u16string_view key() const { return key_.AsString(); }
  const JsonValue& value() const { return value_; }

 private:
  friend class JsonObject;
  friend class JsonReader;

  JsonValue key_;
  JsonValue value_;
};
static_assert(sizeof(JsonMember) == 16);

namespace detail {

// The head in front of the entries of a container of more than
// JsonValue::kCountInValue entries: their count and, for an object of
// kIndexedCount members or more, one less than the number of its index's
// slots (the index's address follows the members).
struct alignas(8) ContainerHead {
  std::uint32_t count;
  std::uint32_t index_mask;
};
static_assert(sizeof(ContainerHead) == 8);

inline const ContainerHead& HeadOf(const void* entries) {
  return *reinterpret_cast<const ContainerHead*>(static_cast<const std::byte*>(entries) -
                                                 sizeof(ContainerHead));
}

// Objects with this many members or more carry a hash index in the tree;
// smaller ones are looked through, which costs less than the index would
// take of the tree's memory.
inline constexpr std::uint32_t kIndexedCount = 128;

// An index is open addressing over member numbers + 1 (0: a free slot),
// its slots as narrow as the number of slots allows. `visit` gets the slots
// as an array of their width, const where `index` is.
template <typename Void, typename Visit>
[[gnu::always_inline]] inline decltype(auto) WithSlots(Void* index, std::size_t slots,
                                                       Visit visit) {
  static_assert(std::is_void_v<Void>);
  const auto as = [index]<typename Slot>(Slot) {
    return static_cast<std::conditional_t<std::is_const_v<Void>, const Slot, Slot>*>(index);
  };
  if (slots <= 256) return visit(as(std::uint8_t{}));
  if (slots <= 65536) return visit(as(std::uint16_t{}));
  return visit(as(std::uint32_t{}));
}
// The bytes of an index of `slots` slots.
constexpr std::size_t IndexBytes(std::size_t slots) {
  return slots * (slots <= 256 ? 1 : slots <= 65536 ? 2 : 4);
}

}  // namespace detail

// A keyed container: at most one entry per key; keys compare exactly, 16-bit
// unit by unit, with letter case and blanks as they stand; the empty text is
// a key like any other. Only the reader adds entries (an add under a key
// already present fails and keeps the earlier entry). Entries are kept in the
// order they were added; nothing in the program relies on that order.
//
// A view, cheap to copy, of the members where they lie in the tree's memory;
// valid as long as the tree.
class JsonObject {
 public:
  // The value of the entry with exactly this key, or kEmptyValue. Cheap: a
  // short scan for a small object, a hash probe for a large one.
  const JsonValue& Item(std::u16string_view key) const;

  std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
  const JsonMember* begin() const { return members_; }
  const JsonMember* end() const { return members_ + count_; }

 private:
  friend class JsonValue;

  JsonObject(const JsonMember* members, std::uint32_t count) : members_(members), count_(count) {}

  const JsonMember* members_;
  std::uint32_t count_;
};

// An ordered container: the elements in the order they stood in the text,
// numbered from 1. Only the reader appends elements. Like JsonObject, a view
// of the elements where they lie.
class JsonArray {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
  // REQUIRES: 1 <= number <= Count().
  const JsonValue& Element(std::int32_t number) const { return begin()[number - 1]; }
  // The elements, first to last.
  const JsonValue* begin() const { return elements_; }
  const JsonValue* end() const { return elements_ + count_; }

 private:
  friend class JsonValue;

  JsonArray(const JsonValue* elements, std::uint32_t count) : elements_(elements), count_(count) {}

  const JsonValue* elements_;
  std::uint32_t count_;
};

inline std::uint32_t JsonValue::EntryCount() const {
  const auto count = static_cast<std::uint32_t>((bits_ & kPayloadMask) >> kCountShift);
  if (count != 0 || (bits_ & kEntriesMask) == 0) return count;
  return detail::HeadOf(Entries<JsonValue>()).count;
}

Maybe<JsonObject> JsonValue::AsObject() const {
  if (kind() != Kind::kObject) return {};
  return JsonObject(Entries<JsonMember>(), EntryCount());
}

Maybe<JsonArray> JsonValue::AsArray() const {
  if (kind() != Kind::kArray) return {};
  return JsonArray(Entries<JsonValue>(), EntryCount());
}

namespace detail {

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
