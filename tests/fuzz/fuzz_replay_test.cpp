// Replays every kept fuzz input through its target's checks: the seed corpus
// and each input that once made a target fail (fuzz/regressions/<target>/).
// A target aborts on a broken invariant, which fails this test.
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

TEST(FuzzReplay, ReadDocumentKeepsItsInvariantsOnEveryKeptInput) {
  const fs::path fuzz = OHMLET_FUZZ_DIR;
  EXPECT_GT(ReplayAll(fuzz / "corpus" / "read_document"), 0);
  ReplayAll(fuzz / "regressions" / "read_document");
}

}  // namespace
