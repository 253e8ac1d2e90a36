// The MRTG configuration reader over files held in memory: continuation
// lines, comments, letter case, the defaults and Include with its guards.
#include "fields/mrtg_cfg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace ohmlet::fields {
namespace {

// Files by their absolute path under a folder of their own.
class Files {
 public:
  // Taken by value so the loop can move each text out. The key stays const in a map, which is why
  // it goes through Path() into a new key instead of being moved.
  explicit Files(std::map<std::string, std::string> files) {
    for (auto& [name, bytes] : files) files_[Path(name)] = std::move(bytes);
  }

  // Purely lexical, with no disk access: "sub/one.cfg" gives "/cfg/sub/one.cfg" and
  // "sub/../top.cfg" gives "/cfg/top.cfg". An absolute name replaces "/cfg" instead of being
  // appended to it.
  static std::string Path(const std::string& name) {
    return (std::filesystem::path("/cfg") / name).lexically_normal().generic_string();
  }

  MrtgConfig Read(const std::string& name) const {
    // The callback captures this, so the Files object has to live through the call. A temporary
    // does, because it lasts until the end of the full expression. An empty optional is how the
    // reader learns that a file cannot be read.
    return ReadMrtgConfig(
        Path(name), [this](const std::string& path) -> std::optional<std::string> {
          // Normalized the same way as the stored keys. Without this a path with "." or ".." in it
          // would miss a file that is there.
          const auto found =
              files_.find(std::filesystem::path(path).lexically_normal().generic_string());
          if (found == files_.end()) return std::nullopt;
          return found->second;
        });
  }

 private:
  std::map<std::string, std::string> files_;
};

// "name keyword=value ..." for each target, in order, and the problems.
std::string Summary(const MrtgConfig& config) {
  std::string out;
  for (const MrtgTarget& target : config.targets) {
    out += target.name + "@" + std::to_string(target.place.line);
    // The keywords come out in the order of the container, which the expected texts show to be
    // alphabetical and in lower case, not the order of the lines in the file.
    for (const auto& [keyword, value] : target.keywords) out += " " + keyword + "=" + value;
    out += "\n";
  }
  for (const std::string& problem : config.problems) out += "! " + problem + "\n";
  return out;
}

TEST(MrtgCfg, ReadsKeywordLinesAsMrtgDoes) {
  // The summary is compared whole, problems included, so an unexpected complaint fails a case as
  // surely as a wrong value. With "Options[^]: gauge" and "Options[$]: growright", target a's own
  // "noo" becomes "gauge noo growright", while b, with no value of its own, gets "gauge
  // growright". An empty "MaxBytes[_]:" takes the default away again, so the target "last" has no
  // maxbytes.
  struct Case {
    const char* what;
    const char* cfg;
    const char* summary;
  } cases[] = {
      {"continuation lines join with one blank; CR LF reads as LF",
       "Target[a]: `ohmlet h\r\n   X\r\n\tY`\r\nTitle[a]: T\n",
       "a@1 target=`ohmlet h X Y` title=T\n"},
      {"a comment inside a continued line does not end it; a blank line does",
       "Target[a]: one\n# note\n two\n\n three\n",
       "a@1 target=one two\n! /cfg/top.cfg, line 5: no \"Keyword: value\" line: three\n"},
      {"keywords and target names in any letter case; the first spelling is kept",
       "TARGET[Volts]: x\nmaxbytes[VOLTS]: 60\nOptions[volts] : gauge\n",
       "Volts@1 maxbytes=60 options=gauge target=x\n"},
      {"a later line of a target replaces its value",
       "Target[a]: x\nMaxBytes[a]: 1\nmaxBYTES[A]: 2\n", "a@1 maxbytes=2 target=x\n"},
      {"a comment is a '#' at the start only", "Target[a]: x # y\n #z\n", "a@1 target=x # y #z\n"},
      {"defaults hold for the targets after them; a target's own value wins",
       "Target[before]: x\nOptions[_]: gauge\nMaxBytes[_]: 100\nTarget[after]: y\n"
       "MaxBytes[after]: 5\nMaxBytes[_]:\nTarget[last]: z\n",
       "before@1 target=x\nafter@4 maxbytes=5 options=gauge target=y\n"
       "last@7 options=gauge target=z\n"},
      {"prefix and suffix defaults join the value with a blank",
       "Options[^]: gauge\nOptions[$]: growright\nTarget[a]: x\nOptions[a]: noo\nTarget[b]: y\n",
       "a@3 options=gauge noo growright target=x\nb@5 options=gauge growright target=y\n"},
      {"a line that is no keyword line is a problem", "Target[a: x\nno colon\n",
       "! /cfg/top.cfg, line 1: no \"Keyword: value\" line: Target[a: x\n"
       "! /cfg/top.cfg, line 2: no \"Keyword: value\" line: no colon\n"},
  };
  for (const Case& c : cases) {
    const MrtgConfig config =
        Files(std::map<std::string, std::string>{{"top.cfg", c.cfg}}).Read("top.cfg");
    EXPECT_TRUE(config.readable) << c.what;
    EXPECT_EQ(Summary(config), c.summary) << c.what;
  }
}

TEST(MrtgCfg, FollowsIncludeFromTheIncludingFilesFolderAndStopsAtLoops) {
  const Files files({
      {"top.cfg",
       "WorkDir: /top\nOptions[_]: gauge\nInclude: sub/one.cfg\nTarget[t]: x\n"
       "Include: missing.cfg\n"},
      // Relative to sub/, where it stands; the defaults of the file that
      // includes it hold, and its own WorkDir is the last one read.
      {"sub/one.cfg", "Target[one]: y\nWorkDir: /one\nInclude: two.cfg\n"},
      {"sub/two.cfg", "Target[two]: z\nInclude: ../top.cfg\nInclude: /cfg/sub/./one.cfg\n"},
  });
  const MrtgConfig config = files.Read("top.cfg");
  EXPECT_EQ(config.work_dir, "/one");
  // From sub/two.cfg, "../top.cfg" resolves to /cfg/top.cfg and "/cfg/sub/./one.cfg" to
  // /cfg/sub/one.cfg. Both are still being read at that moment, so each is reported under its
  // normalized path and reading goes on.
  EXPECT_EQ(Summary(config),
            "one@1 options=gauge target=y\ntwo@1 options=gauge target=z\nt@4 options=gauge "
            "target=x\n"
            "! /cfg/sub/two.cfg, line 2: Include of /cfg/top.cfg inside itself: not read again\n"
            "! /cfg/sub/two.cfg, line 3: Include of /cfg/sub/one.cfg inside itself: not read "
            "again\n"
            "! /cfg/top.cfg, line 5: Include of /cfg/missing.cfg: the file cannot be read\n");
  // Stops the test here if the count is wrong, since the next line indexes the list.
  ASSERT_EQ(config.targets.size(), 3u);
  EXPECT_EQ(config.targets[0].place.file, "/cfg/sub/one.cfg");

  // A file may be included twice side by side: only one inside itself is a loop.
  const Files twice({{"top.cfg", "Include: a.cfg\nInclude: a.cfg\n"}, {"a.cfg", "Target[a]: x\n"}});
  EXPECT_EQ(Summary(twice.Read("top.cfg")), "a@1 target=x\n");

  // A missing top file shows in this flag, whereas a missing include is a line among the problems.
  EXPECT_FALSE(files.Read("nowhere.cfg").readable);
}

TEST(MrtgCfg, StopsIncludingPastSixteenLevels) {
  // Each file includes the next under a new name: no loop, only depth.
  std::map<std::string, std::string> chain;
  // Makes f0.cfg to f19.cfg. The last one includes f20.cfg, which does not exist, but the depth
  // limit is reached first and so no unreadable file is reported.
  for (int i = 0; i < 20; ++i) {
    std::string file = "Target[t";
    file += std::to_string(i);
    file += "]: x\nInclude: f";
    file += std::to_string(i + 1);
    file += ".cfg\n";
    std::string name = "f";
    name += std::to_string(i);
    name += ".cfg";
    chain[name] = std::move(file);
  }
  const MrtgConfig config = Files(chain).Read("f0.cfg");
  // The top file counts as the first level: f0 to f15 give their targets t0 to t15, and f16 is the
  // first one refused.
  EXPECT_EQ(config.targets.size(), 16u);
  ASSERT_EQ(config.problems.size(), 1u);
  EXPECT_EQ(config.problems[0],
            "/cfg/f15.cfg, line 2: Include of /cfg/f16.cfg more than 16 levels deep: not read");
}

}  // namespace
}  // namespace ohmlet::fields
