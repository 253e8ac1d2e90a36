// The table of the exporter's open client connections, which keeps the
// connection limits of exporter/budget.h: a connection beyond them makes
// room by closing the one that has waited longest for a request head (or,
// kept alive, for its next request), never one whose request is under way.
// Plain bookkeeping for the server's one event loop; not for several threads.
#ifndef OHMLET_EXPORTER_CONNECTION_TABLE_H_
#define OHMLET_EXPORTER_CONNECTION_TABLE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "exporter/budget.h"

namespace ohmlet::exporter {

class ConnectionTable {
 public:
  using Id = std::uint64_t;

  explicit ConnectionTable(const Limits& limits) : limits_(limits) {}
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // Takes a new connection from the client address `address`, waiting for
  // its first request head, and gives its id; `close` is how the table ends
  // it to make room (it must only start the closing: the connection leaves
  // later). Makes room first, by the rules above, when the connection would
  // take its address past per_address, the table past connections, or the
  // waiting connections into the reserve. Nothing when no waiting connection
  // can make the room: the new one is turned away.
  std::optional<Id> Enter(const std::string& address, std::function<void()> close);

  // The connection waits for a request head: it may be closed to make room,
  // after every connection that began to wait before it.
  void Waiting(Id id);
  // The connection's request is under way: it is not closed to make room.
  void Working(Id id);
  // The connection is gone.
  void Leave(Id id) noexcept;

  // Connections open and not being closed.
  int open() const { return static_cast<int>(entries_.size()) - closing_; }
  // Connections closed to make room, since the start.
  std::uint64_t evicted() const { return evicted_; }

 private:
  using Queue = std::set<std::pair<std::uint64_t, Id>>;  // by the time the wait began
  struct Entry {
    std::string address;
    std::function<void()> close;
    std::uint64_t since = 0;  // 0 while working
    bool closing = false;
  };
  struct Address {
    int open = 0;
    Queue waiting;
  };

  // Closes the connection that has waited longest in `queue`; false when it
  // holds none.
  bool Evict(Queue& queue);
  void StopWaiting(Id id, Entry& entry);

  const Limits limits_;
  std::unordered_map<Id, Entry> entries_;
  std::map<std::string, Address, std::less<>> addresses_;
  Queue waiting_;
  int closing_ = 0;
  Id next_id_ = 1;
  std::uint64_t clock_ = 1;
  std::uint64_t evicted_ = 0;
};

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_CONNECTION_TABLE_H_
