// The command line of the companion programs (ohmlet-fields, ohmlet-sim,
// ohmlet-exporter), read by one set of conventions:
//
//   --help      writes the usage text to standard output; exit status 0
//   --version   writes "PROGRAM VERSION" to standard output; exit status 0
//   --          takes every argument after it as an operand
//
// An unknown option, an option without its value, a value its option
// refuses, or an operand where the program takes none is a usage error: one
// line on standard error, "PROGRAM: WHAT (PROGRAM --help lists the options)",
// and exit status 2. Options are all read before the program does anything.
#ifndef OHMLET_CONSOLE_OPTIONS_H_
#define OHMLET_CONSOLE_OPTIONS_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ohmlet::console {

// One option a program takes. `take` is called with its value (empty for an
// option without one) and gives the empty string when it took it, else what
// is wrong with it, for the usage error.
struct Option {
  std::string_view name;  // "--port"
  bool takes_value = false;
  std::function<std::string(std::string_view value)> take;
};

// What a command line comes to.
struct ParsedArgs {
  // Set when the run ends here: 0 after --help or --version, 2 after a usage
  // error. Nothing when the program goes on to run.
  std::optional<int> exit_status;
  std::string out;  // for standard output: the usage text or the version line
  std::string err;  // for standard error: the usage error's line
  // The positions, in the arguments given, of those that are no options: an
  // empty one, one that does not start with '-', and every one after "--".
  std::vector<std::size_t> operands;
};

// A program's conventions: its name, its usage text (lines end in LF) and
// whether it takes operands at all.
struct ProgramInfo {
  std::string_view name;
  std::string_view usage;
  bool takes_operands = false;
};

// Reads the arguments after the program's own name. UTF-8 texts.
ParsedArgs ParseArgs(const ProgramInfo& program, std::span<const Option> options,
                     std::span<const std::string> args);

// The usage error line for `what`, as ParseArgs writes it; for the errors a
// program finds in its options once they are all read.
std::string UsageErrorLine(std::string_view program, std::string_view what);

// Writes what ParseArgs gave to standard output and standard error and gives
// its exit status. REQUIRES: parsed.exit_status is set.
int EndAtCommandLine(const ParsedArgs& parsed);

// The arguments of main after the program's name, as texts.
std::vector<std::string> ArgsOf(int argc, const char* const* argv);

}  // namespace ohmlet::console

#endif  // OHMLET_CONSOLE_OPTIONS_H_
