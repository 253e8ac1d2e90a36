// The process's limits, and the guards that hold parts of them.
#include "exporter/budget.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace ohmlet::exporter {
namespace {

// Fewer connections than this would let a handful of idle clients turn the
// operator away: a limit that low is a mistake to say at start.
constexpr long kFewestConnections = 8;

}  // namespace

std::optional<Limits> DeriveLimits(long descriptors, int max_scrapes, std::string& why) {
  const long available = descriptors <= 0 ? LONG_MAX : descriptors - kFixedDescriptors;
  Limits limits;
  limits.scrapes = max_scrapes > 0
                       ? max_scrapes
                       : static_cast<int>(std::clamp<long>(available / 4, 1, kMostDefaultScrapes));
  const long connections = available - limits.scrapes;
  if (connections < kFewestConnections) {
    why = "the descriptor limit (" + std::to_string(descriptors) + ") leaves room for " +
          std::to_string(std::max(0L, connections)) + " connections beside " +
          std::to_string(limits.scrapes) + " scrapes; raise it (ulimit -n) or lower --max-scrapes";
    return std::nullopt;
  }
  limits.connections = static_cast<int>(std::min<long>(connections, kMostConnections));
  // A sixteenth of the table, at least 4, is kept for connections whose
  // request is under way; one address may hold half of it.
  limits.reserve = std::max(4, limits.connections / 16);
  limits.per_address = std::max(4, limits.connections / 2);
  return limits;
}

bool MemoryBudget::TryTake(std::size_t bytes) {
  std::size_t now = in_use_.load(std::memory_order_relaxed);
  do {
    if (bytes > limit_ || now > limit_ - bytes) return false;
  } while (!in_use_.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

void MemoryBudget::Give(std::size_t bytes) { in_use_.fetch_sub(bytes, std::memory_order_relaxed); }

MemoryCharge::MemoryCharge(MemoryCharge&& other) noexcept
    : budget_(other.budget_), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryCharge& MemoryCharge::operator=(MemoryCharge&& other) noexcept {
  if (this != &other) {
    Set(0);
    budget_ = other.budget_;
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool MemoryCharge::Set(std::size_t total) {
  if (total > bytes_) {
    if (!budget_->TryTake(total - bytes_)) return false;
  } else if (total < bytes_) {
    budget_->Give(bytes_ - total);
  }
  bytes_ = total;
  return true;
}

std::optional<Slot> Slot::Take(std::atomic<int>& count, int cap) {
  if (count.fetch_add(1) >= cap) {
    count.fetch_sub(1);
    return std::nullopt;
  }
  return Slot(count);
}

}  // namespace ohmlet::exporter
