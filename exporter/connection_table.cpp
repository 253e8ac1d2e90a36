// The connection table: the waiting connections in the order their waits
// began, for the whole table and for each client address.
#include "exporter/connection_table.h"

namespace ohmlet::exporter {

std::optional<ConnectionTable::Id> ConnectionTable::Enter(const std::string& address,
                                                          std::function<void()> close) {
  // Every allocation first, so that a lack of memory leaves the table as it
  // was and closes nothing.
  Address& own = addresses_[address];
  const Id id = next_id_;
  auto [at, added] = entries_.try_emplace(id, Entry{address, std::move(close), 0, false});
  try {
    waiting_.emplace(clock_, id);
    own.waiting.emplace(clock_, id);
  } catch (...) {
    waiting_.erase({clock_, id});
    entries_.erase(at);
    if (own.open == 0 && own.waiting.empty()) addresses_.erase(address);
    throw;
  }
  at->second.since = clock_++;
  ++next_id_;
  ++own.open;
  // The new connection is the last to have begun waiting: it is never the
  // one closed to make room for itself, unless it is alone in its queue.
  const auto make_room = [&](Queue& queue) {
    if (queue.size() > 1 && Evict(queue)) return true;
    Leave(id);
    return false;
  };
  if (own.open > limits_.per_address && !make_room(own.waiting)) return std::nullopt;
  if (open() > limits_.connections && !make_room(waiting_)) return std::nullopt;
  if (static_cast<int>(waiting_.size()) > limits_.connections - limits_.reserve &&
      !make_room(waiting_)) {
    return std::nullopt;
  }
  return id;
}

void ConnectionTable::Waiting(Id id) {
  const auto at = entries_.find(id);
  if (at == entries_.end() || at->second.closing) return;
  Entry& entry = at->second;
  StopWaiting(id, entry);
  const auto address = addresses_.find(entry.address);
  if (address == addresses_.end()) return;
  entry.since = clock_++;
  waiting_.emplace(entry.since, id);
  try {
    address->second.waiting.emplace(entry.since, id);
  } catch (...) {
    waiting_.erase({entry.since, id});
    entry.since = 0;
    throw;
  }
}

void ConnectionTable::Working(Id id) {
  const auto at = entries_.find(id);
  if (at != entries_.end()) StopWaiting(id, at->second);
}

void ConnectionTable::Leave(Id id) noexcept {
  const auto at = entries_.find(id);
  if (at == entries_.end()) return;
  Entry& entry = at->second;
  StopWaiting(id, entry);
  if (entry.closing) --closing_;
  const auto address = addresses_.find(entry.address);
  if (address != addresses_.end() && !entry.closing && --address->second.open == 0) {
    addresses_.erase(address);
  }
  entries_.erase(at);
}

bool ConnectionTable::Evict(Queue& queue) {
  if (queue.empty()) return false;
  const Id victim = queue.begin()->second;
  Entry& entry = entries_.at(victim);
  StopWaiting(victim, entry);
  entry.closing = true;
  ++closing_;
  ++evicted_;
  const auto address = addresses_.find(entry.address);
  if (address != addresses_.end() && --address->second.open == 0) addresses_.erase(address);
  entry.close();
  return true;
}

void ConnectionTable::StopWaiting(Id id, Entry& entry) {
  if (entry.since == 0) return;
  waiting_.erase({entry.since, id});
  const auto address = addresses_.find(entry.address);
  if (address != addresses_.end()) address->second.waiting.erase({entry.since, id});
  entry.since = 0;
}

}  // namespace ohmlet::exporter
