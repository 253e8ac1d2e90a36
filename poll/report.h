// The report: the four lines a poll writes for the grapher.
#ifndef OHMLET_POLL_REPORT_H_
#define OHMLET_POLL_REPORT_H_

#include <span>
#include <string>
#include <string_view>

#include "poll/lookup.h"

namespace ohmlet::poll {

// Writes each CR and each LF in `text` as a blank: the rule that keeps every
// text the report carries on a line of its own, whether it comes from the
// page or from the command line (a grapher reads the report line by line).
void BlankLineBreaks(std::span<char16_t> text);

// The four-line report, each line ending in CR LF. A CR or LF inside any of
// the four texts is written as a blank (BlankLineBreaks), so the report is
// always exactly four lines, whatever the page or the command line holds.
std::u16string ReportText(const PortValues& values, std::u16string_view uptime,
                          std::u16string_view device_name);

}  // namespace ohmlet::poll

#endif  // OHMLET_POLL_REPORT_H_
