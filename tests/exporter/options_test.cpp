// The exporter's command line in-process: what each option sets, and the
// usage errors, as ReadCommandLine hands them to the process boundary.
#include "exporter/options.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ohmlet::exporter {
namespace {

// Passes argument lists, without the program's name, to ReadCommandLine and looks at the two
// halves of the result: options holds the settings, parsed tells how the reading ended. For an
// accepted line exit_status tests false; a usage error gives 2 with its message in err, and --help
// gives 0 with its text in out. The tests check exit_status before they trust the options.
// ExposureWarning is a separate step that takes the options of an accepted line, so it is tested
// on lines read the same way.
CommandLine Read(const std::vector<std::string>& args) { return ReadCommandLine(args); }

TEST(Options, DefaultsListenOnLoopbackAndAllowEveryTarget) {
  const CommandLine line = Read({});
  ASSERT_FALSE(line.parsed.exit_status);
  EXPECT_EQ(line.options.listen_address, "127.0.0.1");
  EXPECT_EQ(line.options.listen_port, 9737);
  EXPECT_TRUE(line.options.allow.empty());
  EXPECT_TRUE(line.options.web_hosts.empty());
  // The scrapes' bound comes from the descriptor limit at start.
  EXPECT_EQ(line.options.max_scrapes, 0);
  // The size_t is made before the shift, so the arithmetic has the type of the option: 128 << 20
  // is 134217728 bytes.
  EXPECT_EQ(line.options.max_memory, std::size_t{128} << 20);
  EXPECT_EQ(line.options.max_page_bytes, std::size_t{1} << 20);
  EXPECT_EQ(line.options.max_samples, 20000u);
  EXPECT_EQ(line.options.web_config_file, "");
}

TEST(Options, ReadsTheBudgetsInBytesWithTheirUnits) {
  // The most --max-memory takes: 1024G, or 2047M where sizes have 32 bits.
  const bool wide = sizeof(std::size_t) >= 8;
  // Options a case does not name are expected at their defaults. A number without a unit counts
  // bytes, and the units are powers of two, so 64M is 67108864. In the last case the 64M page
  // comes first and would not fit the default budget of 128M, so page and budget can be weighed
  // against each other only once the whole line is read.
  const struct {
    std::vector<std::string> args;
    std::size_t memory;
    std::size_t page;
    std::size_t samples;
  } cases[] = {
      {{"--max-memory", "64M"}, std::size_t{64} << 20, std::size_t{1} << 20, 20000},
      {{"--max-memory", "1G", "--max-page-bytes", "16M"},
       std::size_t{1} << 30,
       std::size_t{16} << 20,
       20000},
      {{"--max-page-bytes", "1024", "--max-samples", "1"}, std::size_t{128} << 20, 1024, 1},
      {{"--max-memory", "31M"}, std::size_t{31} << 20, std::size_t{1} << 20, 20000},
      {{"--max-memory", "17M", "--max-samples", "1000"},
       std::size_t{17} << 20,
       std::size_t{1} << 20,
       1000},
      {{"--max-page-bytes", "64M", "--max-memory", wide ? "1024G" : "2047M"},
       wide ? static_cast<std::size_t>(std::uint64_t{1} << 40) : std::size_t{2047} << 20,
       std::size_t{64} << 20,
       20000},
  };
  for (const auto& c : cases) {
    const CommandLine line = Read(c.args);
    // Stops at the first refused line, since the options of such a line would prove nothing about
    // the values.
    ASSERT_FALSE(line.parsed.exit_status) << c.args.back() << ": " << line.parsed.err;
    EXPECT_EQ(line.options.max_memory, c.memory) << c.args.back();
    EXPECT_EQ(line.options.max_page_bytes, c.page) << c.args.back();
    EXPECT_EQ(line.options.max_samples, c.samples) << c.args.back();
  }
}

TEST(Options, ReadsListenAllowAndMaxScrapes) {
  const CommandLine line =
      Read({"--listen", "[::1]:0", "--allow", "10.0.0.0/8", "--allow", "Mate3.lan", "--max-scrapes",
            "100000", "--web.config.file", "/etc/ohmlet/web.yml"});
  ASSERT_FALSE(line.parsed.exit_status) << line.parsed.err;
  // The brackets only set the address apart from the port and are not kept.
  EXPECT_EQ(line.options.listen_address, "::1");
  // Port 0 is accepted; on bind it lets the system choose a free port.
  EXPECT_EQ(line.options.listen_port, 0);
  // Each --allow adds an entry, in the order given, and does not replace the one before.
  ASSERT_EQ(line.options.allow.size(), 2u);
  EXPECT_EQ(line.options.allow[0].prefix, 8);
  // Host names are kept in lower case, as for --web.host below.
  EXPECT_EQ(line.options.allow[1].name, "mate3.lan");
  // The largest value taken; 100001 is refused further down.
  EXPECT_EQ(line.options.max_scrapes, 100000);
  EXPECT_EQ(line.options.web_config_file, "/etc/ohmlet/web.yml");
  const CommandLine hosts =
      Read({"--web.host", "Exporter.Example", "--web.host", "10.0.0.5", "--allow", "mate3:80"});
  ASSERT_FALSE(hosts.parsed.exit_status) << hosts.parsed.err;
  EXPECT_EQ(hosts.options.web_hosts, (std::vector<std::string>{"exporter.example", "10.0.0.5"}));
  ASSERT_EQ(hosts.options.allow.size(), 1u);
  // A single port is stored as a range, here one that starts at 80.
  EXPECT_EQ(hosts.options.allow[0].first_port, 80);

  // Splitting at the last colon settles a text that could be read in two ways: ::1:80 is itself a
  // valid IPv6 address, yet it gives ::1 and port 80. A zone such as %eth0 stays part of the
  // address.
  const struct {
    const char* listen;
    const char* address;
    // 65535 is the highest port and just fits 16 bits; the test of refusals has 65536.
    unsigned short port;
  } listens[] = {
      {"0.0.0.0:9737", "0.0.0.0", 9737},         {"127.0.0.1:65535", "127.0.0.1", 65535},
      {"[fd00::1]:80", "fd00::1", 80},           {"::1:80", "::1", 80},  // the last ':' splits
      {"[fe80::1%eth0]:80", "fe80::1%eth0", 80}, {"127.0.0.1:-0", "127.0.0.1", 0},
  };
  for (const auto& c : listens) {
    const CommandLine listen = Read({"--listen", c.listen});
    ASSERT_FALSE(listen.parsed.exit_status) << c.listen << ": " << listen.parsed.err;
    EXPECT_EQ(listen.options.listen_address, c.address) << c.listen;
    EXPECT_EQ(listen.options.listen_port, c.port) << c.listen;
  }
}

TEST(Options, RefusesValuesWithAUsageError) {
  // The most --max-memory takes: 1024G, or 2047M where sizes have 32 bits.
  const std::string memory =
      std::string("not a size from 1M to ") + (sizeof(std::size_t) >= 8 ? "1024G" : "2047M") + ": ";
  // The needed memory grows with both the page size and the sample count: with a 1M page and the
  // default 20000 samples 20M is too little, as 23M are needed, while the test above has 17M
  // accepted with 1000 samples. The check covers defaults too, so --max-page-bytes 16M alone is
  // refused against the 128M that nobody typed.
  const struct {
    std::vector<std::string> args;
    // Only the middle of the message; the loop checks the program's name before it and the hint
    // after it, which are the same for each case.
    std::string err;
  } cases[] = {
      {{"--listen", "127.0.0.1"}, "--listen needs ADDR:PORT with an IP address, not '127.0.0.1'"},
      {{"--listen", "nowhere:80"}, "--listen needs ADDR:PORT with an IP address, not 'nowhere:80'"},
      {{"--listen", "127.0.0.1:65536"},
       "--listen needs ADDR:PORT with an IP address, not '127.0.0.1:65536'"},
      {{"--listen", ":80"}, "--listen needs ADDR:PORT with an IP address, not ':80'"},
      {{"--listen", "[::1]"}, "--listen needs ADDR:PORT with an IP address, not '[::1]'"},
      {{"--listen", "10.0.0.01:80"},
       "--listen needs ADDR:PORT with an IP address, not '10.0.0.01:80'"},
      {{"--allow", "10.0.0.0/33"},
       "not a host name, address or address range with an optional port or port range: "
       "10.0.0.0/33"},
      {{"--allow", "host:0"},
       "not a host name, address or address range with an optional port or port range: host:0"},
      {{"--web.host", "host:80"}, "not a host name: host:80"},
      {{"--max-scrapes", "0"}, "not a number from 1 to 100000: 0"},
      {{"--max-scrapes", "100001"}, "not a number from 1 to 100000: 100001"},
      {{"--max-scrapes", "8x"}, "not a number from 1 to 100000: 8x"},
      {{"--max-memory", "1023K"}, memory + "1023K"},
      {{"--max-memory", "-1M"}, memory + "-1M"},
      {{"--max-memory", "1025G"}, memory + "1025G"},
      {{"--max-memory", "M"}, memory + "M"},
      {{"--max-memory", "12T"}, memory + "12T"},
      {{"--max-page-bytes", "1023"}, "not a size from 1K to 64M: 1023"},
      {{"--max-page-bytes", "65M"}, "not a size from 1K to 64M: 65M"},
      {{"--max-samples", "0"}, "not a number from 1 to 10000000: 0"},
      // The budget must hold the reading of one page of the largest size.
      {{"--max-memory", "20M"},
       "--max-memory 20M cannot hold the reading of one page of --max-page-bytes 1M; it needs "
       "23M"},
      {{"--max-page-bytes", "16M"},
       "--max-memory 128M cannot hold the reading of one page of --max-page-bytes 16M; it needs "
       "143M"},
      {{"--web.config.file", ""}, "not a file name: ''"},
  };
  for (const auto& c : cases) {
    const CommandLine line = Read(c.args);
    EXPECT_EQ(line.parsed.exit_status, 2) << c.args.back();
    EXPECT_TRUE(line.parsed.err.starts_with("ohmlet-exporter: ")) << line.parsed.err;
    EXPECT_TRUE(line.parsed.err.find(c.err) != std::string::npos) << line.parsed.err;
    // The closing line feed is part of err, so the text is a whole line as it stands.
    EXPECT_TRUE(line.parsed.err.ends_with(" (ohmlet-exporter --help lists the options)\n"))
        << line.parsed.err;
  }
  // An operand is a usage error too; --help ends the run well.
  EXPECT_EQ(Read({"operand"}).parsed.exit_status, 2);
  // The usage text goes to out, not err, because asking for help is no error.
  const CommandLine help = Read({"--help"});
  EXPECT_EQ(help.parsed.exit_status, 0);
  EXPECT_TRUE(help.parsed.out.starts_with("Usage: ohmlet-exporter [options]\n"));
}

TEST(Options, WarnsOfAListenerOnTheNetworkThatAnyoneMayUse) {
  // The whole text is pinned for one address only; for the others it is enough that something is
  // said.
  const std::string warning =
      "ohmlet-exporter: warning: listening on 0.0.0.0 with no --allow list and no "
      "authentication: anyone who reaches this port can make the exporter fetch any host and "
      "port it reaches\n";
  const struct {
    std::vector<std::string> args;
    // Given to ExposureWarning as an argument of its own, apart from the options of the line.
    bool authenticated;
    bool warned;
  } cases[] = {
      {{}, false, false},
      {{"--listen", "127.0.0.2:9737"}, false, false},
      {{"--listen", "[::1]:9737"}, false, false},
      {{"--listen", "[::ffff:127.0.0.1]:9737"}, false, false},
      {{"--listen", "0.0.0.0:9737"}, false, true},
      {{"--listen", "0.0.0.0:9737", "--web.host", "exporter.lan"}, false, true},
      {{"--listen", "0.0.0.0:9737", "--allow", "10.0.0.0/8"}, false, false},
      {{"--listen", "0.0.0.0:9737"}, true, false},
      {{"--listen", "[::]:9737"}, false, true},
      {{"--listen", "192.168.1.10:9737"}, false, true},
  };
  for (const auto& c : cases) {
    const CommandLine line = Read(c.args);
    ASSERT_FALSE(line.parsed.exit_status) << line.parsed.err;
    const std::string said = ExposureWarning(line.options, c.authenticated);
    // The first case has no arguments, so args[1] may be read only after the check for empty; in
    // the others it is the value of --listen.
    EXPECT_EQ(!said.empty(), c.warned) << (c.args.empty() ? "(defaults)" : c.args[1]);
    // c.warned is tested first, which also keeps args[1] from being read for the case without
    // arguments, where no warning is due.
    if (c.warned && c.args[1] == "0.0.0.0:9737") {
      EXPECT_EQ(said, warning);
    }
  }
}

}  // namespace
}  // namespace ohmlet::exporter
