// The readers' entry points, and the values and containers with their
// failure handling; the filler, key and scalar readers and the run scanners
// they use are in the -inl.h headers included below, compiled here with
// them. One pass over the text; every loop consumes a character per pass, so
// the cost is linear in the length of the text.
#include "json/reader.h"

#include <algorithm>
#include <new>
#include <string>

#include "json/number.h"
#include "json/reader_internal.h"
#include "json/reader_scalars-inl.h"
#include "json/reader_scanners-inl.h"
#include "json/tolerances.h"

namespace ohmlet::json {
namespace {

// The characters a failure line of an array shows.
constexpr std::size_t kArrayContextLength = 20;

}  // namespace

JsonDocument ReadDocument(std::u16string_view text) { return JsonReader(text).ReadDocument(); }

JsonReader::JsonReader(std::u16string_view text, Ways ways)
    : text_(text.substr(0, static_cast<std::size_t>(kMaxTextLength))),
      length_(static_cast<std::int32_t>(text_.size())),
      ways_(ways) {
  // Values view the text: like the arena's blocks, it must lie where they
  // can point.
  if (reinterpret_cast<std::uintptr_t>(text_.data() + text_.size()) > kAddressBound) {
    throw std::bad_alloc();
  }
  errors_.Reset(text_);
}

JsonReader::~JsonReader() = default;

JsonDocument JsonReader::ReadDocument() {
  errors_.Reset(text_);
  pending_.reset();
  cursor_ = 1;
  JsonDocument document;
  document.root_ = ways_ == Ways::kFast ? ReadRoot<Ways::kFast>() : ReadRoot<Ways::kPlainOnly>();
  document.arena_ = std::move(arena_);
  document.errors_ = std::move(errors_);
  return document;
}

template <Ways kWays>
JsonValue JsonReader::ReadRoot() {
  SkipFillerBy<kWays>();
  if (CurrentIs(u'{')) return ReadObjectBy<kWays>();
  if (CurrentIs(u'[')) return ReadArrayBy<kWays>();
  errors_.SetInvalidJson();
  return JsonValue();
}

// The public readers: each takes the reader's ways once.

void JsonReader::SkipFiller() {
  ways_ == Ways::kFast ? SkipFillerBy<Ways::kFast>() : SkipFillerBy<Ways::kPlainOnly>();
}

std::u16string_view JsonReader::ReadKey() {
  return (ways_ == Ways::kFast ? ScanKeyBy<Ways::kFast>() : ScanKeyBy<Ways::kPlainOnly>()).text;
}

std::u16string JsonReader::ReadString() {
  return std::u16string(
      (ways_ == Ways::kFast ? ScanStringBy<Ways::kFast>() : ScanStringBy<Ways::kPlainOnly>()).text);
}

JsonValue JsonReader::ReadNumber() {
  return ways_ == Ways::kFast ? ReadNumberBy<Ways::kFast>() : ReadNumberBy<Ways::kPlainOnly>();
}

bool JsonReader::ReadBoolean() {
  return ways_ == Ways::kFast ? ReadBooleanBy<Ways::kFast>() : ReadBooleanBy<Ways::kPlainOnly>();
}

JsonValue JsonReader::ReadNull() {
  return ways_ == Ways::kFast ? ReadNullBy<Ways::kFast>() : ReadNullBy<Ways::kPlainOnly>();
}

JsonValue JsonReader::ReadValue() {
  return ways_ == Ways::kFast ? ReadValueBy<Ways::kFast>() : ReadValueBy<Ways::kPlainOnly>();
}

JsonValue JsonReader::ReadObject() {
  return ways_ == Ways::kFast ? ReadObjectBy<Ways::kFast>() : ReadObjectBy<Ways::kPlainOnly>();
}

JsonValue JsonReader::ReadArray() {
  return ways_ == Ways::kFast ? ReadArrayBy<Ways::kFast>() : ReadArrayBy<Ways::kPlainOnly>();
}

// ---------------------------------------------------------------------------
// Values and containers

template <Ways kWays>
JsonValue JsonReader::ReadValueBy() {
  pending_.reset();
  SkipFillerBy<kWays>();
  if (AtEnd()) return JsonValue();  // as ReadNumber reads the end
  const char16_t c = Current();
  // Numbers are the most common values, and every character that begins no
  // other kind of value begins a number run, failed or not: the fast ways
  // take them first, the plain rules last.
  if (kWays == Ways::kFast && (detail::IsDigit(c) || c == u'-')) {
    return ReadNumberRunAtCursor<kWays>();
  }
  if (c == u'{' || c == u'[') {
    if (depth_ >= kMaxDepth) {
      pending_ = Failure::kNestingTooDeep;
      return JsonValue();
    }
    return c == u'{' ? ReadObjectBy<kWays>() : ReadArrayBy<kWays>();
  }
  if (detail::IsStringQuote(c)) {
    const ReadText read = ScanStringBy<kWays>();
    if (read.overflow) {
      pending_ = Failure::kOverflow;
      return JsonValue();
    }
    return StoreString(read);
  }
  if (c == u't' || c == u'f') return JsonValue::Boolean(ReadBooleanBy<kWays>());
  if (c == u'n') return ReadNullBy<kWays>();
  return ReadNumberRunAtCursor<kWays>();
}

template <Ways kWays>
void JsonReader::SkipOptionalComma() {
  // Tolerated: the comma between two members or elements may be left out,
  // and one directly after the opening bracket is skipped.
  if (!AtEnd() && detail::IsOptionalComma(Current())) {
    ++cursor_;
    SkipFillerBy<kWays>();
  }
}

void JsonReader::LogAtCursor(ProblemKind kind, std::size_t limit, Failure failure) {
  const std::size_t begin =
      std::min<std::size_t>(static_cast<std::size_t>(cursor_) - 1, text_.size());
  errors_.Add({kind, cursor_, failure}, begin, std::min(limit, text_.size() - begin));
}

void JsonReader::AddLevel() {
  while (levels_.size() <= static_cast<std::size_t>(depth_)) {
    levels_.push_back(std::make_unique<OpenLevel>());
  }
}

template <Ways kWays>
JsonValue JsonReader::ReadObjectBy() {
  SkipFillerBy<kWays>();
  if (!CurrentIs(u'{')) {
    LogAtCursor(ProblemKind::kInvalidObject, kWholeRest);
    return FinishObject(nullptr);
  }
  ++cursor_;
  OpenLevel& level = OpenContainer();
  for (;;) {
    SkipFillerBy<kWays>();
    if (CurrentIs(u'}')) {
      ++cursor_;
      break;
    }
    SkipOptionalComma<kWays>();
    // A key that is not a view of the text goes to the tree's memory at
    // once: reading the value may read further keys.
    const std::u16string_view key = KeepText(ScanKeyBy<kWays>());
    const std::uint32_t hash = kWays == Ways::kFast ? detail::HashKey(key) : 0;
    const JsonValue value = ReadValueBy<kWays>();
    if (HasValue(value) && !AddMember<kWays>(level, value, key, hash)) {
      pending_ = Failure::kDuplicateKey;
    }
    // A failure of the value, or one left pending by the container just
    // read, ends this object too.
    if (pending_) {
      errors_.AddWithKey({ProblemKind::kObjectFailure, cursor_, *pending_}, key);
      break;
    }
  }
  --depth_;
  if constexpr (kWays == Ways::kPlainOnly) EnterEveryMember(level);
  return FinishObject(&level);
}

template <Ways kWays>
JsonValue JsonReader::ReadArrayBy() {
  SkipFillerBy<kWays>();
  if (!CurrentIs(u'[')) {
    LogAtCursor(ProblemKind::kInvalidArray, kArrayContextLength);
    return FinishArray(nullptr);
  }
  ++cursor_;
  OpenLevel& level = OpenContainer();
  detail::WorkList<JsonValue>& elements = level.elements;
  for (;;) {
    SkipFillerBy<kWays>();
    if (CurrentIs(u']')) {
      ++cursor_;
      break;
    }
    SkipOptionalComma<kWays>();
    if (AtEnd()) {
      // The text ended where an element would begin.
      pending_ = Failure::kUnexpectedEnd;
    } else {
      const std::int32_t start = cursor_;
      const JsonValue value = ReadValueBy<kWays>();
      if (HasValue(value)) elements.Append() = value;
      // A bad literal was logged and left the cursor on it: reading it
      // again would give the same element for ever.
      if (!pending_ && cursor_ == start) pending_ = Failure::kInvalidValue;
      if (kWays == Ways::kFast && !pending_ &&
          (value.kind() == Kind::kInteger || value.kind() == Kind::kDouble)) {
        ReadFurtherNumbers(elements);
      }
    }
    if (pending_) {
      LogAtCursor(ProblemKind::kArrayFailure, kArrayContextLength, *pending_);
      break;
    }
  }
  --depth_;
  return FinishArray(&level);
}

void JsonReader::ReadFurtherNumbers(detail::WorkList<JsonValue>& elements) {
  // Each step is what the element loop does on these characters: the comma
  // is no filler and no closing bracket, and goes; a blank before a digit or
  // a minus goes as the one blank before a token; the number run is read as
  // ReadValue reads it, and without a failure it is an element.
  const char16_t* const text = text_.data();
  const char16_t* const end = text + length_;
  const char16_t* at = text + (cursor_ - 1);
  while (end - at >= 2 && *at == u',') {
    const char16_t* first = at + 1;
    if (*first == u' ') ++first;
    if (first == end || !(detail::IsDigit(*first) || *first == u'-')) break;
    const NumberRead number = ReadNumberRun(first, end);
    if (number.failure()) break;
    elements.Append() = number.value();
    at = first + number.length();
  }
  cursor_ = static_cast<std::int32_t>(at - text) + 1;
}

template <Ways kWays>
bool JsonReader::AddMember(OpenLevel& level, JsonValue value, std::u16string_view key,
                           std::uint32_t hash) {
  detail::WorkList<JsonMember>& members = level.members;
  detail::WorkList<std::uint32_t>& hashes = level.hashes;
  const std::size_t count = members.size();
  // The member is made where it is stored, from the parts as they come: a
  // copy of a whole member just put together would stall on its last stores.
  const auto push_member = [&] {
    JsonMember& member = members.Append();
    member.key_ = StringOf(key);
    member.value_ = value;
  };
  if constexpr (kWays == Ways::kPlainOnly) {
    // The rule itself: the key against every member's, unit by unit.
    for (std::size_t i = 0; i < count; ++i) {
      if (members[i].key() == key) return false;
    }
    push_member();
    return true;
  }
  // A small object's hashes wait in the level, to go to its list once the
  // object has grown large: from then on keys are found by hash.
  if (count < kFirstIndexCount) {
    for (std::size_t i = 0; i < count; ++i) {
      if (level.first_hashes[i] == hash && members[i].key() == key) return false;
    }
    push_member();
    level.first_hashes[count] = hash;
    if (count + 1 == kFirstIndexCount) {
      hashes.Append(level.first_hashes, kFirstIndexCount);
      RebuildIndex(level, kFirstIndexSlots);
    }
    return true;
  }
  const std::size_t slots = level.index_slots;
  const std::uint32_t mask = static_cast<std::uint32_t>(slots - 1);
  const bool added = detail::WithSlots(
      static_cast<void*>(level.index.data()),
      slots, [&](auto* const index) __attribute__((always_inline)) {
        std::uint32_t slot = hash & mask;
        for (; index[slot] != 0; slot = (slot + 1) & mask) {
          const std::size_t other = index[slot] - 1;
          if (hashes[other] == hash && members[other].key() == key) return false;
        }
        push_member();
        hashes.Append() = hash;
        index[slot] = static_cast<std::remove_reference_t<decltype(*index)>>(count + 1);
        return true;
      });
  // Keep the index at most three quarters full.
  if (added && 4 * (count + 1) > 3 * slots) RebuildIndex(level, 2 * slots);
  return added;
}

void JsonReader::RebuildIndex(OpenLevel& level, std::size_t size) {
  level.index.Assign(detail::IndexBytes(size), 0);
  level.index_slots = size;
  const std::uint32_t mask = static_cast<std::uint32_t>(size - 1);
  detail::WithSlots(static_cast<void*>(level.index.data()), size, [&](auto* const index) {
    for (std::size_t i = 0; i < level.hashes.size(); ++i) {
      std::uint32_t slot = level.hashes[i] & mask;
      while (index[slot] != 0) slot = (slot + 1) & mask;
      index[slot] = static_cast<std::remove_reference_t<decltype(*index)>>(i + 1);
    }
  });
}

void JsonReader::EnterEveryMember(OpenLevel& level) {
  const std::size_t count = level.members.size();
  if (count < detail::kIndexedCount) return;
  level.hashes.Clear();
  for (std::size_t i = 0; i < count; ++i) {
    level.hashes.Append() = detail::HashKey(level.members[i].key());
  }
  std::size_t size = kFirstIndexSlots;
  while (4 * count > 3 * size) size *= 2;
  RebuildIndex(level, size);
}

template <typename Entry>
const Entry* JsonReader::SharedRecord(detail::WorkList<Entry>& list,
                                      std::array<const Entry*, 1 << kSharedSlotBits>& shared) {
  // An entry is one or two values: their bits choose the slot, mixed but
  // for the lowest bits of the last, which are added: entries that differ
  // only in a small number, as the densest pages of them do, take
  // different slots.
  constexpr std::size_t kWords = sizeof(Entry) / sizeof(std::uint64_t);
  constexpr std::uint64_t kLowBits = (1u << kSharedSlotBits) - 1;
  std::uint64_t words[kWords];
  std::memcpy(words, list.data(), sizeof words);
  std::uint64_t mixed = 0;
  for (std::size_t i = 0; i < kWords; ++i) {
    const std::uint64_t word = i + 1 == kWords ? words[i] & ~kLowBits : words[i];
    mixed = (mixed ^ word) * 0x9E3779B97F4A7C15ull;
  }
  const Entry*& slot = shared[((mixed >> (64 - kSharedSlotBits)) + words[kWords - 1]) & kLowBits];
  if (slot == nullptr || std::memcmp(slot, words, sizeof words) != 0) {
    slot = list.CopyToArena(arena_);
  } else {
    list.Clear();
  }
  return slot;
}

static_assert(detail::WorkList<JsonValue>::kHeadBytes == sizeof(detail::ContainerHead));

JsonValue JsonReader::FinishObject(OpenLevel* level) {
  if (level == nullptr || level->members.size() == 0) {
    return JsonValue::Container(Kind::kObject, nullptr, 0);
  }
  const std::size_t count = level->members.size();
  level->hashes.Clear();
  if (count == 1) {
    return JsonValue::Container(Kind::kObject, SharedRecord(level->members, shared_members_), 1);
  }
  if (count <= JsonValue::kCountInValue) {
    return JsonValue::Container(Kind::kObject, level->members.CopyToArena(arena_),
                                static_cast<std::uint32_t>(count));
  }
  const bool indexed = count >= detail::kIndexedCount;
  // The index built while reading is the object's lookup index; its address
  // goes behind the members.
  const void* index = nullptr;
  std::uint32_t index_mask = 0;
  if (indexed) {
    index_mask = static_cast<std::uint32_t>(level->index_slots - 1);
    index = level->index.MoveTo(arena_);
  }
  std::byte* const record = level->members.MoveToRecord(arena_, indexed ? sizeof index : 0);
  new (record) detail::ContainerHead{static_cast<std::uint32_t>(count), index_mask};
  std::byte* const members = record + sizeof(detail::ContainerHead);
  if (indexed) std::memcpy(members + count * sizeof(JsonMember), &index, sizeof index);
  return JsonValue::Container(Kind::kObject, members, 0);
}

JsonValue JsonReader::FinishArray(OpenLevel* level) {
  if (level == nullptr || level->elements.size() == 0) {
    return JsonValue::Container(Kind::kArray, nullptr, 0);
  }
  const std::size_t count = level->elements.size();
  if (count == 1) {
    return JsonValue::Container(Kind::kArray, SharedRecord(level->elements, shared_elements_), 1);
  }
  if (count <= JsonValue::kCountInValue) {
    return JsonValue::Container(Kind::kArray, level->elements.CopyToArena(arena_),
                                static_cast<std::uint32_t>(count));
  }
  std::byte* const record = level->elements.MoveToRecord(arena_);
  new (record) detail::ContainerHead{static_cast<std::uint32_t>(count), 0};
  return JsonValue::Container(Kind::kArray, record + sizeof(detail::ContainerHead), 0);
}

}  // namespace ohmlet::json
