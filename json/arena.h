// The memory of one value tree: every string, container and member that the
// reader stores lives in blocks owned by one arena and is freed with it; and
// the working lists in which the reader collects a container's entries.
#ifndef OHMLET_JSON_ARENA_H_
#define OHMLET_JSON_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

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

  // Takes over a block from std::malloc or std::realloc, whose contents
  // become part of the tree and are freed with it.
  void Adopt(Block block) { blocks_.push_back(std::move(block)); }

  // One object of type T, constructed from `args`.
  template <typename T, typename... Args>
  T* New(Args&&... args) {
    return new (AllocateArray<T>(1)) T(std::forward<Args>(args)...);
  }

 private:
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

  void* AllocateInNewBlock(std::size_t bytes, std::size_t alignment);
  // A block of `bytes` from std::malloc, kept until the arena goes.
  std::byte* NewBlock(std::size_t bytes);

  std::vector<Block> blocks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t next_block_size_ = kFirstBlockSize;

  static constexpr std::size_t kFirstBlockSize = 4096;
  static constexpr std::size_t kLargestBlockSize = 1 << 20;
};

// The growing list of one open container's members, elements or index
// slots. It grows by std::realloc, which moves a large block without copying
// it on most systems, and when the container ends a long list is handed to
// the arena as it stands, so that the tree's largest arrays are never held
// twice. T is trivially copyable; nothing is constructed or destroyed.
template <typename T>
class WorkList {
 public:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  WorkList() = default;
  WorkList(WorkList&& other) noexcept
      : items_(std::exchange(other.items_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  WorkList& operator=(WorkList&&) = delete;
  WorkList(const WorkList&) = delete;
  WorkList& operator=(const WorkList&) = delete;
  ~WorkList() { std::free(items_); }

  std::size_t size() const { return size_; }
  T* data() { return items_; }
  const T* data() const { return items_; }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }

  // Room for one more item at the end, uninitialised.
  T& Append() {
    if (size_ == capacity_) Grow(size_ + 1);
    return items_[size_++];
  }
  // `count` items, every one `value`, in place of the list.
  void Assign(std::size_t count, T value) {
    size_ = 0;
    if (count > capacity_) Grow(count);
    for (std::size_t i = 0; i < count; ++i) items_[i] = value;
    size_ = count;
  }
  void Clear() { size_ = 0; }

  // The items to the arena: a long list gives its own block, shrunk to
  // its items, and starts again empty; a short one is copied and keeps its
  // room for the next container. Empties the list.
  const T* MoveTo(Arena& arena) {
    if (size_ * sizeof(T) < kOwnBlockBytes) {
      const T* const result = arena.Copy(items_, size_);
      size_ = 0;
      return result;
    }
    // Shrinking gives the room behind the items back; where it fails the
    // block is simply kept as it is.
    void* const shrunk = std::realloc(items_, size_ * sizeof(T));
    T* const items = shrunk != nullptr ? static_cast<T*>(shrunk) : items_;
    items_ = nullptr;
    capacity_ = 0;
    size_ = 0;
    arena.Adopt(Block(reinterpret_cast<std::byte*>(items)));
    return items;
  }

 private:
  // Lists of at least this many bytes go to the arena as they are.
  static constexpr std::size_t kOwnBlockBytes = 64 * 1024;

  void Grow(std::size_t at_least) {
    std::size_t capacity = capacity_ == 0 ? 8 : capacity_ * 2;
    if (capacity < at_least) capacity = at_least;
    void* grown = std::realloc(items_, capacity * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    items_ = static_cast<T*>(grown);
    capacity_ = capacity;
  }

  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace ohmlet::json::detail

#endif  // OHMLET_JSON_ARENA_H_
