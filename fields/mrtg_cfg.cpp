// The MRTG configuration reader: physical lines into keyword lines, Include
// followed in place, the defaults applied when a target first appears.
#include "fields/mrtg_cfg.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text/ascii.h"

namespace ohmlet::fields {
namespace {

constexpr std::size_t kMaxIncludeDepth = 16;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string PlaceText(const CfgPlace& place) {
  return place.file + ", line " + std::to_string(place.line);
}

// One keyword line, continuation lines joined.
struct KeywordLine {
  CfgPlace place;
  std::string text;
};

// The keyword lines of one file's text. A continuation line continues the
// line before it; one with nothing before it stands as a line of its own,
// which then reads as no keyword line.
std::vector<KeywordLine> KeywordLines(const std::string& file, std::string_view bytes) {
  std::vector<KeywordLine> lines;
  bool continuable = false;
  std::size_t number = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A comment neither is a line nor ends one: what continues after it
    // continues the keyword line above it.
    if (!line.empty() && line.front() == '#') continue;
    const std::string_view content = TrimBlanks(line);
    if (content.empty()) {
      continuable = false;
      continue;
    }
    if (IsBlank(line.front()) && continuable) {
      lines.back().text += ' ';
      lines.back().text += content;
      continue;
    }
    lines.push_back({{file, number}, std::string(content)});
    continuable = true;
  }
  return lines;
}

// "Keyword[target]: value" taken apart; the target is empty for a global
// keyword.
struct KeywordParts {
  std::string keyword;  // lower case
  std::optional<std::string> target;
  std::string value;
};

bool IsKeywordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<KeywordParts> SplitKeywordLine(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && IsKeywordChar(line[at])) ++at;
  if (at == 0) return std::nullopt;
  KeywordParts parts{text::AsciiLowerCase(line.substr(0, at)), std::nullopt, {}};
  if (at < line.size() && line[at] == '[') {
    const std::size_t close = line.find(']', at);
    if (close == std::string_view::npos) return std::nullopt;
    parts.target = std::string(line.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at == line.size() || line[at] != ':') return std::nullopt;
  parts.value = std::string(TrimBlanks(line.substr(at + 1)));
  return parts;
}

// The defaults in force: keyword to value, for each of "_", "^" and "$".
struct Defaults {
  std::map<std::string, std::string> value;
  std::map<std::string, std::string> prefix;
  std::map<std::string, std::string> suffix;
};

// A target as its lines set it, with the defaults of its first line.
struct TargetInProgress {
  MrtgTarget target;
  std::map<std::string, std::string> own;
  Defaults defaults;
};

// The one name of a file however it is reached: absolute, its links
// resolved as far as it exists.
std::string FileKey(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const std::filesystem::path key = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : key).string();
}

class Reader {
 public:
  explicit Reader(const CfgFileReader& read_file) : read_file_(read_file) {}

  // Reads one file in place; false when it cannot be read.
  bool ReadFile(const std::string& path) {
    const std::optional<std::string> bytes = read_file_(path);
    if (!bytes) return false;
    reading_.push_back(FileKey(path));
    for (const KeywordLine& line : KeywordLines(path, *bytes)) Take(path, line);
    reading_.pop_back();
    return true;
  }

  MrtgConfig Finish() {
    for (TargetInProgress& in_progress : targets_) {
      std::map<std::string, std::string> values = in_progress.defaults.value;
      for (const auto& [keyword, value] : in_progress.own) values[keyword] = value;
      for (const auto& [keyword, prefix] : in_progress.defaults.prefix) {
        std::string& value = values[keyword];
        if (!value.empty()) value.insert(0, 1, ' ');
        value.insert(0, prefix);
      }
      for (const auto& [keyword, suffix] : in_progress.defaults.suffix) {
        std::string& value = values[keyword];
        if (!value.empty()) value += ' ';
        value += suffix;
      }
      in_progress.target.keywords = std::move(values);
      config_.targets.push_back(std::move(in_progress.target));
    }
    return std::move(config_);
  }

 private:
  void Take(const std::string& path, const KeywordLine& line) {
    const std::optional<KeywordParts> parts = SplitKeywordLine(line.text);
    if (!parts) {
      config_.problems.push_back(PlaceText(line.place) +
                                 ": no \"Keyword: value\" line: " + line.text);
      return;
    }
    if (!parts->target) {
      if (parts->keyword == "include") Include(path, line.place, parts->value);
      if (parts->keyword == "workdir") config_.work_dir = parts->value;
      return;
    }
    const std::string& name = *parts->target;
    if (name == "_" || name == "^" || name == "$") {
      auto& defaults = name == "_"   ? defaults_.value
                       : name == "^" ? defaults_.prefix
                                     : defaults_.suffix;
      if (parts->value.empty()) {
        defaults.erase(parts->keyword);
      } else {
        defaults[parts->keyword] = parts->value;
      }
      return;
    }
    TargetInProgress& target = TargetNamed(name, line.place);
    target.own[parts->keyword] = parts->value;
  }

  TargetInProgress& TargetNamed(const std::string& name, const CfgPlace& place) {
    const std::string key = text::AsciiLowerCase(name);
    const auto found = std::find_if(targets_.begin(), targets_.end(), [&](const auto& target) {
      return text::AsciiLowerCase(target.target.name) == key;
    });
    if (found != targets_.end()) return *found;
    targets_.push_back({{name, place, {}}, {}, defaults_});
    return targets_.back();
  }

  void Include(const std::string& path, const CfgPlace& place, const std::string& value) {
    std::filesystem::path included(value);
    if (included.is_relative()) included = std::filesystem::path(path).parent_path() / included;
    const std::string normal = included.lexically_normal().generic_string();
    if (std::find(reading_.begin(), reading_.end(), FileKey(normal)) != reading_.end()) {
      config_.problems.push_back(PlaceText(place) + ": Include of " + normal +
                                 " inside itself: not read again");
      return;
    }
    if (reading_.size() >= kMaxIncludeDepth) {
      config_.problems.push_back(PlaceText(place) + ": Include of " + normal + " more than " +
                                 std::to_string(kMaxIncludeDepth) + " levels deep: not read");
      return;
    }
    if (!ReadFile(normal)) {
      config_.problems.push_back(PlaceText(place) + ": Include of " + normal +
                                 ": the file cannot be read");
    }
  }

  const CfgFileReader& read_file_;
  std::vector<std::string> reading_;  // the files being read, outermost first
  Defaults defaults_;
  std::vector<TargetInProgress> targets_;
  MrtgConfig config_;
};

}  // namespace

std::optional<std::string_view> MrtgTarget::Get(std::string_view keyword) const {
  const auto found = keywords.find(std::string(keyword));
  if (found == keywords.end()) return std::nullopt;
  return found->second;
}

MrtgConfig ReadMrtgConfig(const std::string& path, const CfgFileReader& read_file) {
  Reader reader(read_file);
  const bool readable = reader.ReadFile(path);
  MrtgConfig config = reader.Finish();
  config.readable = readable;
  return config;
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace ohmlet::fields
