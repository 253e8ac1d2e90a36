// Checking the targets of an MRTG configuration that run ohmlet: for each,
// the poll ohmlet would make with its arguments, made in this process, and
// what MRTG would make of the program path, the readings and the target's
// keywords. No command of the configuration is ever run.
#ifndef OHMLET_FIELDS_MRTG_CHECK_H_
#define OHMLET_FIELDS_MRTG_CHECK_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fields/mrtg_cfg.h"
#include "fields/shell_words.h"
#include "poll/lookup.h"

namespace ohmlet::fields {

// What the check needs from outside: the decimal separator ohmlet would
// write with in this environment, and an environment variable's value
// (PATH, the locale's variables, OHMLET_DECIMAL_POINT).
struct CheckEnvironment {
  poll::LazySeparator decimal_separator = u".";
  std::function<std::optional<std::string>(const std::string& name)> variable;
};

// The check of a whole configuration.
struct MrtgCheck {
  std::u16string text;  // for a terminal, escaped; lines end in LF
  bool sound = false;   // every ohmlet target sound and the configuration read cleanly
};

// Checks every target of the configuration. For a Target whose backtick
// command splits (SplitShellWords) and whose program, after any leading
// NAME=VALUE words (also after an `env` program), is named `ohmlet` or
// `ohmlet.exe`: the program path (missing, not executable, relative, or not
// in PATH), the argument count, then the poll that ohmlet would make with
// those arguments (poll::FetchStatusReply and poll::LookUpField, explained
// by ExplainPoll): a failure and its cause, a value that is the default 0 or
// UNKNOWN with the explanation's notes and suggestions, a value with a
// decimal comma, a value above MaxBytes (MaxBytes1, MaxBytes2 for one
// value), no MaxBytes at all, and no "gauge" among its Options. A command
// that does not split is "not checked", and counts against soundness only
// when its text names ohmlet; any other target is listed as skipped.
MrtgCheck CheckMrtgConfig(const MrtgConfig& config, const CheckEnvironment& environment);

}  // namespace ohmlet::fields

#endif  // OHMLET_FIELDS_MRTG_CHECK_H_
