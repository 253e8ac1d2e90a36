// The MRTG configuration in-process: which fields share a graph and by
// which arguments ohmlet reads them, the units and legends, MaxBytes, the
// target names, and what is left out or refused.
#include "fields/mrtg_config.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "text/utf.h"

namespace ohmlet::fields {
namespace {

// Runs small status pages through MrtgConfigText and compares chosen lines of the returned text,
// then tests the helpers for units, ceilings, target names, shell words and settings directly with
// tables. Most page tests share these settings. Targets() searches for this host and program path
// as literals, so a change here must be made there too. Neither value needs quoting, which keeps
// the expected Target lines simple.
const MrtgSettings kSettings{u"10.0.0.5", u"/srv/mrtg", u"/opt/ohmlet/bin/ohmlet"};

std::string Narrow(std::u16string_view text) { return text::EncodeUtf8(text); }

// The configuration's lines that start with `prefix`, the prefix cut off.
std::vector<std::string> LinesStarting(const std::string& config, std::string_view prefix) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < config.size()) {
    std::size_t end = config.find('\n', start);
    // A last line without a newline runs to the end of the text; start then becomes size + 1 and
    // the loop stops.
    if (end == std::string::npos) end = config.size();
    const std::string line = config.substr(start, end - start);
    if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
    start = end + 1;
  }
  return lines;
}

// Each target as "name: ARG1 ARG2", read off its Target line.
std::vector<std::string> Targets(const std::string& page) {
  const std::optional<std::u16string> config = MrtgConfigText(text::DecodeUtf8(page), kSettings);
  // The marker keeps a refused page apart from one that gives a configuration without targets,
  // which yields an empty list.
  if (!config) return {"(no configuration)"};
  std::vector<std::string> targets;
  const std::string command = "`/opt/ohmlet/bin/ohmlet 10.0.0.5 ";
  for (const std::string& line : LinesStarting(Narrow(*config), "Target[")) {
    const std::size_t close = line.find("]: ");
    const std::size_t args = line.find(command);
    const std::size_t tail = line.find(" unknown 10.0.0.5`");
    // A line lacking any of the three marks is kept whole, so the failed comparison shows it;
    // cutting with npos would give nonsense offsets.
    if (close == std::string::npos || args == std::string::npos || tail == std::string::npos) {
      targets.push_back("(malformed) " + line);
      continue;
    }
    targets.push_back(line.substr(0, close) + ": " +
                      line.substr(args + command.size(), tail - args - command.size()));
  }
  return targets;
}

// The lists are compared in order, so the order of the graphs is tested along with their names and
// arguments. A graph of one reading passes the same argument twice, because an MRTG target takes
// two values.
TEST(MrtgConfig, PairsTwoReadingsOfOneUnitPerPlaceAndReadsEachByItsOwnArgument) {
  struct Case {
    const char* what;
    std::string page;
    std::vector<std::string> targets;
  };
  // The bare name reaches the first port that has the field, whatever its number: Batt_V of port 2
  // is plain "Batt_V" when port 2 comes first, and "Batt_V@2" when port 1 has one before it. An
  // entry without a Port is reached by its kind, "Batt_V@FM", and named by its position, "ports3".
  // Two CC ports sum as "Out_I@CC+". A number written as text, such as Sell_I "0", still counts as
  // a reading.
  const Case cases[] = {
      {"a port's amps pair in page order, an odd one out graphs alone",
       R"({"devstatus":{"ports":[{"Port":1,"Dev":"INV","Buy_I":18,"Sell_I":0,"Inv_I":5}]}})",
       {"port1-buy_i-sell_i: Buy_I Sell_I", "port1-inv_i: Inv_I Inv_I"}},
      {"units do not mix; text fields, Port and clocks are no readings",
       R"({"devstatus":{"Sys_Time":1797947853,"Gateway_Type":"x","ports":[
           {"Port":1,"Dev":"INV","VAC_in":242,"Buy_I":18,"AC_mode":"AC USE","VAC_out":240,
            "Sell_I":"0"}]}})",
       {"port1-vac_in-vac_out: VAC_in VAC_out", "port1-buy_i-sell_i: Buy_I Sell_I"}},
      {"a later port's field is read by its port number, then by its kind",
       R"({"devstatus":{"ports":[{"Port":1,"Dev":"INV","Batt_V":53.7},
           {"Port":2,"Dev":"CC","Batt_V":53.6},{"Dev":"FM","Batt_V":53.5}]}})",
       {"port1-batt_v: Batt_V Batt_V", "port2-batt_v: Batt_V@2 Batt_V@2",
        "ports3-batt_v: Batt_V@FM Batt_V@FM"}},
      {"ports of one kind sum their amps and kWh, keep their own volts",
       R"({"devstatus":{"ports":[{"Port":2,"Dev":"CC","Out_I":37.1,"In_I":12,"Batt_V":53.6,
           "Out_kWh":4},{"Port":4,"Dev":"CC","Out_I":12.5,"In_I":5,"Batt_V":53.5,
           "Out_kWh":2}]}})",
       {"cc-sum-out_i-in_i: Out_I@CC+ In_I@CC+", "cc-sum-out_kwh: Out_kWh@CC+ Out_kWh@CC+",
        "port2-batt_v: Batt_V Batt_V", "port4-batt_v: Batt_V@4 Batt_V@4"}},
      {"the gateway's and the battery monitor's volts share the battery's graph",
       R"({"devstatus":{"Sys_Batt_V":53.7,"Temp_C":25,"ports":[
           {"Port":1,"Dev":"INV","Batt_V":53.7},{"Port":3,"Dev":"BMON","Batt_V":53.68,
            "SOC":93}]}})",
       {"battery-sys_batt_v-batt_v: Sys_Batt_V@devstatus Batt_V@3",
        "gateway-temp_c: Temp_C@devstatus Temp_C@devstatus", "port1-batt_v: Batt_V Batt_V",
        "port3-soc: SOC SOC"}},
      {"the gateway's volts alone without a battery monitor",
       R"({"devstatus":{"Sys_Batt_V":53.7,"ports":[{"Port":1,"Dev":"INV"}]}})",
       {"gateway-sys_batt_v: Sys_Batt_V@devstatus Sys_Batt_V@devstatus"}},
      {"target names stay unique when names differ only in what a name cannot hold",
       R"({"devstatus":{"ports":[{"Port":1,"a.b":1,"a_b":2,"A_B":3}]}})",
       {"port1-a_b: a.b a.b", "port1-a_b-2: a_b a_b", "port1-a_b-3: A_B A_B"}},
      {"a field that no argument reaches is left out",
       R"({"devstatus":{"ports":[{"Port":1,"Buy_I":"x"},{"Buy_I":4}]}})",
       {}},
      {"a page without ports gives no configuration",
       R"({"devstatus":{"Sys_Batt_V":53.7,"ports":[]}})",
       {"(no configuration)"}},
      {"a page off the path gives no configuration",
       R"({"status":"busy"})",
       {"(no configuration)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Targets(c.page), c.targets) << c.what;
  }
}

// An unfit field costs only itself: seven of the eight readings become comments, and Sell_I, which
// loses its possible partners, still gets a graph of its own.
TEST(MrtgConfig, LeavesOutWithACommentWhatCannotStandOnTheCommandLineOrInTheLog) {
  // The reader keeps a key's escapes as written: "a\nb" is a backslash and
  // an n, which the comment shows escaped, as it does a letter outside ASCII.
  const std::optional<std::u16string> config = MrtgConfigText(
      uR"({"devstatus":{"ports":[{"Port":1,"Dev":"INV","a$b":2,"x`y":3,"-x":4,"a;b":5,
          "Tämp":5,"a\nb":6,"Shunt_B_I":-20.3,"Sell_I":8}]}})",
      kSettings);
  ASSERT_TRUE(config);
  const std::string unsafe =
      " of port 1 (INV): its name cannot stand on a shell command line as it is.";
  // Six names fail the shell rule whatever their values. Shunt_B_I has a plain name and is left
  // out for its value, -20.3, so the two reasons are tested apart.
  EXPECT_EQ(LinesStarting(Narrow(*config), "# Left out: "),
            (std::vector<std::string>{
                "\"a$b\"" + unsafe,
                "\"x`y\"" + unsafe,
                "\"-x\"" + unsafe,
                "\"a;b\"" + unsafe,
                "\"T\\u00E4mp\"" + unsafe,
                "\"a\\u005Cnb\"" + unsafe,
                "\"Shunt_B_I\" of port 1 (INV): it reads below zero, which MRTG's log cannot hold.",
            }));
  EXPECT_EQ(
      LinesStarting(Narrow(*config), "Target["),
      (std::vector<std::string>{
          "port1-sell_i]: `/opt/ohmlet/bin/ohmlet 10.0.0.5 Sell_I Sell_I unknown 10.0.0.5`"}));
}

// The brackets in the host and the space in the program path make both need single quotes in the
// Target line, while the title and the page heading show the host without them.
TEST(MrtgConfig, WritesEveryKeywordMrtgNeedsForAGraph) {
  const std::optional<std::u16string> config = MrtgConfigText(
      uR"({"devstatus":{"ports":[{"Port":1,"Dev":"INV","Buy_I":18,"Sell_I":0,"SOC":93}]}})",
      {u"[::1]:8080", u"/srv/mrtg", u"/opt/my programs/ohmlet"});
  ASSERT_TRUE(config);
  const std::string text = Narrow(*config);
  EXPECT_NE(text.find("\nWorkDir: /srv/mrtg\n"), std::string::npos);
  EXPECT_NE(text.find("MRTG drops any value above it"), std::string::npos);
  // The block is sought as one string, so a keyword that is missing, reordered or separated from
  // its neighbours fails the test. The leading newline pins the block to the start of a line.
  EXPECT_NE(text.find("\n# port 1 (INV): Buy_I and Sell_I, Amps\n"
                      "Target[port1-buy_i-sell_i]: `'/opt/my programs/ohmlet' '[::1]:8080' Buy_I "
                      "Sell_I unknown '[::1]:8080'`\n"
                      "Options[port1-buy_i-sell_i]: gauge,nopercent,growright\n"
                      "MaxBytes[port1-buy_i-sell_i]: 1000\n"
                      "Title[port1-buy_i-sell_i]: [::1]:8080 port 1 (INV): Buy_I and Sell_I\n"
                      "PageTop[port1-buy_i-sell_i]: <h1>[::1]:8080 port 1 (INV): Buy_I and "
                      "Sell_I</h1>\n"
                      "YLegend[port1-buy_i-sell_i]: Amps\n"
                      "ShortLegend[port1-buy_i-sell_i]: A\n"
                      "Legend1[port1-buy_i-sell_i]: Buy_I of port 1 (INV)\n"
                      "Legend2[port1-buy_i-sell_i]: Sell_I of port 1 (INV)\n"
                      "LegendI[port1-buy_i-sell_i]: Buy_I:\n"
                      "LegendO[port1-buy_i-sell_i]: Sell_I:\n"),
            std::string::npos)
      << text;
  // SOC has no partner, so its second value merely repeats the first, and "noo" tells MRTG not to
  // draw it.
  EXPECT_NE(text.find("Options[port1-soc]: gauge,nopercent,growright,noo\n"
                      "MaxBytes[port1-soc]: 100\n"),
            std::string::npos)
      << text;
}

TEST(MrtgConfig, AGraphOfTwoPlacesNamesEachReadingsOwnPlace) {
  const std::optional<std::u16string> config = MrtgConfigText(
      uR"({"devstatus":{"Sys_Batt_V":53.7,"ports":[{"Port":3,"Dev":"BMON","Batt_V":53.68}]}})",
      kSettings);
  ASSERT_TRUE(config);
  EXPECT_EQ(LinesStarting(Narrow(*config), "Legend"),
            (std::vector<std::string>{"1[battery-sys_batt_v-batt_v]: Sys_Batt_V of the gateway",
                                      "2[battery-sys_batt_v-batt_v]: Batt_V of port 3 (BMON)",
                                      "I[battery-sys_batt_v-batt_v]: Sys_Batt_V:",
                                      "O[battery-sys_batt_v-batt_v]: Batt_V:"}));
}

// The match respects letter case: Batt_V is in volts, but Batt_v has no known unit. Such a name
// gets the key "=" plus itself, which cannot equal a known unit's key or that of another name.
// Only amps and kWh are summable, since adding the volts or percentages of several ports means
// nothing.
TEST(MrtgConfig, UnitsAndLegendsComeFromTheFieldsNames) {
  struct Case {
    std::u16string_view name;
    std::u16string_view key, y_legend, short_legend;
    bool summable;
  };
  const Case cases[] = {
      {u"Batt_V", u"V", u"Volts", u"V", false},
      {u"VAC_out", u"V", u"Volts", u"V", false},
      {u"Out_I", u"A", u"Amps", u"A", true},
      {u"Out_kWh", u"kWh", u"kWh", u"kWh", true},
      {u"SOC", u"%", u"Percent", u"%", false},
      {u"Temp_C", u"C", u"Degrees C", u"C", false},
      {u"Batt_v", u"=Batt_v", u"Batt_v", u"Batt_v", false},
      {u"Fan", u"=Fan", u"Fan", u"Fan", false},
      {u"SOCX", u"=SOCX", u"SOCX", u"SOCX", false},
  };
  for (const Case& c : cases) {
    const MrtgUnit unit = MrtgUnitOf(c.name);
    EXPECT_EQ(unit.key, c.key) << Narrow(c.name);
    EXPECT_EQ(unit.y_legend, c.y_legend) << Narrow(c.name);
    EXPECT_EQ(unit.short_legend, c.short_legend) << Narrow(c.name);
    EXPECT_EQ(unit.summable, c.summable) << Narrow(c.name);
  }
}

TEST(MrtgConfig, MaxBytesStaysAboveEveryRealReading) {
  struct Case {
    std::u16string_view name;
    double reading;
    std::int64_t max_bytes;
  };
  // Amps show the headroom: 99.9 still gets 1000, but 100.1 gets 10,000, the first power of ten at
  // least ten times the reading. Percent keeps 100 up to a full 100 and then goes to 1000. A kWh
  // field starts at 100,000,000 and an unknown unit at 1,000,000, even for a reading of 0. For
  // 1e30 the result stops at 10^18, the largest power of ten an int64 holds.
  const Case cases[] = {
      {u"Batt_V", 53.7, 1000},
      {u"VAC_in", 242, 10'000},
      {u"Out_I", 99.9, 1000},
      {u"Out_I", 100.1, 10'000},
      {u"Out_kWh", 8.5, 100'000'000},
      {u"Out_kWh", 2e7, 1'000'000'000},
      {u"SOC", 93, 100},
      {u"SOC", 100, 100},
      {u"SOC", 101, 1000},
      {u"Fan", 0, 1'000'000},
      {u"Fan", 3e6, 100'000'000},
      {u"Fan", 1e30, 1'000'000'000'000'000'000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MrtgMaxBytes(MrtgUnitOf(c.name), c.reading), c.max_bytes)
        << Narrow(c.name) << " " << c.reading;
  }
}

// UniqueTargetName records each name it gives in `taken`, so the rows depend on those before them.
// "Port1-Buy_I" is lowered to "port1-buy_i"; the same name wanted again gets "-2", then "-3".
TEST(MrtgConfig, TargetNamesAreValidAndUnique) {
  std::set<std::u16string> taken;
  const std::u16string_view wanted[] = {u"Port1-Buy_I", u"port1-buy_i", u"a.b+c@d",
                                        u"a_b_c_d",     u"T\u00e4mp",   u"port1-buy_i"};
  const std::u16string_view expected[] = {u"port1-buy_i", u"port1-buy_i-2", u"a_b_c_d",
                                          u"a_b_c_d-2",   u"t_mp",          u"port1-buy_i-3"};
  for (std::size_t i = 0; i < std::size(wanted); ++i) {
    EXPECT_EQ(UniqueTargetName(wanted[i], taken), expected[i]) << i;
  }
}

TEST(MrtgConfig, OnlyPlainWordsStandOnTheCommandLineAsTheyAre) {
  for (const std::u16string_view word :
       {u"Buy_I", u"Out_I@CC+", u"Batt_V@4", u"a.b", u"x%y,z:w=v", u"B-1"}) {
    EXPECT_TRUE(IsPlainShellWord(word)) << Narrow(word);
  }
  // An empty word would vanish from an unquoted command line, and a leading hyphen would read as
  // an option, though "B-1" passes above. The slash is refused too.
  for (const std::u16string_view word :
       {u"", u"-x", u"a b", u"a$b", u"a`b", u"a'b", u"a\"b", u"a;b", u"a|b", u"a*b", u"a\\b",
        u"a\nb", u"a(b)", u"~a", u"T\u00e4mp", u"a/b"}) {
    EXPECT_FALSE(IsPlainShellWord(word)) << Narrow(word);
  }
}

TEST(MrtgConfig, RefusesSettingsThatWouldBreakTheConfiguration) {
  struct Case {
    MrtgSettings settings;
    bool ok;
  };
  // Spaces are accepted in the folder and the program path but not in the host. A single quote
  // would end the quoting around the path, a backtick would close the Target command, and a line
  // break would start a configuration line of its own.
  const Case cases[] = {
      {{u"10.0.0.5", u"/srv/mrtg", u"/usr/bin/ohmlet"}, true},
      {{u"[::1]:8080", u"/srv/my mrtg", u"/opt/my programs/ohmlet"}, true},
      {{u"", u"/srv/mrtg", u"/usr/bin/ohmlet"}, false},
      {{u"a b", u"/srv/mrtg", u"/usr/bin/ohmlet"}, false},
      {{u"host`id`", u"/srv/mrtg", u"/usr/bin/ohmlet"}, false},
      {{u"host$x", u"/srv/mrtg", u"/usr/bin/ohmlet"}, false},
      {{u"host;x", u"/srv/mrtg", u"/usr/bin/ohmlet"}, false},
      {{u"10.0.0.5", u"/srv/mrtg\nTarget[x]: `id`", u"/usr/bin/ohmlet"}, false},
      {{u"10.0.0.5", u"", u"/usr/bin/ohmlet"}, false},
      {{u"10.0.0.5", u"/srv/mrtg", u"/usr/bin/o'hmlet"}, false},
      {{u"10.0.0.5", u"/srv/mrtg", u"/usr/bin/o`hmlet"}, false},
      {{u"10.0.0.5", u"/srv/mrtg", u"/usr/bin/ohmlet\r"}, false},
      {{u"10.0.0.5", u"/srv/mrtg", u""}, false},
  };
  for (const Case& c : cases) {
    // MrtgSettingsFault gives a value that tests true when it finds a fault, hence the negation.
    EXPECT_EQ(!MrtgSettingsFault(c.settings), c.ok)
        << Narrow(c.settings.host) << " | " << Narrow(c.settings.work_dir) << " | "
        << Narrow(c.settings.ohmlet_path);
  }
}

}  // namespace
}  // namespace ohmlet::fields
