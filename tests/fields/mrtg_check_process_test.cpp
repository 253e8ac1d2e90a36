// ohmlet-fields --check-mrtg run as a process on MRTG configurations whose
// targets poll the simulator: a sound one, one with a fault of each kind,
// a decimal comma, and targets it must never run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/sim_server.h"

#ifndef OHMLET_BINARY
#error "OHMLET_BINARY must name ohmlet's path"
#endif

namespace ohmlet {
namespace {

using testing::ChildOptions;
using testing::ChildResult;
using testing::RunChild;
using testing::SimServer;

// A folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  // The folder has to exist before Write() is called, because opening an output stream creates a
  // file but no folders.
  TempFolder() : path_(testing::UniqueTempPath("mrtg")) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  // With a copy there would be two owners of one path, and the first one destroyed would delete
  // the folder under the other.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Writes a file in the folder and gives its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    // Binary mode keeps line ends and raw bytes as given. The stream is a temporary, so the file
    // is flushed and closed at the end of this statement, before a child process can open it. A
    // file already there is replaced, which lets a test reuse one name.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // An empty name gives the folder itself with a slash at its end, which serves as a path that
  // exists but is no readable file.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// OHMLET_PAGES must be a string literal, because it is joined to the file name by literal
// concatenation.
std::string RealisticPage() { return OHMLET_PAGES "/realistic.json"; }

// The checker in the C locale, so that this machine's own settings do not
// decide the separator.
ChildResult Check(const std::string& file, std::vector<std::string> environment = {"LC_ALL=C"}) {
  ChildOptions options;
  // The list is the function's own copy, so a caller can pass the same environment for several
  // runs.
  options.environment = std::move(environment);
  return RunChild({OHMLET_FIELDS, "--check-mrtg", file}, options);
}

// A configuration of three ohmlet targets on the simulator, its defaults
// and two of its targets in an included file, and two targets that are no
// ohmlet's. `program`, `field` and `max_bytes` are those of the targets
// that the broken variant gets wrong.
struct Targets {
  // The defaults describe the sound variant. Each member reaches a single target: program goes to
  // Volts, field to grid and max_bytes to charge. Overriding one therefore breaks one target and
  // leaves the other two as they were.
  std::string program = OHMLET_BINARY;
  std::string field = "Sell_I";
  std::string max_bytes = "100";
};

std::string TopFile(const std::string& host, const std::string& made, const Targets& targets) {
  return "# ohmlet on the simulator\n"
         "WorkDir: /var/www/mrtg\n"
         "Options[_]: gauge,nopercent,growright\n"
         "MaxBytes[_]: 1000\n"
         "Include: parts/power.cfg\n"
         "\n"
         "target[Volts]: `" +
         targets.program + " " + host +
         " Batt_V@BMON\n"
         "   Sys_Batt_V@devstatus 0 volts`\n"
         "Title[volts]: Battery volts\n"
         "Target[router]: 2:public@router\n"
         "Target[touch]: `touch " +
         made + "`\n";
}

// The quotes around the program and around Buy_I are there to be removed: the report shows both
// words without them. The program is the real one here whatever targets.program says. The MaxBytes
// line for charge overrides the default of 1000 from the top file.
std::string PartsFile(const std::string& host, const Targets& targets) {
  return "Target[grid]: `'" + std::string(OHMLET_BINARY) + "' " + host + " \"Buy_I\" " +
         targets.field +
         "`\n"
         "Target[charge]: `" +
         std::string(OHMLET_BINARY) + " " + host +
         " Out_I@CC+ In_I@CC+`\n"
         "MaxBytes[charge]: " +
         targets.max_bytes + "\n";
}

TEST(OhmletFieldsCheckMrtg, FindsOneFaultOfEachKindAndNeverRunsAnotherProgram) {
  SimServer server({"--page", RealisticPage()});
  const TempFolder folder;
  // Has to come before the first write, as the included file goes into this subfolder.
  std::filesystem::create_directories(folder.Path("parts"));
  const std::string made = folder.Path("made-by-touch");
  const std::string host = server.host();
  // Writes both files under fixed names and returns the path of the top one. A second call
  // overwrites the first configuration, so the sound variant must be checked before the broken one
  // is written.
  const auto write = [&](const Targets& targets) {
    folder.Write("parts/power.cfg", PartsFile(host, targets));
    return folder.Write("mrtg.cfg", TopFile(host, made, targets));
  };

  const std::string cfg = write({});
  // Nothing creates this file. Its last part is still "ohmlet", so the target counts as one of
  // ohmlet's and gets a finding instead of being skipped.
  const std::string missing = folder.Path("bin/ohmlet");
  const ChildResult sound = Check(cfg);
  const std::string bin = OHMLET_BINARY;
  const std::string parts = folder.Path("parts/power.cfg");
  // The whole report is compared, order included: the included targets come first, since the
  // Include stands above the others. The values stay within their limits, 18 under the default
  // 1000 and 46.6 under charge's own 100. The continued command of Volts is shown as one line.
  EXPECT_EQ(sound.stdout_bytes,
            "WorkDir /var/www/mrtg\n"
            "\n"
            "Target[grid]  " +
                parts +
                ", line 1\n"
                "  runs " +
                bin + " " + host +
                " Buy_I Sell_I\n"
                "  ohmlet writes 18 and 0\n"
                "  sound\n"
                "\n"
                "Target[charge]  " +
                parts +
                ", line 2\n"
                "  runs " +
                bin + " " + host +
                " Out_I@CC+ In_I@CC+\n"
                "  ohmlet writes 46.6 and 19\n"
                "  sound\n"
                "\n"
                "Target[Volts]  " +
                cfg +
                ", line 7\n"
                "  runs " +
                bin + " " + host +
                " Batt_V@BMON Sys_Batt_V@devstatus 0 volts\n"
                "  ohmlet writes 53.68 and 53.7\n"
                "  sound\n"
                "\n"
                "Target[router]  " +
                cfg +
                ", line 10\n"
                "  skipped: no backtick command, MRTG reads this target itself\n"
                "\n"
                "Target[touch]  " +
                cfg +
                ", line 11\n"
                "  skipped: it runs touch, not ohmlet; not run\n"
                "\n"
                "3 targets run ohmlet: 3 sound, 0 with 0 findings; 2 skipped, 0 not checked\n");
  EXPECT_EQ(sound.stderr_bytes, "");
  // Two skipped targets do not spoil the status: it is 0 as long as no target has a finding.
  EXPECT_EQ(sound.exit_code, 0);

  // One field misspelt, the program path wrong, a MaxBytes too small: one
  // finding each, in words, and the rest as before.
  const std::string broken = write({.program = missing, .field = "Sel_I", .max_bytes = "40"});
  // With the limit at 40, value 1 of charge (46.6) is too high and value 2 (19) is not, so there
  // is one finding. The misspelt field still yields a 0, which a graph could not tell from a real
  // zero. Volts shows its two values although the program it names does not exist, so they cannot
  // come from running that path.
  const ChildResult result = Check(broken);
  EXPECT_EQ(
      result.stdout_bytes,
      "WorkDir /var/www/mrtg\n"
      "\n"
      "Target[grid]  " +
          parts +
          ", line 1\n"
          "  runs " +
          bin + " " + host +
          " Buy_I Sel_I\n"
          "  ohmlet writes 18 and 0\n"
          "  finding: field 2 \"Sel_I\" gives the default 0: no port has a field \"Sel_I\"; "
          "did you mean \"Sell_I\"? A near spelling\n"
          "\n"
          "Target[charge]  " +
          parts +
          ", line 2\n"
          "  runs " +
          bin + " " + host +
          " Out_I@CC+ In_I@CC+\n"
          "  ohmlet writes 46.6 and 19\n"
          "  finding: value 1, 46.6, is above MaxBytes[charge] 40: MRTG drops a reading above "
          "MaxBytes as if the poll had failed\n"
          "\n"
          "Target[Volts]  " +
          broken +
          ", line 7\n"
          "  runs " +
          missing + " " + host +
          " Batt_V@BMON Sys_Batt_V@devstatus 0 volts\n"
          "  finding: the program " +
          missing +
          " does not exist: MRTG's shell says "
          "\"not found\" on standard error only, and MRTG logs a failed reading\n"
          "  ohmlet writes 53.68 and 53.7\n"
          "\n"
          "Target[router]  " +
          broken +
          ", line 10\n"
          "  skipped: no backtick command, MRTG reads this target itself\n"
          "\n"
          "Target[touch]  " +
          broken +
          ", line 11\n"
          "  skipped: it runs touch, not ohmlet; not run\n"
          "\n"
          "3 targets run ohmlet: 0 sound, 3 with 3 findings; 2 skipped, 0 not checked\n");
  EXPECT_EQ(result.exit_code, 1);
  // Looked at after both runs, so it covers the sound and the broken configuration.
  EXPECT_FALSE(std::filesystem::exists(made)) << "the touch target was run";
}

// One target at a time, a fault each: the words that say it and the exit
// status; nothing raw from the file or the page reaches the terminal.
TEST(OhmletFieldsCheckMrtg, SaysWhatMrtgWouldMakeOfEachTarget) {
  SimServer server({"--page", RealisticPage()});
  SimServer gone;
  // The address is taken while the server still runs. Once it has stopped, a connection to that
  // address is refused, which gives a failed poll without waiting for a time-out.
  const std::string refused = gone.host();
  gone.Stop();
  const TempFolder folder;
  const std::string bin = OHMLET_BINARY;
  const std::string host = server.host();
  // The file is named ohmlet so that the target is accepted as ohmlet's, and a file written
  // through a stream gets no execute permission. The check therefore finds the program but cannot
  // call it executable.
  const std::string not_executable = folder.Write("ohmlet", "#!/bin/sh\n");
  // The status does not follow from "not checked" alone: a pipe behind ohmlet gives 1, while the
  // same construct in an snmpget command gives 0. A program that is merely not ohmlet is skipped
  // with 0 too. In the MaxBytes2 case the second value, 93, is under MaxBytes 100 and over
  // MaxBytes2 90, so only the limit for the second value can produce the finding.
  struct Case {
    std::string target;  // the keyword lines after "Target[t]: "
    int exit_code;
    std::vector<std::string> says;
  } cases[] = {
      {"`" + bin + " " + refused + " SOC`\nMaxBytes[t]: 100\nOptions[t]: gauge\n",
       1,
       {"finding: the poll fails: the connection was refused"}},
      {"`" + bin + " " + host + " Buy_I Sell_I`\nMaxBytes[t]: 100\nOptions[t]: growright\n",
       1,
       {"finding: no \"gauge\" in Options[t]: MRTG takes the readings for counters"}},
      {"`" + bin + " " + host + " Buy_I`\nOptions[t]: gauge\n",
       1,
       {"finding: no MaxBytes[t]: MRTG stops with \"MaxBytes[t]\" not specified"}},
      {"`" + bin + " " + host +
           " Buy_I SOC`\nMaxBytes[t]: 100\nMaxBytes2[t]: 90\n"
           "Options[t]: gauge\n",
       1,
       {"finding: value 2, 93, is above MaxBytes2[t] 90"}},
      {"`" + bin + " " + host + " SOC@BMON Nope@BMON`\nMaxBytes[t]: 100\nOptions[t]: gauge\n",
       1,
       {"ohmlet writes 93 and UNKNOWN",
        "finding: field 2 \"Nope@BMON\" gives UNKNOWN: ports[3] (Port 3, Dev \"BMON\") has no "
        "field \"Nope\""}},
      {"`" + bin + " " + host + "`\nMaxBytes[t]: 100\nOptions[t]: gauge\n",
       1,
       {"finding: ohmlet is given 1 argument: with fewer than two (HOST FIELD1) it writes its "
        "usage text"}},
      {"`" + not_executable + " " + host + " SOC`\nMaxBytes[t]: 100\nOptions[t]: gauge\n",
       1,
       {"finding: the program " + not_executable + " is not executable"}},
      {"`bin/ohmlet " + host + " SOC`\nMaxBytes[t]: 100\nOptions[t]: gauge\n",
       1,
       {"finding: the program path bin/ohmlet is relative"}},
      {"`ohmlet-that-is-nowhere.exe " + host + " SOC`\n",
       0,
       {"skipped: it runs ohmlet-that-is-nowhere.exe, not ohmlet; not run"}},
      {"`" + bin + " " + host + " SOC | cat`\n",
       1,
       {"not checked: a pipe '|', which this check does not read; the command was not run",
        "0 targets run ohmlet"}},
      {"`snmpget router ifInOctets.1 | tail -1`\n", 0, {"not checked: a pipe '|'"}},
      {"`" + bin + " " + host +
           " SOC\n  '\x1b[31mBuy_I\xe2\x80\xae'`\nMaxBytes[t]: 100\n"
           "Options[t]: gauge\n",
       1,
       {"field 2 \"\\x1b[31mBuy_I\\u202e\" gives the default 0"}},
  };
  for (const Case& c : cases) {
    const std::string cfg = folder.Write("t.cfg", "Target[t]: " + c.target);
    const ChildResult result = Check(cfg);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.stdout_bytes;
    // These are fragments to be found somewhere in the report. A further finding beside the
    // expected one would not fail the case.
    for (const std::string& says : c.says) {
      EXPECT_NE(result.stdout_bytes.find(says), std::string::npos)
          << "missing \"" << says << "\" in:\n"
          << result.stdout_bytes;
    }
    // Holds for each case, but matters in the last one, whose field name carries a raw escape byte
    // and a bidirectional override. The fragment expected there has both spelled out as visible
    // text.
    EXPECT_EQ(result.stdout_bytes.find('\x1b'), std::string::npos) << result.stdout_bytes;
  }
}

TEST(OhmletFieldsCheckMrtg, FindsTheDecimalCommaOfTheLocale) {
  SimServer server({"--page", RealisticPage()});
  const TempFolder folder;
  const std::string locales = folder.Path("locales");
  std::filesystem::create_directories(locales);
  // The locale is compiled into the test's own folder, so the result does not depend on which
  // locales the machine has installed. If that fails the test is skipped, since without de_DE the
  // children would print a point and the cases would mean nothing.
  const ChildResult compiled =
      RunChild({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"});
  if (compiled.exit_code != 0) {
    GTEST_SKIP() << "localedef cannot make de_DE: " << compiled.stderr_bytes;
  }
  // glibc keeps the list it makes of LOCPATH's folders for good; in the
  // sanitizer build that one allocation is a leak report, suppressed alone.
  const std::string suppressions = folder.Write("lsan.supp", "leak:argz_add_sep\n");
  // LOCPATH sends glibc to the folder just filled, and LC_ALL selects the locale in it. The last
  // entry matters only to a build with the leak checker.
  const std::vector<std::string> german = {
      "LOCPATH=" + locales, "LC_ALL=de_DE.UTF-8",
      "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions};
  // Starts with a line break because it is appended right after the closing backtick of the
  // command. Both values, 53.7 and 8.5, are below 100 and gauge is set, so the decimal comma is
  // the one thing left to find.
  const std::string keywords = "\nMaxBytes[t]: 100\nOptions[t]: gauge\n";
  // Ends with the closing backtick. The opening one is in each case's command, in front of any
  // variable assignment.
  const std::string run = std::string(OHMLET_BINARY) + " " + server.host() + " Batt_V Out_kWh`";
  struct Case {
    std::string command;
    int exit_code;
    const char* writes;
  } cases[] = {
      {"`" + run, 1, "ohmlet writes 53,7 and 8,5"},
      // LANG does not win over the environment's LC_ALL; LC_ALL and the
      // variable that asks for a point do.
      {"`LANG=C " + run, 1, "ohmlet writes 53,7 and 8,5"},
      {"`env LC_ALL=C " + run, 0, "ohmlet writes 53.7 and 8.5"},
      {"`OHMLET_DECIMAL_POINT=1 " + run, 0, "ohmlet writes 53.7 and 8.5"},
  };
  for (const Case& c : cases) {
    const std::string cfg = folder.Write("t.cfg", "Target[t]: " + c.command + keywords);
    // The environment is the same German one for each case, so what differs comes from the
    // assignments in front of the command. The check has to apply these as a shell would: with
    // LC_ALL=de_DE.UTF-8 inherited, LANG=C changes nothing, but LC_ALL=C given through env does.
    const ChildResult result = Check(cfg, german);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.stdout_bytes;
    EXPECT_NE(result.stdout_bytes.find(c.writes), std::string::npos) << result.stdout_bytes;
    const bool comma_found =
        result.stdout_bytes.find(
            "finding: ohmlet writes a decimal comma (the locale's "
            "separator) and MRTG reads only a point: put LANG=C in front "
            "of the command or set OHMLET_DECIMAL_POINT=1") != std::string::npos;
    // Tests both directions: the finding must be there when the status is 1 and absent when it is
    // 0.
    EXPECT_EQ(comma_found, c.exit_code == 1) << result.stdout_bytes;
  }
}

TEST(OhmletFieldsCheckMrtg, EndsWithStatusTwoForAWrongCommandLineOrAnUnreadableFile) {
  const TempFolder folder;
  // A valid configuration with nothing to poll, so in the case with an extra HOST the status 2
  // comes from the command line and not from the file.
  const std::string cfg = folder.Write("t.cfg", "Target[t]: 2:public@router\n");
  struct Case {
    // The complete command line, run without Check(), because that helper passes exactly one file
    // and could not express a missing or an extra operand.
    std::vector<std::string> argv;
    const char* says;
  } cases[] = {
      {{OHMLET_FIELDS, "--check-mrtg"}, "ohmlet-fields: "},
      {{OHMLET_FIELDS, "--check-mrtg", cfg, "127.0.0.1"},
       "ohmlet-fields: --check-mrtg takes no HOST (ohmlet-fields --help lists the options)\n"},
      {{OHMLET_FIELDS, "--check-mrtg", folder.Path("none.cfg")}, ": cannot read the file\n"},
      {{OHMLET_FIELDS, "--check-mrtg", folder.Path("")}, ": cannot read the file\n"},
  };
  for (const Case& c : cases) {
    const ChildResult result = RunChild(c.argv);
    // Status 2 keeps a check that could not start apart from status 1, which the other tests get
    // for findings.
    EXPECT_EQ(result.exit_code, 2) << result.stderr_bytes;
    // A script reading the report sees nothing at all in these cases; the reason goes to standard
    // error.
    EXPECT_EQ(result.stdout_bytes, "");
    EXPECT_NE(result.stderr_bytes.find(c.says), std::string::npos) << result.stderr_bytes;
  }
  // The help names the option.
  EXPECT_NE(RunChild({OHMLET_FIELDS, "--help"}).stdout_bytes.find("--check-mrtg FILE"),
            std::string::npos);
}

}  // namespace
}  // namespace ohmlet
