// Block management of the arena.
#include "json/arena.h"

#include <algorithm>

namespace ohmlet::json::detail {

std::byte* Arena::NewBlock(std::size_t bytes) {
  Block block(static_cast<std::byte*>(std::malloc(bytes)));
  if (block == nullptr) throw std::bad_alloc();
  CheckAddresses(block.get(), bytes);
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

void* Arena::AllocateInNewBlock(std::size_t bytes, std::size_t alignment) {
  // A large request gets a block of its own, so that the room left in the
  // current block is not wasted and big strings cost one allocation each.
  if (bytes > next_block_size_ / 4) {
    std::byte* start = NewBlock(bytes + alignment);
    return start + (alignment - reinterpret_cast<std::uintptr_t>(start) % alignment) % alignment;
  }
  // Blocks grow with the tree, so a small document stays small and a large
  // one needs few allocations.
  const std::size_t size = next_block_size_;
  next_block_size_ =
      std::min((next_block_size_ + kAllocatorHeadRoom) * 2 - kAllocatorHeadRoom, kLargestBlockSize);
  next_ = NewBlock(size);
  end_ = next_ + size;
  return Allocate(bytes, alignment);
}

}  // namespace ohmlet::json::detail
