// The memory of one value tree: every string, container and member that the
// reader stores lives in blocks owned by one arena and is freed with it.
#ifndef OHMLET_JSON_ARENA_H_
#define OHMLET_JSON_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace ohmlet::json::detail {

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

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t next_block_size_ = kFirstBlockSize;

  static constexpr std::size_t kFirstBlockSize = 4096;
  static constexpr std::size_t kLargestBlockSize = 1 << 20;
};

}  // namespace ohmlet::json::detail

#endif  // OHMLET_JSON_ARENA_H_
