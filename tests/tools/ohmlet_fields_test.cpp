// ohmlet-fields run as a process against the simulator: the listing a person
// reads, and what it says when there is nothing to list.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/sanitizer.h"
#include "tests/support/sim_server.h"

namespace ohmlet {
namespace {

using testing::ChildResult;
using testing::RunChild;
using testing::SimServer;
using testing::TempFile;

// The whole output is compared as one string, so order and column widths count too. Each block is
// aligned on its own: names pad to 10 characters under devstatus, for "Sys_Batt_V", but to 6 under
// ports[1], for "Batt_V". The remark on a passed-over field does not widen the value column.
TEST(OhmletFields, ListsEachFieldWithTheTextOhmletWritesAndTheArgumentThatReadsIt) {
  // Batt_V in every port: the plain name reads the first, a selector by
  // port number or device kind the others, and port 5, with neither, none.
  // "Out_I@CC" is a key, so it is read as one.
  const TempFile page("page", R"({"devstatus":{"Sys_Batt_V":53.7,"Name":"shed","Gone":null,"ports":[
      {"Port":1,"Dev":"INV","Buy_I":18,"Batt_V":53.7,"Mode":"AC USE","Note":""},
      [1,2],
      {"Port":3,"Dev":"CC","Batt_V":53.6,"Note":"ok","Gone":null,"Sub":{},"Mode":"Bulk"},
      {"Dev":"CC","Batt_V":"53.5","Out_I@CC":1},
      {"Dev":"BMON","Batt_V":53.4},
      {"Batt_V":53.3}]}})");
  SimServer server({"--page", page.path()});
  const ChildResult result = RunChild({OHMLET_FIELDS, server.host()});
  // ports[N] counts places in the array from 1, so the bare list [1,2] still takes number 2. The
  // "Note" of ports[1] is empty, so the plain name falls through to "ok" in ports[3]. "Bulk" has
  // no argument, because plain Mode stops at "AC USE" and a selector wants a number. The second
  // "CC" entry has no Port, and its kind is already met in ports[3], so its Batt_V cannot be
  // reached.
  EXPECT_EQ(result.stdout_bytes,
            "Each field with the text ohmlet writes for it and the argument that reads it.\n"
            "A plain name is taken from the first port that gives it as text, else 0;\n"
            "NAME@PORT, NAME@DEV and NAME@devstatus read one place, NAME@DEV+ sums a kind,\n"
            "and each writes UNKNOWN where it finds no number.\n"
            "devstatus\n"
            "  Sys_Batt_V  53.7  Sys_Batt_V@devstatus\n"
            "  Name        shed  (not a number: no selector reads it)\n"
            "  Gone        (null: passed over)\n"
            "ports[1]\n"
            "  Port    1       Port\n"
            "  Dev     INV     Dev\n"
            "  Buy_I   18      Buy_I\n"
            "  Batt_V  53.7    Batt_V\n"
            "  Mode    AC USE  Mode\n"
            "  Note    (empty: passed over)\n"
            "ports[2]: not an object, passed over\n"
            "ports[3]\n"
            "  Port    3     Port@3\n"
            "  Dev     CC    (not a number: no selector reads it)\n"
            "  Batt_V  53.6  Batt_V@3\n"
            "  Note    ok    Note\n"
            "  Gone    (null: passed over)\n"
            "  Sub     (an object: passed over)\n"
            "  Mode    Bulk  (not a number: no selector reads it)\n"
            "ports[4]\n"
            "  Dev       CC    (no argument reads it)\n"
            "  Batt_V    53.5  (no argument reads it)\n"
            "  Out_I@CC  1     Out_I@CC\n"
            "ports[5]\n"
            "  Dev     BMON  (not a number: no selector reads it)\n"
            "  Batt_V  53.4  Batt_V@BMON\n"
            "ports[6]\n"
            "  Batt_V  53.3  (no argument reads it)\n");
  EXPECT_EQ(result.exit_code, 0);
}

TEST(OhmletFields, SaysWhyOnStandardErrorWhenThereIsNothingToList) {
  // Well-formed JSON, so the run gets past parsing and fails on the absent object.
  const TempFile page("page", R"({"status":"busy"})");
  SimServer off_path({"--page", page.path()});
  SimServer not_found({"--status", "404"});
  SimServer gone;
  // The address is taken while the server runs; once it is stopped, a connection there is refused.
  const std::string refused = gone.host();
  gone.Stop();
  // `says` is a part of the expected message, not all of it, and also labels a failed check. Wrong
  // usage exits with 2, a failed fetch or page with 1.
  struct Case {
    std::vector<std::string> argv;
    int exit_code;
    const char* says;
  } cases[] = {
      {{OHMLET_FIELDS}, 2, "Usage: ohmlet-fields"},
      {{OHMLET_FIELDS, off_path.host()}, 1, "no \"devstatus\" object"},
      {{OHMLET_FIELDS, not_found.host()}, 1, "status 404"},
      {{OHMLET_FIELDS, refused}, 1, "refused"},
  };
  for (const Case& c : cases) {
    const ChildResult result = RunChild(c.argv);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.says;
    // Messages must stay out of standard output, where a reader expects only the listing.
    EXPECT_EQ(result.stdout_bytes, "") << c.says;
    EXPECT_NE(result.stderr_bytes.find(c.says), std::string::npos) << result.stderr_bytes;
  }
}

TEST(OhmletFields, SaysSoInOneLineWhenItRunsOutOfMemory) {
  if (testing::kAddressSanitizer) {
    GTEST_SKIP() << "under AddressSanitizer a failed allocation is a sanitizer report, not "
                    "std::bad_alloc";
  }
  // An 8 MB list of numbers, whose value tree needs far more than the limit.
  std::string numbers;
  for (int i = 0; i < 4'000'000; ++i) numbers += "1,";
  // The closing 1 takes the place a trailing comma would leave open. The list is no object, so it
  // is passed over, and Buy_I gives the unlimited run a field to list.
  const TempFile page("dense", "{\"devstatus\":{\"ports\":[{\"Buy_I\":5},[" + numbers + "1]]}}");
  SimServer server({"--page", page.path()});
  testing::ChildOptions options;
  // 48 MiB is 50,331,648 bytes, about 12 for each of the four million numbers even if nothing else
  // took memory.
  options.address_space_limit = std::int64_t{48} << 20;
  const ChildResult result = RunChild({OHMLET_FIELDS, server.host()}, options);
  // An uncaught std::bad_alloc would end in abort and show here as a signal.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.stderr_bytes, "ohmlet-fields: out of memory\n");
  // No part of a listing may come out before the failure.
  EXPECT_EQ(result.stdout_bytes, "");
  // Without the limit the same page is listed.
  EXPECT_EQ(RunChild({OHMLET_FIELDS, server.host()}).exit_code, 0);
}

}  // namespace
}  // namespace ohmlet
