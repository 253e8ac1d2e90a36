// The simulator's command line, in-process: what each option sets, the
// values each refuses, and the rule of at most one fault.
#include "sim/options.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/temp_file.h"

namespace ohmlet::sim {
namespace {

using namespace std::chrono_literals;

// Runs the parser alone, without starting a server: a refusal comes back as an exit status and an
// error text in the result's parsed part, which the tests then compare.
CommandLine Read(const std::vector<std::string>& args) { return ReadCommandLine(args); }

// The default options with one change.
Options With(const std::function<void(Options&)>& change) {
  // Starts from the struct's own defaults, so an expected value names just what an option changes
  // and follows along when a default is altered.
  Options options;
  change(options);
  return options;
}

// Spells the defaults out as literals. The other tests build their expected values from a default
// Options, so a default changed by mistake would go unnoticed there and fails here.
TEST(SimOptions, WithoutOptionsServesTheLivePageOnTheUsualPort) {
  const CommandLine line = Read({});
  EXPECT_FALSE(line.parsed.exit_status);
  EXPECT_EQ(line.options.listen, "127.0.0.1");
  EXPECT_EQ(line.options.port, 8780);
  EXPECT_FALSE(line.options.page);
  // Unset is not the same as midnight: without --clock there is no value at all, whereas "--clock
  // 00:00" sets one of zero minutes.
  EXPECT_FALSE(line.options.clock);
  EXPECT_EQ(line.options.content_type, "application/json");
  EXPECT_EQ(line.options.content_encoding, "");
  EXPECT_EQ(line.options.status, 200);
  EXPECT_EQ(line.options.framing, Framing::kLength);
  EXPECT_EQ(line.options.fault, Fault::kNone);
  EXPECT_EQ(line.options.trickle, 0ms);
  EXPECT_FALSE(line.options.flap);
  EXPECT_FALSE(line.options.log_path);
}

// Compares the whole Options with the defaults plus the named change, so an option that also
// touches another field fails its row.
TEST(SimOptions, EachOptionSetsItsOwnFieldAndNoOther) {
  // Bytes that a text read would change: a NUL, CR LF, a byte above 127.
  const std::string bytes("{\"a\":\0\r\n\xFF}", 10);
  // The explicit length of 10 keeps the bytes after the NUL, where a plain C string would end:
  // five for {"a": and then NUL, CR, LF, 0xFF and the closing brace. The file has to exist before
  // the loop, because Read loads the content of --page while it parses.
  const testing::TempFile page("page", bytes);
  // Numeric rows sit on the outermost accepted values, such as status 100 and 999 or trickle 1 and
  // 600000; the refusal table below holds the values one step outside. When both framing options
  // are given, the later one wins.
  const struct Case {
    std::vector<std::string> args;
    Options expected;
  } cases[] = {
      {{"--port", "0"}, With([](Options& o) { o.port = 0; })},
      {{"--port", "65535"}, With([](Options& o) { o.port = 65535; })},
      {{"--listen", "::1"}, With([](Options& o) { o.listen = "::1"; })},
      {{"--ports", "30000"}, With([](Options& o) { o.ports = 30000; })},
      {{"--port", "35536", "--ports", "30000"}, With([](Options& o) {
         // The highest start that still fits 30000 ports: the last one is 35536 + 29999 = 65535.
         // Starting at 35537 would end at 65536 and is refused below.
         o.port = 35536;
         o.ports = 30000;
       })},
      {{"--dead-every", "1"}, With([](Options& o) { o.dead_every = 1; })},
      {{"--clock", "12:00"}, With([](Options& o) { o.clock = 12h; })},
      {{"--clock", "00:00"}, With([](Options& o) { o.clock = 0min; })},
      {{"--clock", "23:59"}, With([](Options& o) { o.clock = 23h + 59min; })},
      {{"--clock", "07:05"}, With([](Options& o) { o.clock = 7h + 5min; })},
      {{"--page", page.path()}, With([&](Options& o) { o.page = bytes; })},
      {{"--content-type", "text/plain; charset=latin1"},
       With([](Options& o) { o.content_type = "text/plain; charset=latin1"; })},
      {{"--content-encoding", "gzip"}, With([](Options& o) { o.content_encoding = "gzip"; })},
      {{"--content-encoding", "br"}, With([](Options& o) { o.content_encoding = "br"; })},
      {{"--status", "100"}, With([](Options& o) { o.status = 100; })},
      {{"--status", "999"}, With([](Options& o) { o.status = 999; })},
      {{"--chunked"}, With([](Options& o) { o.framing = Framing::kChunked; })},
      {{"--close-delimited"}, With([](Options& o) { o.framing = Framing::kCloseDelimited; })},
      {{"--chunked", "--close-delimited"},
       With([](Options& o) { o.framing = Framing::kCloseDelimited; })},
      {{"--log-requests", "/tmp/log"}, With([](Options& o) { o.log_path = "/tmp/log"; })},
      {{"--stall"}, With([](Options& o) { o.fault = Fault::kStall; })},
      {{"--stall-after-headers"}, With([](Options& o) { o.fault = Fault::kStallAfterHeaders; })},
      {{"--truncate"}, With([](Options& o) { o.fault = Fault::kTruncate; })},
      {{"--reset"}, With([](Options& o) { o.fault = Fault::kReset; })},
      {{"--garbage"}, With([](Options& o) { o.fault = Fault::kGarbage; })},
      {{"--trickle", "1"}, With([](Options& o) { o.trickle = 1ms; })},
      {{"--trickle", "600000"}, With([](Options& o) { o.trickle = 600000ms; })},
      {{"--flap"}, With([](Options& o) { o.flap = true; })},
      // --trickle and --flap are no faults: they go with one.
      {{"--trickle", "5", "--reset", "--flap"}, With([](Options& o) {
         o.trickle = 5ms;
         o.fault = Fault::kReset;
         o.flap = true;
       })},
  };
  for (const Case& c : cases) {
    const CommandLine line = Read(c.args);
    EXPECT_FALSE(line.parsed.exit_status) << c.args[0] << ": " << line.parsed.err;
    // Compared with == inside EXPECT_TRUE, which prints no field values on failure, so the message
    // names the first and last argument to find the row. Each row needs at least one argument for
    // this.
    EXPECT_TRUE(line.options == c.expected) << c.args[0] << " " << c.args.back();
  }
}

// Checks the error text whole, so a second line, a changed wording or a missing newline fails as
// well as a wrong exit status.
TEST(SimOptions, RefusesBadValuesInOneUsageErrorLine) {
  // Each row holds just the middle of the message; the program name and the help hint are added in
  // the loop. The clock rows show that both parts need exactly two digits, so "7:30" and "12:5"
  // are refused although they could be read as times, and so is a sign, as in "+1:00".
  const struct Case {
    std::vector<std::string> args;
    std::string what;
  } cases[] = {
      {{"--port", "65536"}, "bad port: 65536"},
      {{"--port", "-1"}, "bad port: -1"},
      {{"--port", "80x"}, "bad port: 80x"},
      {{"--port", ""}, "bad port: "},
      {{"--status", "99"}, "bad status: 99"},
      {{"--status", "1000"}, "bad status: 1000"},
      {{"--status", "2OO"}, "bad status: 2OO"},
      {{"--trickle", "0"}, "bad trickle interval: 0"},
      {{"--trickle", "600001"}, "bad trickle interval: 600001"},
      {{"--clock", "24:00"}, "bad clock (HH:MM, 00:00 to 23:59): 24:00"},
      {{"--clock", "23:60"}, "bad clock (HH:MM, 00:00 to 23:59): 23:60"},
      {{"--clock", "7:30"}, "bad clock (HH:MM, 00:00 to 23:59): 7:30"},
      {{"--clock", "12:5"}, "bad clock (HH:MM, 00:00 to 23:59): 12:5"},
      {{"--clock", "12-00"}, "bad clock (HH:MM, 00:00 to 23:59): 12-00"},
      {{"--clock", "1200"}, "bad clock (HH:MM, 00:00 to 23:59): 1200"},
      {{"--clock", "12:00:00"}, "bad clock (HH:MM, 00:00 to 23:59): 12:00:00"},
      {{"--clock", "+1:00"}, "bad clock (HH:MM, 00:00 to 23:59): +1:00"},
      {{"--clock", "12:0x"}, "bad clock (HH:MM, 00:00 to 23:59): 12:0x"},
      {{"--clock", ""}, "bad clock (HH:MM, 00:00 to 23:59): "},
      {{"--page", "/nonexistent/page"}, "cannot read /nonexistent/page"},
      {{"--listen"}, "--listen needs a value"},
      {{"--ports", "0"}, "bad number of ports: 0"},
      {{"--ports", "30001"}, "bad number of ports: 30001"},
      {{"--port", "35537", "--ports", "30000"}, "--ports 30000 from port 35537 goes past 65535"},
      {{"--dead-every", "0"}, "bad dead port interval: 0"},
      {{"8780"}, "unexpected argument '8780'"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Read(c.args);
    EXPECT_EQ(line.parsed.exit_status, 2) << c.what;
    EXPECT_EQ(line.parsed.err,
              "ohmlet-sim: " + c.what + " (ohmlet-sim --help lists the options)\n");
  }
}

// Ports count from 1, so with 7 ports and an interval of 3 the dead ones are 3 and 6. A dead port
// stalls in place of the configured fault and does not flap; the others keep the options
// unchanged.
TEST(SimOptions, EveryKthPortIsDeadWhateverElseTheOthersDo) {
  Options options;
  options.ports = 7;
  options.dead_every = 3;
  options.fault = Fault::kTruncate;
  // Flapping is turned on so that the check on dead ports means something: with the default of
  // false it would pass even if ForPort left the field alone.
  options.flap = true;
  for (int number = 1; number <= options.ports; ++number) {
    const Options port = ForPort(options, number);
    if (number % 3 == 0) {
      EXPECT_EQ(port.fault, Fault::kStall) << number;
      EXPECT_FALSE(port.flap) << number;
    } else {
      EXPECT_TRUE(port == options) << number;
    }
  }
  // An interval of 0 means that no port is dead, so ForPort must not take a remainder by it. The
  // command line refuses 0, which is why it is set here directly in the struct.
  options.dead_every = 0;
  for (int number = 1; number <= options.ports; ++number) {
    EXPECT_TRUE(ForPort(options, number) == options) << number;
  }
}

// Goes through all 25 ordered pairs, the five of a fault with itself included, so neither the
// order nor a repeat gets a second fault through.
TEST(SimOptions, TakesAtMostOneFaultEvenTheSameTwice) {
  const char* const faults[] = {"--stall", "--stall-after-headers", "--truncate", "--reset",
                                "--garbage"};
  for (const char* first : faults) {
    for (const char* second : faults) {
      // An option that is no fault stands between the two, so the rule has to hold across the
      // whole command line and not just for neighbours.
      const CommandLine line = Read({first, "--chunked", second});
      EXPECT_EQ(line.parsed.exit_status, 2) << first << " " << second;
      EXPECT_EQ(line.parsed.err,
                "ohmlet-sim: give at most one fault (ohmlet-sim --help lists the options)\n");
    }
  }
}

}  // namespace
}  // namespace ohmlet::sim
