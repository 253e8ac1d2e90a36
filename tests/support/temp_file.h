// Temporary files for tests and benchmarks: a path no other run uses, and a
// file that is removed when it goes out of scope.
#ifndef OHMLET_TESTS_SUPPORT_TEMP_FILE_H_
#define OHMLET_TESTS_SUPPORT_TEMP_FILE_H_

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace ohmlet::testing {

// A file path in the temporary directory that no other test uses.
inline std::string UniqueTempPath(const std::string& stem) {
  static std::mt19937_64 random{std::random_device{}()};
  return (std::filesystem::temp_directory_path() /
          ("ohmlet-" + stem + "-" + std::to_string(random())))
      .string();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A temporary file, removed when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(const std::string& stem) : path_(UniqueTempPath(stem)) {}
  TempFile(const std::string& stem, const std::string& bytes) : TempFile(stem) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_SUPPORT_TEMP_FILE_H_
