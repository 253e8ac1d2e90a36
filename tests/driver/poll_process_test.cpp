// A grapher's day in miniature: the built program polled again and again
// against a server whose replies flap between good and faulty. Every good
// reply gives the report and every faulty one nothing at all, and the polls
// leave nothing behind: no descriptor, no unreaped process, in this process
// or in the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/sim_server.h"

namespace ohmlet {
namespace {

using testing::ChildResult;
using testing::SimServer;
using testing::TempFile;
using namespace std::chrono_literals;

// Whether `holds` comes true within a few seconds: a peer may still be
// closing a connection when the poll that used it has ended.
template <typename Condition>
bool SettlesTo(Condition holds) {
  for (int i = 0; i < 200; ++i) {
    if (holds()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return holds();
}

TEST(OhmletPolls, TwoHundredPollsOfAFlappingServerGiveExactlyTheGoodReports) {
  // Any process a poll left behind would become this process's child.
  testing::AdoptOrphanedDescendants();
  const TempFile page("page", R"({"devstatus":{"ports":[{"Buy_I":12,"Sell_I":3}]}})");
  // The faulty replies take turns: status 503, garbage, truncation, reset.
  SimServer server({"--flap", "--page", page.path()});
  const int descriptors = testing::OpenDescriptorCount();
  const int server_descriptors = testing::OpenDescriptorCount(server.pid());
  ASSERT_GT(descriptors, 0);
  ASSERT_GT(server_descriptors, 0);

  int reports = 0;
  for (int poll = 1; poll <= 200; ++poll) {
    const ChildResult result =
        testing::RunChild({OHMLET_BINARY, server.host(), "Buy_I", "Sell_I", "a while", "MATE3"});
    const bool good = poll % 2 == 1;
    EXPECT_EQ(result.stdout_bytes, good ? "12\r\n3\r\na while\r\nMATE3\r\n" : "")
        << "poll " << poll;
    EXPECT_EQ(result.stderr_bytes, "") << "poll " << poll;
    EXPECT_EQ(result.exit_code, 0) << "poll " << poll;
    EXPECT_FALSE(result.timed_out) << "poll " << poll;
    reports += result.stdout_bytes.empty() ? 0 : 1;
  }
  EXPECT_EQ(reports, 100);

  EXPECT_EQ(testing::OpenDescriptorCount(), descriptors);
  EXPECT_TRUE(SettlesTo([&] {
    return testing::OpenDescriptorCount(server.pid()) == server_descriptors;
  })) << "the server holds "
      << testing::OpenDescriptorCount(server.pid()) << " descriptors, not " << server_descriptors;
  // Every poll's process was reaped; only the server is left.
  EXPECT_EQ(testing::ChildProcessIds(), std::vector<int>{server.pid()});
}

}  // namespace
}  // namespace ohmlet
