// Reading an MRTG configuration as MRTG reads it, as far as a check of its
// targets needs: keyword lines, comments, continuation lines, Include,
// WorkDir and the per-keyword defaults of the "_", "^" and "$" targets.
#ifndef OHMLET_FIELDS_MRTG_CFG_H_
#define OHMLET_FIELDS_MRTG_CFG_H_

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ohmlet::fields {

// Where a line of a configuration stands: its file as the reader reached it
// and its number there, counted from 1.
struct CfgPlace {
  std::string file;
  std::size_t line = 0;
};

// One target of a configuration, its keywords with the defaults applied.
struct MrtgTarget {
  std::string name;  // as its first line spells it
  CfgPlace place;    // its first line
  // Each keyword set for it, in lower case, with its value: the target's
  // own, else the "_" default in force at the target's first line; the "^"
  // default before it and the "$" default after it, joined by a blank.
  std::map<std::string, std::string> keywords;

  // The value of a keyword (given in lower case); nothing when unset.
  std::optional<std::string_view> Get(std::string_view keyword) const;
};

// What reading a configuration came to.
struct MrtgConfig {
  bool readable = false;            // whether the top file itself could be read
  std::string work_dir;             // the last WorkDir; empty when there is none
  std::vector<MrtgTarget> targets;  // in the order of their first lines
  // Lines MRTG would stop at or that the reader left out, each with its place:
  // an unreadable Include, an Include inside itself, a line that is no
  // keyword line.
  std::vector<std::string> problems;
};

// Gives a file's bytes, or nothing when it cannot be read.
using CfgFileReader = std::function<std::optional<std::string>(const std::string& path)>;

// Reads the configuration at `path`:
// - A line whose first character is '#' is a comment.
// - A line that starts with a blank or a tab and holds more than blanks
//   continues the keyword line before it: its leading blanks become one.
// - Every other non-blank line is "Keyword: value" or "Keyword[target]:
//   value"; keywords and target names are matched without regard to ASCII
//   letter case, as MRTG folds both; a line ending in CR LF is read as LF.
// - "Include: FILE" reads FILE there, a relative one from the folder of the
//   file that includes it; a file that is already being read (an Include
//   inside itself) or past 16 levels deep is left out as a problem.
// - The targets "_", "^" and "$" set a keyword's default, prefix and suffix
//   for the targets whose first line comes after.
MrtgConfig ReadMrtgConfig(const std::string& path, const CfgFileReader& read_file);

// Reads a file from the file system; nothing when it cannot be opened.
std::optional<std::string> ReadFileBytes(const std::string& path);

}  // namespace ohmlet::fields

#endif  // OHMLET_FIELDS_MRTG_CFG_H_
