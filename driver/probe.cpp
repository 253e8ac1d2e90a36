// Start-up, usage help and report.
#include "driver/probe.h"

#include <span>

#include "console/std_in_out.h"
#include "driver/fetch.h"
#include "platform/platform.h"
#include "text/decimal.h"

namespace ohmlet {
namespace {

constexpr std::u16string_view kCrLf = u"\r\n";
constexpr std::u16string_view kAuthorCredit = u" by the ohmlet developers";

// Element 0 of the argument list is the count, written by the splitter.
std::size_t ArgumentCount(const console::ArgList& arg_list) { return arg_list.size() - 1; }

// The version line and usage help: five texts, written in five calls.
Output UsageTexts() {
  std::u16string version =
      std::u16string(kCrLf) + u"OHMLET.EXE v" + text::DecimalText(OHMLET_VERSION_MAJOR) + u"." +
      text::DecimalText(OHMLET_VERSION_MINOR) + u"." + text::DecimalText(OHMLET_VERSION_PATCH) +
      std::u16string(kAuthorCredit) + u"\r\n\r\n";
  return {
      std::move(version),
      u"Usage: ohmlet [host/ip] [value1] [value2] {uptime value} {device name}\r\n\r\n",
      u"Example: Get data from MATE3 on 192.168.1.50 and output buy and sell amperages\r\n\r\n",
      u"\tohmlet 192.168.1.50 Buy_I Sell_I \"a while\" MATE3\r\n\r\n",
      u"Example output:\r\n\r\n\t18\r\n\t0\r\n\ta while\r\n\tMATE3\r\n",
  };
}

}  // namespace

std::u16string ReportText(const PortValues& values, std::u16string_view uptime,
                          std::u16string_view device_name) {
  std::u16string report;
  for (const std::u16string_view line : {std::u16string_view(values.value1),
                                         std::u16string_view(values.value2), uptime, device_name}) {
    const std::size_t begin = report.size();
    report += line;
    BlankLineBreaks(std::span<char16_t>(report).subspan(begin));
    report += kCrLf;
  }
  return report;
}

Output StartUp(const console::ArgList& arg_list, const StatusFetcher& fetch_status,
               const LazySeparator& decimal_separator) {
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
  FieldNames names{arg_list[2], std::nullopt};
  if (n >= 3) names.name2 = arg_list[3];
  return {
      ReportText(LookUpPortValues(*status_text, names, decimal_separator), uptime, device_name)};
}

void Main(int argc, const char* const* argv) { Main(argc, argv, FetchStatus); }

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
        StartUp(arg_list, fetch_status, LazySeparator(platform::DecimalSeparator));
    for (const std::u16string& text : output) console::WriteStdOut(text);
  } catch (...) {
  }
  platform::EndProcess();
}

}  // namespace ohmlet
