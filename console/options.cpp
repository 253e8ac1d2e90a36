// The companion programs' option conventions.
#include "console/options.h"

#include <algorithm>

#include "console/std_in_out.h"
#include "ohmlet/version.h"
#include "text/utf.h"

namespace ohmlet::console {
namespace {

// Reads a program's arguments in one pass into operand positions or an early end with its status
// and text. The first usage error, --help or --version returns a fresh result, so operands
// collected before it are dropped and later arguments go unread. ParseArgs writes nothing itself;
// EndAtCommandLine does that afterwards.
ParsedArgs UsageError(std::string_view program, std::string_view what) {
  ParsedArgs parsed;
  parsed.exit_status = 2;
  parsed.err = UsageErrorLine(program, what);
  return parsed;
}

ParsedArgs Answer(std::string out) {
  ParsedArgs parsed;
  parsed.exit_status = 0;
  parsed.out = std::move(out);
  return parsed;
}

}  // namespace

std::string UsageErrorLine(std::string_view program, std::string_view what) {
  std::string line(program);
  line += ": ";
  line += what;
  line += " (";
  line += program;
  line += " --help lists the options)\n";
  return line;
}

ParsedArgs ParseArgs(const ProgramInfo& program, std::span<const Option> options,
                     std::span<const std::string> args) {
  ParsedArgs parsed;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || arg.empty() || arg[0] != '-') {
      if (!program.takes_operands) {
        return UsageError(program.name, "unexpected argument '" + arg + "'");
      }
      parsed.operands.push_back(i);
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      return Answer(std::string(program.usage));
    } else if (arg == "--version") {
      return Answer(std::string(program.name) + ' ' + std::string(kVersion) + '\n');
    } else {
      // The whole argument must equal the name, so "--port=80" does not match an option named
      // "--port".
      const auto option =
          std::ranges::find_if(options, [&](const Option& o) { return o.name == arg; });
      if (option == options.end()) {
        return UsageError(program.name, "unknown option '" + arg + "'");
      }
      std::string_view value;
      if (option->takes_value) {
        if (i + 1 >= args.size()) return UsageError(program.name, arg + " needs a value");
        // Steps past the value so that the loop does not read it again. A value may start with
        // '-': after an option that takes one, "--help" is its value.
        value = args[++i];
      }
      // Runs during the pass, so earlier options have already been taken when a later argument
      // ends it, and a repeated option is taken again.
      if (std::string wrong = option->take(value); !wrong.empty()) {
        return UsageError(program.name, wrong);
      }
    }
  }
  return parsed;
}

int EndAtCommandLine(const ParsedArgs& parsed) {
  if (!parsed.out.empty()) WriteStdOut(text::DecodeUtf8(parsed.out));
  if (!parsed.err.empty()) WriteStdErr(text::DecodeUtf8(parsed.err));
  return *parsed.exit_status;
}

std::vector<std::string> ArgsOf(int argc, const char* const* argv) {
  // With argc 0 the range would start behind its end, hence the test.
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace ohmlet::console
