// ohmlet-fields: lists the fields of a controller's status page, port by
// port, with the text ohmlet would write for each, so that a person setting
// up a grapher can pick field names without reading JSON; given field names,
// it runs the poll ohmlet would run with them and explains it.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "console/cmd_line_parser.h"
#include "console/options.h"
#include "console/process_boundary.h"
#include "console/std_in_out.h"
#include "fields/explain.h"
#include "fields/field_list.h"
#include "fields/mrtg_check.h"
#include "fields/mrtg_config.h"
#include "fields/page_text.h"
#include "platform/platform.h"
#include "poll/fetch.h"
#include "text/decimal.h"
#include "text/terminal.h"
#include "text/utf.h"

namespace ohmlet::fields {

using poll::FetchStatusReply;
using poll::FieldNames;
using poll::LazySeparator;
namespace {

constexpr std::string_view kUsage =
    R"(Usage: ohmlet-fields HOST
       ohmlet-fields HOST FIELD1 [FIELD2]
       ohmlet-fields --mrtg HOST [--workdir DIR] [--ohmlet PATH]
       ohmlet-fields --check-mrtg FILE

With a host only, lists the fields of the controller's status page, port by
port, with the text ohmlet would write for each.
With field names, runs the poll 'ohmlet HOST FIELD1 [FIELD2]' and explains it:
the fetch, the reading of the page, and where each value comes from or why it
is the default. Exit status 0 when ohmlet would write its report, 1 when its
poll fails, 2 for a wrong command line.
With --mrtg, writes an MRTG configuration for the controller: a graph for each
two readings of one unit, each polled by the ohmlet beside this program.
With --check-mrtg, checks every target of the MRTG configuration FILE that
runs ohmlet, polling in-process and never running a command: exit status 0
when all are sound, 1 otherwise, 2 when FILE cannot be read.

Options:
  --mrtg             write an MRTG configuration for HOST to standard output
  --workdir DIR      the configuration's WorkDir (default /var/www/mrtg/ohmlet)
  --ohmlet PATH      the ohmlet its targets run (default: the one beside this program)
  --check-mrtg FILE  check the ohmlet targets of an MRTG configuration
  --help             show this text
  --version          show the version
  --                 take every argument after it as a host or field name
)";

constexpr std::string_view kProgram = "ohmlet-fields";

std::u16string Widen(std::string_view narrow) { return text::DecodeUtf8(narrow); }

// Runs `ohmlet HOST FIELD1 [FIELD2]`'s poll and explains it on standard
// output.
int RunExplainedPoll(const std::vector<std::u16string>& operands) {
  const std::u16string& host = operands[0];
  FieldNames names{operands[1], std::nullopt};
  if (operands.size() == 3) names.name2 = operands[2];
  const auto started = std::chrono::steady_clock::now();
  const http::HttpResult result = FetchStatusReply(host);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  const PollExplanation explanation =
      fields::ExplainPoll(host, names, result, elapsed, LazySeparator(platform::DecimalSeparator));
  console::WriteStdOut(explanation.text);
  return explanation.report_written ? 0 : 1;
}

// Fetches and lists the fields of the host's page.
int ListFields(const std::u16string& host) {
  const PageText page = FetchPageText(host);
  if (!page.text) {
    console::WriteStdErr(u"ohmlet-fields: " + text::EscapeForTerminal(page.why) + u"\n");
    return 1;
  }
  const std::optional<std::u16string> list = FieldList(*page.text, platform::DecimalSeparator());
  if (!list) {
    console::WriteStdErr(
        u"ohmlet-fields: the page has no \"devstatus\" object with a "
        u"\"ports\" list; ohmlet would write 0 for every field\n");
    return 1;
  }
  console::WriteStdOut(*list);
  return 0;
}

// Checks the ohmlet targets of an MRTG configuration; no operands beside it.
int CheckMrtg(const std::string& file, std::size_t operands) {
  if (operands != 0) {
    console::WriteStdErr(Widen(console::UsageErrorLine(kProgram, "--check-mrtg takes no HOST")));
    return 2;
  }
  const MrtgConfig config = ReadMrtgConfig(file, ReadFileBytes);
  if (!config.readable) {
    console::WriteStdErr(u"ohmlet-fields: " + text::EscapeForTerminal(Widen(file)) +
                         u": cannot read the file\n");
    return 2;
  }
  const MrtgCheck check = CheckMrtgConfig(
      config, {poll::LazySeparator(platform::DecimalSeparator), [](const std::string& name) {
                 const char* value = std::getenv(name.c_str());
                 return value ? std::optional<std::string>(value) : std::nullopt;
               }});
  console::WriteStdOut(check.text);
  return check.sound ? 0 : 1;
}

// Fetches and lists, or explains a poll; the exit status tells people's
// scripts what happened. Options are all read before anything is fetched.
int Run(const console::ArgList& arg_list) {
  // Element 0 of the list is the count; the options are read as UTF-8, the
  // operands taken as they were given.
  std::vector<std::string> args;
  for (std::size_t i = 1; i < arg_list.size(); ++i) args.push_back(text::EncodeUtf8(arg_list[i]));
  bool mrtg = false;
  MrtgRequest request{{}, std::u16string(kDefaultMrtgWorkDir), std::nullopt};
  std::optional<std::string> mrtg_file;
  const console::Option options[] = {{"--mrtg", false,
                                      [&](std::string_view) {
                                        mrtg = true;
                                        return std::string();
                                      }},
                                     {"--workdir", true,
                                      [&](std::string_view dir) {
                                        request.work_dir = Widen(dir);
                                        return std::string();
                                      }},
                                     {"--ohmlet", true,
                                      [&](std::string_view path) {
                                        request.ohmlet_path = Widen(path);
                                        return std::string();
                                      }},
                                     {"--check-mrtg", true, [&](std::string_view file) {
                                        mrtg_file = file;
                                        return std::string();
                                      }}};
  const console::ParsedArgs parsed = console::ParseArgs(
      {.name = kProgram, .usage = kUsage, .takes_operands = true}, options, args);
  if (parsed.exit_status) return console::EndAtCommandLine(parsed);
  const bool mrtg_options = mrtg || request.ohmlet_path || request.work_dir != kDefaultMrtgWorkDir;
  if (mrtg_file && !mrtg_options) return CheckMrtg(*mrtg_file, parsed.operands.size());
  std::vector<std::u16string> operands;
  for (const std::size_t at : parsed.operands) operands.push_back(arg_list[at + 1]);
  if (operands.empty() || operands.size() > 3) {
    console::WriteStdErr(text::DecodeUtf8(kUsage));
    return 2;
  }
  if (mrtg && !mrtg_file && operands.size() == 1) {
    request.host = operands[0];
    return WriteMrtgConfig(request);
  }
  // --workdir and --ohmlet belong to --mrtg, which takes one host and goes
  // with no --check-mrtg.
  if (mrtg_options || mrtg_file) {
    console::WriteStdErr(text::DecodeUtf8(kUsage));
    return 2;
  }
  if (operands.size() > 1) return RunExplainedPoll(operands);
  return ListFields(operands[0]);
}

}  // namespace
}  // namespace ohmlet::fields

int main(int argc, char** argv) {
  // Anything thrown on the way ends the run as a failure to list.
  return ohmlet::console::RunAtBoundary("ohmlet-fields", [&] {
    ohmlet::platform::StartProcess();
    return ohmlet::fields::Run(
        ohmlet::console::ParseCommandLine(ohmlet::platform::ProcessCommandLine(argc, argv)));
  });
}
