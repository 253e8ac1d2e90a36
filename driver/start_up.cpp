// Start-up: from the argument list to the report, and the process boundary.
#include "driver/start_up.h"

#include "console/std_in_out.h"
#include "driver/usage.h"
#include "platform/platform.h"
#include "poll/fetch.h"
#include "poll/report.h"

namespace ohmlet::driver {
namespace {

// Element 0 of the argument list is the count, written by the splitter.
std::size_t ArgumentCount(const console::ArgList& arg_list) { return arg_list.size() - 1; }

}  // namespace

Output StartUp(const console::ArgList& arg_list, const StatusFetcher& fetch_status,
               const poll::LazySeparator& decimal_separator) {
  std::u16string uptime = u"0";
  std::u16string device_name = u"MATE3";
  const std::size_t n = ArgumentCount(arg_list);
  if (n < 2) return UsageTexts();
  if (n >= 4) uptime = arg_list[4];
  // Equality, not "at least": with six or more arguments the device name
  // keeps its default.
  if (n == 5) device_name = arg_list[5];
  const std::optional<std::u16string> status_text = fetch_status(arg_list[1]);
  if (!status_text) return {};
  poll::FieldNames names{arg_list[2], std::nullopt};
  if (n >= 3) names.name2 = arg_list[3];
  return {poll::ReportText(poll::LookUpPortValues(*status_text, names, decimal_separator), uptime,
                           device_name)};
}

void Main(int argc, const char* const* argv) { Main(argc, argv, poll::FetchStatus); }

void Main(int argc, const char* const* argv, const StatusFetcher& fetch_status) {
  // The one place where anything thrown is caught. A grapher reads a run
  // that ends without output as a failed poll, which is the honest answer
  // when a run could not finish; an uncaught exception would abort it with a
  // message on standard error and a status the grapher does not expect.
  try {
    platform::StartProcess();
    const console::ArgList arg_list =
        console::ParseCommandLine(platform::ProcessCommandLine(argc, argv));
    const Output output =
        StartUp(arg_list, fetch_status, poll::LazySeparator(platform::DecimalSeparator));
    for (const std::u16string& text : output) console::WriteStdOut(text);
  } catch (...) {
  }
  platform::EndProcess();
}

}  // namespace ohmlet::driver
