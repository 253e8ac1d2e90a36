// Replays every kept input of one fuzz target through the target's checks:
// its seed corpus (fuzz/corpus/<target>/) and each input that once made it
// fail (fuzz/regressions/<target>/, where `make fuzz` puts them). The target
// aborts on a broken invariant, which fails this test. Built once for each
// target, OHMLET_FUZZ_TARGET naming it and OHMLET_FUZZ_TEST the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

int ReplayAll(const fs::path& folder) {
  int replayed = 0;
  if (!fs::is_directory(folder)) return replayed;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    SCOPED_TRACE(entry.path().string());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++replayed;
  }
  return replayed;
}

TEST(FuzzReplay, OHMLET_FUZZ_TEST) {
  const fs::path fuzz = OHMLET_FUZZ_DIR;
  EXPECT_GT(ReplayAll(fuzz / "corpus" / OHMLET_FUZZ_TARGET), 0);
  ReplayAll(fuzz / "regressions" / OHMLET_FUZZ_TARGET);
}

}  // namespace
