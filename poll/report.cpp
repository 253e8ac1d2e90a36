// The report's lines.
#include "poll/report.h"

namespace ohmlet::poll {

// Replaces one for one, so the length stays and CR LF becomes two blanks.
void BlankLineBreaks(std::span<char16_t> text) {
  for (char16_t& c : text) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
}

std::u16string ReportText(const PortValues& values, std::u16string_view uptime,
                          std::u16string_view device_name) {
  std::u16string report;
  for (const std::u16string_view line : {std::u16string_view(values.value1),
                                         std::u16string_view(values.value2), uptime, device_name}) {
    const std::size_t begin = report.size();
    report += line;
    // Only the text just added is blanked; blanking the whole report would wipe out the CR LF that
    // ends the earlier lines.
    BlankLineBreaks(std::span<char16_t>(report).subspan(begin));
    report += u"\r\n";
  }
  return report;
}

}  // namespace ohmlet::poll
