// The exporter's bounds as a whole: how many connections and scrapes its
// descriptors allow, and the one memory budget that every scrape's page,
// tree and answer draw on. Whatever holds a part of a bound holds it through
// a guard of this file, released by scope, so that no failure can leave a
// count behind.
#ifndef OHMLET_EXPORTER_BUDGET_H_
#define OHMLET_EXPORTER_BUDGET_H_

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace ohmlet::exporter {

// Descriptors the process holds apart from its connections and fetches:
// standard input, output and error, the event loop's own, the listener, the
// spare kept for accept failures, and those a name lookup opens for a moment.
inline constexpr long kFixedDescriptors = 32;
// The most client connections, whatever the descriptor limit: each costs a
// few KiB at rest, so this many stay within a small board's memory.
inline constexpr int kMostConnections = 16384;
// The most scrapes at once when --max-scrapes is not given.
inline constexpr int kMostDefaultScrapes = 1024;

// How many of each the process may hold at once.
struct Limits {
  int connections = 0;  // client connections open
  int reserve = 0;      // of them, never held by connections waiting for a request head
  int per_address = 0;  // connections of one client address
  int scrapes = 0;      // fetches under way
};

// The limits for a process that may hold `descriptors` descriptors
// (platform::RaiseDescriptorLimit; 0 for no limit told), with `max_scrapes`
// from the command line (0: not given). Unless given, scrapes take a quarter
// of the descriptors left after kFixedDescriptors, at most
// kMostDefaultScrapes; connections take the rest, at most kMostConnections.
// Nothing, with the reason in `why`, when the descriptors cannot hold at
// least 8 connections beside the scrapes.
std::optional<Limits> DeriveLimits(long descriptors, int max_scrapes, std::string& why);

// Bytes shared by every scrape: a charge is granted while the sum charged
// stays within the limit. Safe to use from several threads at once.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  std::size_t limit() const { return limit_; }
  std::size_t in_use() const { return in_use_.load(std::memory_order_relaxed); }

 private:
  friend class MemoryCharge;
  bool TryTake(std::size_t bytes);
  void Give(std::size_t bytes);

  const std::size_t limit_;
  std::atomic<std::size_t> in_use_{0};
};

// What one piece of work holds of a MemoryBudget, given back when the charge
// is destroyed. Move-only; used by one thread at a time.
class MemoryCharge {
 public:
  MemoryCharge() = default;
  explicit MemoryCharge(MemoryBudget& budget) : budget_(&budget) {}
  MemoryCharge(MemoryCharge&& other) noexcept;
  MemoryCharge& operator=(MemoryCharge&& other) noexcept;
  ~MemoryCharge() { Set(0); }

  // Makes the charge `total` bytes: false, with the charge as it was, when
  // growing to it would take the budget past its limit. Shrinking always
  // succeeds. REQUIRES: a budget, unless total is 0.
  bool Set(std::size_t total);
  std::size_t bytes() const { return bytes_; }

 private:
  MemoryBudget* budget_ = nullptr;
  std::size_t bytes_ = 0;
};

// One place in a count that has a cap, such as the scrapes in flight; the
// place is given back when the slot is destroyed.
class Slot {
 public:
  // A place, or nothing when `count` is at `cap` already.
  static std::optional<Slot> Take(std::atomic<int>& count, int cap);
  Slot(Slot&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
  Slot& operator=(Slot&&) = delete;
  ~Slot() {
    if (count_ != nullptr) count_->fetch_sub(1);
  }

 private:
  explicit Slot(std::atomic<int>& count) : count_(&count) {}
  std::atomic<int>* count_;
};

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_BUDGET_H_
