// The connection table in-process: which connection makes room for a new
// one, by address, by the table's size and by its reserve, and that nothing
// at work is ever closed.
#include "exporter/connection_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ohmlet::exporter {
namespace {

// A table whose closes are written down, by the order the connections came.
class Table {
 public:
  explicit Table(Limits limits) : table_(limits) {}

  // The new connection's number (from 0), or -1 when it was turned away.
  int Enter(const std::string& address) {
    const int number = static_cast<int>(ids_.size());
    const std::optional<ConnectionTable::Id> id =
        table_.Enter(address, [this, number] { closed_.push_back(number); });
    ids_.push_back(id.value_or(0));
    return id ? number : -1;
  }
  void Working(int number) { table_.Working(ids_.at(number)); }
  void Waiting(int number) { table_.Waiting(ids_.at(number)); }
  void Leave(int number) { table_.Leave(ids_.at(number)); }

  std::vector<int> TakeClosed() { return std::exchange(closed_, {}); }
  ConnectionTable& table() { return table_; }

 private:
  ConnectionTable table_;
  std::vector<ConnectionTable::Id> ids_;
  std::vector<int> closed_;
};

TEST(ConnectionTable, ClosesTheConnectionThatHasWaitedLongestToMakeRoom) {
  Table t({.connections = 4, .reserve = 1, .per_address = 4, .scrapes = 1});
  EXPECT_EQ(t.Enter("a"), 0);
  EXPECT_EQ(t.Enter("b"), 1);
  EXPECT_EQ(t.Enter("c"), 2);
  EXPECT_EQ(t.TakeClosed(), std::vector<int>{});
  // Three wait; a fourth would take the reserve: the first makes room.
  EXPECT_EQ(t.Enter("d"), 3);
  EXPECT_EQ(t.TakeClosed(), std::vector<int>{0});
  t.Leave(0);
  // 1 begins a request and waits again after its answer: 2 has waited longest.
  t.Working(1);
  t.Waiting(1);
  EXPECT_EQ(t.Enter("e"), 4);
  EXPECT_EQ(t.TakeClosed(), std::vector<int>{2});
  t.Leave(2);
  EXPECT_EQ(t.table().open(), 3);
  EXPECT_EQ(t.table().evicted(), 2u);
}

TEST(ConnectionTable, NeverClosesAConnectionAtWorkAndTurnsAwayWhenAllAre) {
  Table t({.connections = 3, .reserve = 1, .per_address = 3, .scrapes = 1});
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(t.Enter(std::string(1, static_cast<char>('a' + i))), i);
    t.Working(i);
  }
  EXPECT_EQ(t.Enter("z"), -1);
  EXPECT_EQ(t.TakeClosed(), std::vector<int>{});
  EXPECT_EQ(t.table().open(), 3);
  // Work in the reserve is allowed; once one waits it can make room.
  t.Waiting(1);
  EXPECT_EQ(t.Enter("y"), 4);
  EXPECT_EQ(t.TakeClosed(), std::vector<int>{1});
}

TEST(ConnectionTable, AnAddressMakesRoomFromItsOwnConnections) {
  Table t({.connections = 8, .reserve = 1, .per_address = 2, .scrapes = 1});
  EXPECT_EQ(t.Enter("a"), 0);
  EXPECT_EQ(t.Enter("b"), 1);
  EXPECT_EQ(t.Enter("a"), 2);
  // A third of "a" closes the oldest of "a", not the older one of "b".
  EXPECT_EQ(t.Enter("a"), 3);
  EXPECT_EQ(t.TakeClosed(), std::vector<int>{0});
  t.Working(2);
  t.Working(3);
  EXPECT_EQ(t.Enter("a"), -1);
  EXPECT_EQ(t.TakeClosed(), std::vector<int>{});
  EXPECT_EQ(t.Enter("b"), 5);
  // A connection that left, and one closed that has not yet left, free
  // their address's places.
  t.Leave(3);
  EXPECT_EQ(t.Enter("a"), 6);
  EXPECT_EQ(t.TakeClosed(), std::vector<int>{});
  t.Leave(0);
  EXPECT_EQ(t.table().open(), 4);
}

}  // namespace
}  // namespace ohmlet::exporter
