// The companion programs' option conventions, in-process.
#include "console/options.h"

#include <gtest/gtest.h>

#include "ohmlet/version.h"

namespace ohmlet::console {
namespace {

// Leaves takes_operands at its default, under which a bare word is a usage error; the last test
// sets it to true.
constexpr ProgramInfo kTool = {.name = "tool", .usage = "Usage: tool [options]\n"};
// Ends the expected text of each usage error below. It carries the line feed, so the rows hold
// just the part that differs.
const std::string kHint = " (tool --help lists the options)\n";

TEST(ParseArgs, AnswersHelpAndVersionAndEndsWithZero) {
  for (const auto& [arg, out] :
       {std::pair<std::string, std::string>{"--help", "Usage: tool [options]\n"},
        {"--version", "tool " + std::string(kVersion) + "\n"}}) {
    // The unknown option that follows would give status 2 if it were reached, so status 0 shows
    // that parsing stops at the first argument.
    const std::vector<std::string> args = {arg, "--bogus"};
    const ParsedArgs parsed = ParseArgs(kTool, {}, args);
    EXPECT_EQ(parsed.exit_status, 0) << arg;
    EXPECT_EQ(parsed.out, out);
    EXPECT_EQ(parsed.err, "");
  }
}

TEST(ParseArgs, TakesOptionsAndTheirValuesInOrder) {
  std::string seen;
  // A handler returns an error text, and an empty one means that the value was accepted. An option
  // that takes no value gets an empty view, which is why seen holds "flag;" with nothing added.
  const Option options[] = {
      {"--name", true,
       [&](std::string_view v) { return seen += "name=" + std::string(v) + ";", ""; }},
      {"--flag", false,
       [&](std::string_view v) { return seen += "flag" + std::string(v) + ";", ""; }},
  };
  // An option with a value takes the next argument whatever it looks like: the second --flag
  // becomes a name, and the empty text at the end counts as a value, not as a missing one.
  const std::vector<std::string> args = {"--flag", "--name", "--flag", "--name", ""};
  const ParsedArgs parsed = ParseArgs(kTool, options, args);
  EXPECT_FALSE(parsed.exit_status);
  EXPECT_EQ(seen, "flag;name=--flag;name=;");
  EXPECT_TRUE(parsed.operands.empty());
}

TEST(ParseArgs, ReportsEveryUsageErrorInOneLineWithStatusTwo) {
  const Option options[] = {
      {"--port", true,
       [](std::string_view v) {
         return v == "80" ? std::string() : "bad port: " + std::string(v);
       }},
  };
  // After "--" even the known option --port is an operand, and kTool refuses operands.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--bogus"}, "tool: unknown option '--bogus'"},
      {{"-x"}, "tool: unknown option '-x'"},
      {{"--port"}, "tool: --port needs a value"},
      {{"--port", "81"}, "tool: bad port: 81"},
      {{"host"}, "tool: unexpected argument 'host'"},
      {{"--", "--port"}, "tool: unexpected argument '--port'"},
  };
  for (const Case& c : cases) {
    const ParsedArgs parsed = ParseArgs(kTool, options, c.args);
    EXPECT_EQ(parsed.exit_status, 2) << c.err;
    EXPECT_EQ(parsed.err, c.err + kHint);
    EXPECT_EQ(parsed.out, "");
  }
}

TEST(ParseArgs, GivesTheOperandsPlacesAndTakesAllAfterTheEndOfOptions) {
  const ProgramInfo program = {.name = "tool", .usage = "", .takes_operands = true};
  const std::vector<std::string> args = {"host", "", "--", "--help", "-x"};
  const ParsedArgs parsed = ParseArgs(program, {}, args);
  EXPECT_FALSE(parsed.exit_status);
  // Operands are given as indexes into args, not as texts. Index 2, the "--" itself, is left out,
  // and --help at 3 no longer asks for help.
  EXPECT_EQ(parsed.operands, (std::vector<std::size_t>{0, 1, 3, 4}));
}

}  // namespace
}  // namespace ohmlet::console
