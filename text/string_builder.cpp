// cStringBuilder: chunk accounting for Capacity, geometric growth for memory.
#include "text/string_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "text/error.h"

namespace ohmlet::text {
namespace {

constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kMaxChars = static_cast<std::size_t>(kMaxBytes / 2);

// The memory a builder first takes: enough for most short texts, small
// enough that a builder per text stays cheap.
constexpr std::int64_t kFirstRoomBytes = 64;

// Memory for a number of bytes; throws std::bad_alloc when there is none.
char16_t* Allocate(std::int64_t bytes) {
  void* memory = std::malloc(static_cast<std::size_t>(bytes));
  if (memory == nullptr) throw std::bad_alloc();
  return static_cast<char16_t*>(memory);
}

// Memory cut to the largest capacity that the growth rule can reach from a
// capacity, in steps of a chunk, without leaving the signed 32-bit range.
// That capacity lies less than a chunk below the limit, so memory below that
// needs no division to know it is within.
std::int64_t WithinReach(std::int64_t memory_bytes, std::int32_t capacity_bytes,
                         std::int32_t chunk_bytes) {
  if (memory_bytes <= kMaxBytes - chunk_bytes) return memory_bytes;
  const std::int64_t highest =
      capacity_bytes + (kMaxBytes - capacity_bytes) / chunk_bytes * chunk_bytes;
  return std::min(memory_bytes, highest);
}

// A byte figure computed in 64 bits, as the signed 32-bit count it must fit.
std::int32_t CheckedBytes(std::int64_t bytes) {
  if (bytes > kMaxBytes) throw Error::Overflow();
  return static_cast<std::int32_t>(bytes);
}

// The byte length of a text, which must fit a signed 32-bit count.
std::int64_t ByteLength(std::u16string_view text) {
  if (text.size() > kMaxChars) throw Error::Overflow();
  return static_cast<std::int64_t>(text.size()) * 2;
}

// One character's case-blind form: each capital that has a one-to-one small
// letter maps to it. Letters whose case pairs are not one to one (dotted and
// dotless i, sharp s, final sigma) stay as they are.
char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<char16_t>(c + 0x20) : c;
  if (c < 0x180) {
    // Latin Extended-A pairs capital and small letter as neighbours, capital
    // first on even codes in two runs and on odd codes in two others.
    if (c == 0x178) return 0xFF;
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if ((c >= 0x139 && c <= 0x148) || c >= 0x179) {
      return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    }
    return static_cast<char16_t>(c | 1);
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);  // Greek
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);  // Cyrillic Ѐ to Џ
  return c;
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

}  // namespace

cStringBuilder::cStringBuilder(const cStringBuilder& other)
    : chunk_bytes_(other.chunk_bytes_),
      used_bytes_(other.used_bytes_),
      capacity_bytes_(other.CapacityBytes()),
      memory_bytes_(other.used_bytes_) {
  if (used_bytes_ > 0) {
    buffer_.reset(Allocate(memory_bytes_));
    std::memcpy(buffer_.get(), other.buffer_.get(), static_cast<std::size_t>(used_bytes_));
  }
  SetInlineRoom();
}

cStringBuilder& cStringBuilder::operator=(const cStringBuilder& other) {
  if (this != &other) *this = cStringBuilder(other);
  return *this;
}

cStringBuilder::cStringBuilder(cStringBuilder&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      chunk_bytes_(other.chunk_bytes_),
      used_bytes_(std::exchange(other.used_bytes_, 0)),
      capacity_bytes_(std::exchange(other.capacity_bytes_, 0)),
      memory_bytes_(std::exchange(other.memory_bytes_, 0)),
      inline_room_bytes_(std::exchange(other.inline_room_bytes_, 0)) {}

cStringBuilder& cStringBuilder::operator=(cStringBuilder&& other) noexcept {
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    chunk_bytes_ = other.chunk_bytes_;
    used_bytes_ = std::exchange(other.used_bytes_, 0);
    capacity_bytes_ = std::exchange(other.capacity_bytes_, 0);
    memory_bytes_ = std::exchange(other.memory_bytes_, 0);
    inline_room_bytes_ = std::exchange(other.inline_room_bytes_, 0);
  }
  return *this;
}

void cStringBuilder::ChunkSize(std::int32_t chunk_size) {
  // Growth and HeapMinimize step by whole chunks; a chunk of no room would
  // never make a text fit.
  if (chunk_size < 1) throw Error::InvalidCall();
  const std::int32_t chunk_bytes = CheckedBytes(std::int64_t{chunk_size} * 2);
  // The chunks counted so far are chunks of the old size.
  SettleCapacity();
  chunk_bytes_ = chunk_bytes;
  SetInlineRoom();
}

std::u16string cStringBuilder::toString() const {
  if (used_bytes_ == 0) return {};
  return {buffer_.get(), static_cast<std::size_t>(Length())};
}

void cStringBuilder::TheString(std::u16string_view text) {
  const std::int64_t n = ByteLength(text);
  if (n == 0) {
    Clear();
    return;
  }
  Reserve(n, /*keep_text=*/false);
  std::memcpy(buffer_.get(), text.data(), static_cast<std::size_t>(n));
  used_bytes_ = static_cast<std::int32_t>(n);
}

void cStringBuilder::Clear() {
  buffer_.reset();
  used_bytes_ = 0;
  capacity_bytes_ = 0;
  memory_bytes_ = 0;
  inline_room_bytes_ = 0;
}

void cStringBuilder::AppendNL(std::u16string_view piece) {
  // Room for both pieces first, so that a text too long for its CR LF is not
  // left half appended. The chunks this adds are the ones two appends add.
  Reserve(used_bytes_ + ByteLength(piece) + 4, /*keep_text=*/true);
  Append(piece);
  Append(u"\r\n");
}

// `piece` comes by value on purpose: the copy is what this member promises,
// and all that sets it apart from Append.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void cStringBuilder::AppendByVal(std::u16string piece) { Append(piece); }

void cStringBuilder::Insert(std::int32_t index, std::u16string_view piece) {
  if (index < 0) throw Error::SubscriptOutOfRange();
  const std::int32_t at = CheckedBytes(std::int64_t{index} * 2);
  if (at > used_bytes_) throw Error::SubscriptOutOfRange();
  const std::int64_t n = ByteLength(piece);
  if (n == 0) return;
  Reserve(used_bytes_ + n, /*keep_text=*/true);
  std::memmove(CharAt(at) + piece.size(), CharAt(at), static_cast<std::size_t>(used_bytes_ - at));
  std::memcpy(CharAt(at), piece.data(), static_cast<std::size_t>(n));
  used_bytes_ += static_cast<std::int32_t>(n);
}

// By value on purpose, as AppendByVal.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void cStringBuilder::InsertByVal(std::int32_t index, std::u16string piece) { Insert(index, piece); }

void cStringBuilder::Remove(std::int32_t index, std::int32_t count) {
  if (index < 0 || count < 0) throw Error::SubscriptOutOfRange();
  const std::int32_t from = CheckedBytes(std::int64_t{index} * 2);
  if (from > used_bytes_) throw Error::SubscriptOutOfRange();
  const std::int32_t to = CheckedBytes((std::int64_t{index} + count) * 2);
  if (to > used_bytes_) throw Error::SubscriptOutOfRange();
  if (to == from) return;
  // The room stays what it was for the longer text.
  SettleCapacity();
  std::memmove(CharAt(from), CharAt(to), static_cast<std::size_t>(used_bytes_ - to));
  used_bytes_ -= to - from;
}

// By value on purpose: Find, as the ByVal members, works on a copy of the
// text it is given.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
std::int32_t cStringBuilder::Find(std::u16string to_find, std::int32_t start,
                                  std::int32_t compare) const {
  const std::u16string_view text(buffer_.get(), static_cast<std::size_t>(Length()));
  const std::size_t from = start > 0 ? static_cast<std::size_t>(start - 1) : 0;
  // A hit must begin within the text, even the hit of the empty text.
  if (from >= text.size() || to_find.size() > text.size() - from) return 0;
  if (compare == 0) {
    const std::size_t hit = text.find(to_find, from);
    return hit == std::u16string_view::npos ? 0 : static_cast<std::int32_t>(hit + 1);
  }
  for (std::size_t at = from; at + to_find.size() <= text.size(); ++at) {
    if (SameIgnoringCase(text.substr(at, to_find.size()), to_find)) {
      return static_cast<std::int32_t>(at + 1);
    }
  }
  return 0;
}

void cStringBuilder::HeapMinimize() {
  SettleCapacity();
  const std::int64_t spare = std::int64_t{capacity_bytes_} - used_bytes_;
  if (spare > chunk_bytes_) {
    // The most chunks that still leave spare room above zero; that leaves at
    // most one chunk.
    const std::int64_t chunks = (spare - 1) / chunk_bytes_;
    capacity_bytes_ = static_cast<std::int32_t>(capacity_bytes_ - chunks * chunk_bytes_);
  }
  // Capacity is never below the text, so the text stays whole.
  if (memory_bytes_ > capacity_bytes_ && capacity_bytes_ > 0) {
    void* smaller = std::realloc(buffer_.get(), static_cast<std::size_t>(capacity_bytes_));
    if (smaller != nullptr) {  // otherwise the memory stays as it was, which is no loss
      buffer_.release();
      buffer_.reset(static_cast<char16_t*>(smaller));
      memory_bytes_ = capacity_bytes_;
    }
  }
  SetInlineRoom();
}

void cStringBuilder::SetInlineRoom() {
  inline_room_bytes_ =
      static_cast<std::int32_t>(WithinReach(memory_bytes_, capacity_bytes_, chunk_bytes_));
}

void cStringBuilder::AppendGrowing(std::u16string_view piece) {
  const std::int64_t n = ByteLength(piece);
  if (n == 0) return;
  Reserve(used_bytes_ + n, /*keep_text=*/true);
  std::memcpy(CharAt(used_bytes_), piece.data(), static_cast<std::size_t>(n));
  used_bytes_ += static_cast<std::int32_t>(n);
}

inline void cStringBuilder::Reserve(std::int64_t need_bytes, bool keep_text) {
  const std::int32_t need = CheckedBytes(need_bytes);
  std::int32_t capacity = CapacityBytes();
  if (need > capacity) {
    const std::int64_t chunks = (std::int64_t{need} - capacity + chunk_bytes_ - 1) / chunk_bytes_;
    capacity = CheckedBytes(capacity + chunks * chunk_bytes_);
  }
  if (need > memory_bytes_) {
    // Memory doubles, so that n small appends copy the text O(log n) times
    // rather than once a chunk; it never passes the largest capacity the
    // rule can reach, which is at least the one just worked out.
    const std::int64_t memory = WithinReach(
        std::max({std::int64_t{need}, std::int64_t{memory_bytes_} * 2, kFirstRoomBytes}), capacity,
        chunk_bytes_);
    if (keep_text && used_bytes_ > 0) {
      void* larger = std::realloc(buffer_.get(), static_cast<std::size_t>(memory));
      if (larger == nullptr) throw std::bad_alloc();
      buffer_.release();
      buffer_.reset(static_cast<char16_t*>(larger));
    } else {
      buffer_.reset(Allocate(memory));
    }
    memory_bytes_ = static_cast<std::int32_t>(memory);
  }
  capacity_bytes_ = capacity;
  SetInlineRoom();
}

}  // namespace ohmlet::text
