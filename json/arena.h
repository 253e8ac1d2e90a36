// The memory of one value tree: every string, container and member that the
// reader stores lives in blocks owned by one arena and is freed with it; and
// the working lists in which the reader collects a container's entries.
// Every block lies below kAddressBound, where the tree's values can point.
#ifndef OHMLET_JSON_ARENA_H_
#define OHMLET_JSON_ARENA_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/value.h"

namespace ohmlet::json::detail {

// Frees a block that came from std::malloc or std::realloc.
struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<std::byte, FreeBlock>;

// A bump allocator. Nothing is freed singly and no destructor runs: it holds
// only trivially destructible objects, so dropping the blocks drops the tree.
// Moving an arena keeps every address it handed out valid.
class Arena {
 public:
  Arena() = default;
  Arena(Arena&& other) noexcept { *this = std::move(other); }
  Arena& operator=(Arena&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    next_ = std::exchange(other.next_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    next_block_size_ = std::exchange(other.next_block_size_, kFirstBlockSize);
    other.blocks_.clear();
    return *this;
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Room for `count` objects of type T, uninitialised.
  template <typename T>
  T* AllocateArray(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (count == 0) return nullptr;
    return static_cast<T*>(Allocate(sizeof(T) * count, alignof(T)));
  }

  // A copy of `count` objects that lie elsewhere.
  template <typename T>
  T* Copy(const T* source, std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    T* target = AllocateArray<T>(count);
    if (count != 0) std::memcpy(target, source, sizeof(T) * count);
    return target;
  }

  // Takes over a block of `bytes` from std::malloc or std::realloc, whose
  // contents become part of the tree and are freed with it.
  void Adopt(Block block, std::size_t bytes) {
    CheckAddresses(block.get(), bytes);
    blocks_.push_back(std::move(block));
  }

  // One object of type T, constructed from `args`.
  template <typename T, typename... Args>
  T* New(Args&&... args) {
    return new (AllocateArray<T>(1)) T(std::forward<Args>(args)...);
  }

  // Room for `bytes` at an address that is a multiple of `alignment`.
  void* Allocate(std::size_t bytes, std::size_t alignment) {
    const std::size_t offset =
        (alignment - reinterpret_cast<std::uintptr_t>(next_) % alignment) % alignment;
    if (bytes + offset > static_cast<std::size_t>(end_ - next_)) {
      return AllocateInNewBlock(bytes, alignment);
    }
    std::byte* result = next_ + offset;
    next_ = result + bytes;
    return result;
  }

 private:
  // Memory beyond the bound would not fit in a value: it counts as memory the
  // system could not give.
  static void CheckAddresses(const std::byte* block, std::size_t bytes) {
    if (reinterpret_cast<std::uintptr_t>(block) + bytes > kAddressBound) throw std::bad_alloc();
  }

  void* AllocateInNewBlock(std::size_t bytes, std::size_t alignment);
  // A block of `bytes` from std::malloc, kept until the arena goes.
  std::byte* NewBlock(std::size_t bytes);

  std::vector<Block> blocks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t next_block_size_ = kFirstBlockSize;

  // Blocks are a little under a power of two, so that with the allocator's
  // own head each fills whole pages and a page of the tree takes one page of
  // memory.
  static constexpr std::size_t kAllocatorHeadRoom = 32;
  static constexpr std::size_t kFirstBlockSize = 4096 - kAllocatorHeadRoom;
  static constexpr std::size_t kLargestBlockSize = (1 << 20) - kAllocatorHeadRoom;
};

// The growing list of one open container's members, elements or index
// slots. It grows by std::realloc, which moves a large block without copying
// it on most systems, and keeps room for a record's head in front of the
// items: when the container ends, a long list becomes its record in the
// tree as it stands, so that the tree's largest arrays are never held twice.
// T is trivially copyable; nothing is constructed or destroyed.
template <typename T>
class WorkList {
 public:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  // The room for the head of a record (JsonObject, JsonArray).
  static constexpr std::size_t kHeadBytes = 8;
  static_assert(alignof(T) <= kHeadBytes);

  WorkList() = default;
  WorkList(WorkList&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  WorkList& operator=(WorkList&&) = delete;
  WorkList(const WorkList&) = delete;
  WorkList& operator=(const WorkList&) = delete;
  ~WorkList() { std::free(block_); }

  std::size_t size() const { return size_; }
  // The items; nullptr while the list has never held any.
  T* data() { return block_ != nullptr ? Items() : nullptr; }
  const T* data() const { return block_ != nullptr ? Items() : nullptr; }
  T& operator[](std::size_t i) { return Items()[i]; }
  const T& operator[](std::size_t i) const { return Items()[i]; }

  // Room for one more item at the end, uninitialised.
  T& Append() {
    if (size_ == capacity_) Grow(size_ + 1);
    return Items()[size_++];
  }
  // `count` items from `items` at the end.
  void Append(const T* items, std::size_t count) {
    if (count > capacity_ - size_) Grow(size_ + count);
    if (count != 0) std::memcpy(Items() + size_, items, count * sizeof(T));
    size_ += count;
  }
  void Clear() { size_ = 0; }
  // Room for `count` more items behind the list, uninitialised: the place
  // where they go, until the list next grows. Resize counts those written.
  T* Room(std::size_t count) {
    if (count > capacity_ - size_) Grow(size_ + count);
    return Items() + size_;
  }
  // REQUIRES: size <= the room made for the list.
  void Resize(std::size_t size) { size_ = size; }
  // `count` items, every one `value`, in place of the list.
  void Assign(std::size_t count, T value) {
    size_ = 0;
    if (count > capacity_) Grow(count);
    std::fill_n(Items(), count, value);
    size_ = count;
  }

  // The items to the arena as one record: kHeadBytes of room for its head,
  // the items, then `tail_bytes` of room; head and tail uninitialised. A long
  // list gives its own block and starts again empty; a short one is copied
  // and keeps its room for the next container. Empties the list.
  std::byte* MoveToRecord(Arena& arena, std::size_t tail_bytes = 0) {
    const std::size_t item_bytes = size_ * sizeof(T);
    const std::size_t bytes = kHeadBytes + item_bytes + tail_bytes;
    if (item_bytes < kOwnBlockBytes) {
      auto* const record = static_cast<std::byte*>(arena.Allocate(bytes, kHeadBytes));
      if (item_bytes != 0) CopyBytes(record + kHeadBytes, Items(), item_bytes);
      size_ = 0;
      return record;
    }
    // Fitting the block to the record mostly gives room back; where that
    // fails the block is kept as it is, when it is large enough.
    void* const fitted = std::realloc(block_, bytes);
    if (fitted == nullptr && bytes > kHeadBytes + capacity_ * sizeof(T)) throw std::bad_alloc();
    auto* const record = fitted != nullptr ? static_cast<std::byte*>(fitted) : block_;
    block_ = nullptr;
    capacity_ = 0;
    size_ = 0;
    arena.Adopt(Block(record), bytes);
    return record;
  }
  // The items alone to the arena, as MoveToRecord moves them.
  const T* MoveTo(Arena& arena) {
    return reinterpret_cast<const T*>(MoveToRecord(arena) + kHeadBytes);
  }
  // The items alone, copied to the arena without room for a head, at an
  // address that is a multiple of kHeadBytes; the list keeps its room.
  // Empties the list. REQUIRES: the list holds items, of fewer bytes than
  // kOwnBlockBytes.
  const T* CopyToArena(Arena& arena) {
    const std::size_t item_bytes = size_ * sizeof(T);
    auto* const items = static_cast<std::byte*>(arena.Allocate(item_bytes, kHeadBytes));
    CopyBytes(items, Items(), item_bytes);
    size_ = 0;
    return reinterpret_cast<const T*>(items);
  }

 private:
  // REQUIRES: the list has held items (its block exists).
  T* Items() { return reinterpret_cast<T*>(block_ + kHeadBytes); }
  const T* Items() const { return reinterpret_cast<const T*>(block_ + kHeadBytes); }

  // Lists of at least this many bytes go to the arena as they are.
  static constexpr std::size_t kOwnBlockBytes = 64 * 1024;

  // Most containers hold a few items: up to 64 bytes are copied as two
  // pieces of a fixed size that overlap as needed, in line, without the call
  // and the size tests of a copy of any length.
  static void CopyBytes(std::byte* target, const T* items, std::size_t bytes) {
    const auto* const source = reinterpret_cast<const std::byte*>(items);
    const auto two_pieces = [&](auto piece) {
      constexpr std::size_t kPiece = decltype(piece)::value;
      std::memcpy(target, source, kPiece);
      std::memcpy(target + bytes - kPiece, source + bytes - kPiece, kPiece);
    };
    // The first and the last branch both copy whole: a long copy is the
    // library's, a short one below the smallest piece too.
    if (bytes > 64) {  // NOLINT(bugprone-branch-clone)
      std::memcpy(target, source, bytes);
    } else if (bytes > 32) {
      two_pieces(std::integral_constant<std::size_t, 32>());
    } else if (bytes > 16) {
      two_pieces(std::integral_constant<std::size_t, 16>());
    } else if (bytes >= 8) {
      two_pieces(std::integral_constant<std::size_t, 8>());
    } else if (bytes != 0) {
      std::memcpy(target, source, bytes);
    }
  }

  void Grow(std::size_t at_least) {
    std::size_t capacity = capacity_ == 0 ? 8 : capacity_ * 2;
    if (capacity < at_least) capacity = at_least;
    void* grown = std::realloc(block_, kHeadBytes + capacity * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    block_ = static_cast<std::byte*>(grown);
    capacity_ = capacity;
  }

  std::byte* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace ohmlet::json::detail

#endif  // OHMLET_JSON_ARENA_H_
