// The certificates of the TLS tests, made once per test process by
// make_test_certificates.sh with the openssl command, in a folder of their
// own that is removed when the process ends.
#ifndef OHMLET_TESTS_EXPORTER_TEST_CERTIFICATES_H_
#define OHMLET_TESTS_EXPORTER_TEST_CERTIFICATES_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_file.h"

namespace ohmlet::testing {

class TestCertificates {
 public:
  // The folder (see make_test_certificates.sh for what it holds), or the
  // empty text, after a test failure, when the script failed.
  static const std::string& Folder() {
    static const TestCertificates made;
    return made.folder_;
  }

  // The path of one of its files.
  static std::string File(const std::string& name) { return Folder() + "/" + name; }

 private:
  TestCertificates() : folder_(UniqueTempPath("certificates")) {
    std::filesystem::create_directory(folder_);
    const ChildResult made =
        RunChild({"/bin/sh", OHMLET_MAKE_CERTIFICATES, folder_, OHMLET_OPENSSL});
    EXPECT_EQ(made.exit_code, 0) << made.stderr_bytes;
    if (made.exit_code != 0) folder_.clear();
  }
  ~TestCertificates() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  std::string folder_;
};

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_EXPORTER_TEST_CERTIFICATES_H_
