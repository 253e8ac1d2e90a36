// An MRTG configuration for one controller, written from its status page:
// a graph for each two readings of one unit (or for one reading alone), each
// polled by ohmlet with the arguments that read exactly those fields.
#ifndef OHMLET_FIELDS_MRTG_CONFIG_H_
#define OHMLET_FIELDS_MRTG_CONFIG_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace ohmlet::fields {

// Where MRTG keeps its logs, pages and graphs when the user names no folder.
inline constexpr std::u16string_view kDefaultMrtgWorkDir = u"/var/www/mrtg/ohmlet";

// What the configuration is written for. Texts as the user gave them.
struct MrtgSettings {
  std::u16string host;         // the controller, as ohmlet takes it
  std::u16string work_dir;     // MRTG's WorkDir
  std::u16string ohmlet_path;  // the program each target runs
};

// What a field's name says of its unit, and what MRTG's legends call it.
struct MrtgUnit {
  std::u16string key;           // fields of one key share a graph
  std::u16string y_legend;      // "Volts"; for a plain word, the field's name
  std::u16string short_legend;  // "V"
  bool summable = false;        // a sum over ports means something (amps, kWh)
  bool bounded = false;         // no reading can exceed `max_bytes` (percent)
  std::int64_t max_bytes = 0;   // above any real reading of the unit
};

// The unit of a field by its name: "_V" (and "VAC") volts, "_I" amps,
// "_kWh" kilowatt hours, "SOC" percent, "_C" degrees Celsius; any other name
// is a plain word: its own key and legend.
MrtgUnit MrtgUnitOf(std::u16string_view field_name);

// The MaxBytes of a graph whose largest reading on the page is
// `largest_reading`: the unit's bound, for an unbounded unit raised to the
// least power of ten of at least ten times the reading, for a bounded one to
// the least power of ten of at least the reading. MRTG drops any value above
// it, so it must stay above every real reading.
std::int64_t MrtgMaxBytes(const MrtgUnit& unit, double largest_reading);

// Whether a field-name argument can stand on a shell command line as it is:
// ASCII letters, digits and "_.+@%,:=-", not empty, not starting with "-".
bool IsPlainShellWord(std::u16string_view word);

// A valid MRTG target name for `wanted`, not among `taken`, which it joins:
// ASCII letters lower-cased, digits, "-" and "_" kept, every other character
// "_"; "-2", "-3", ... appended until it is new.
std::u16string UniqueTargetName(std::u16string_view wanted, std::set<std::u16string>& taken);

// Why the settings cannot go into a configuration (a host or a path that
// would break the Target line or a config line); nothing when they can.
std::optional<std::u16string> MrtgSettingsFault(const MrtgSettings& settings);

// The whole configuration, lines ended by LF, for the status page's text.
// Nothing when the page has no "devstatus" object with a "ports" list or
// that list is empty. Fields without a number, the ports' own "Port" and
// clock fields ("..._Time") are not graphed; a field whose name is no plain
// shell word, or whose reading is below zero (MRTG's log holds none), is left
// out with a comment saying so. REQUIRES: MrtgSettingsFault(settings) is
// nothing.
std::optional<std::u16string> MrtgConfigText(std::u16string_view status_text,
                                             const MrtgSettings& settings);

// What `ohmlet-fields --mrtg HOST` was given.
struct MrtgRequest {
  std::u16string host;
  std::u16string work_dir;                    // kDefaultMrtgWorkDir unless given
  std::optional<std::u16string> ohmlet_path;  // --ohmlet, when given
};

// Finds ohmlet (the path given, else the program beside this one), fetches
// the host's page and writes its configuration to standard output; exit
// status 0. A fetch that fails, a page without ports or no runnable ohmlet
// is said on standard error, exit status 1; a host or path that cannot go
// into a configuration, exit status 2.
int WriteMrtgConfig(const MrtgRequest& request);

}  // namespace ohmlet::fields

#endif  // OHMLET_FIELDS_MRTG_CONFIG_H_
