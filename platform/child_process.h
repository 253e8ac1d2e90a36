// Running another program as a child process and collecting what it wrote.
// Tests use it to run the built executables exactly as a grapher does.
#ifndef OHMLET_PLATFORM_CHILD_PROCESS_H_
#define OHMLET_PLATFORM_CHILD_PROCESS_H_

#include <chrono>
#include <string>
#include <vector>

namespace ohmlet::platform {

// Where the child's standard output goes.
enum class ChildStdout {
  kCaptured,  // a pipe that the parent reads to the end
  kClosed,    // no descriptor 1 at all, as `>&-` gives
  kFull,      // /dev/full: every write fails with ENOSPC
};

struct ChildOptions {
  ChildStdout stdout_mode = ChildStdout::kCaptured;
  // The child is killed when it runs longer than this.
  std::chrono::milliseconds time_limit{30000};
  // Extra NAME=VALUE entries laid over the parent's environment.
  std::vector<std::string> environment;
};

struct ChildResult {
  std::string stdout_bytes;
  std::string stderr_bytes;
  int exit_code = -1;      // -1 unless the child exited normally
  int signal = 0;          // the signal that ended the child, or 0
  bool timed_out = false;  // the parent killed it at the time limit
  std::chrono::milliseconds elapsed{0};
};

// Runs argv[0] (a path) with the given arguments and waits for it to end.
// REQUIRES: argv is not empty.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace ohmlet::platform

#endif  // OHMLET_PLATFORM_CHILD_PROCESS_H_
