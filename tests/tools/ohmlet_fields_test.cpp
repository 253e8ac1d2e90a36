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

TEST(OhmletFields, ListsEachPortsFieldsWithTheTextOhmletWrites) {
  const TempFile page("page", R"({"devstatus":{"ports":[
      {"Port":1,"Buy_I":18,"Batt_V":53.7,"Mode":"AC USE","Note":""},
      [1,2],
      {"Port":3,"Batt_V":53.6,"Note":"ok","Gone":null,"Sub":{}}]}})");
  SimServer server({"--page", page.path()});
  const ChildResult result = RunChild({OHMLET_FIELDS, server.host()});
  EXPECT_EQ(result.stdout_bytes,
            "Each field name with the text ohmlet writes for it; a name is taken from\n"
            "the first port that gives it as text.\n"
            "ports[1]\n"
            "  Port    1\n"
            "  Buy_I   18\n"
            "  Batt_V  53.7\n"
            "  Mode    AC USE\n"
            "  Note    (empty: passed over)\n"
            "ports[2]: not an object, passed over\n"
            "ports[3]\n"
            "  Port    3  (ohmlet uses ports[1])\n"
            "  Batt_V  53.6  (ohmlet uses ports[1])\n"
            "  Note    ok\n"
            "  Gone    (null: passed over)\n"
            "  Sub     (an object: passed over)\n");
  EXPECT_EQ(result.exit_code, 0);
}

TEST(OhmletFields, SaysWhyOnStandardErrorWhenThereIsNothingToList) {
  const TempFile page("page", R"({"status":"busy"})");
  SimServer off_path({"--page", page.path()});
  SimServer not_found({"--status", "404"});
  SimServer gone;
  const std::string refused = gone.host();
  gone.Stop();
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
  const TempFile page("dense", "{\"devstatus\":{\"ports\":[{\"Buy_I\":5},[" + numbers + "1]]}}");
  SimServer server({"--page", page.path()});
  testing::ChildOptions options;
  options.address_space_limit = std::int64_t{48} << 20;
  const ChildResult result = RunChild({OHMLET_FIELDS, server.host()}, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.stderr_bytes, "ohmlet-fields: out of memory\n");
  EXPECT_EQ(result.stdout_bytes, "");
  // Without the limit the same page is listed.
  EXPECT_EQ(RunChild({OHMLET_FIELDS, server.host()}).exit_code, 0);
}

}  // namespace
}  // namespace ohmlet
