// Running another program as a child process and collecting what it wrote.
// Tests use it to run the built executables exactly as a grapher does.
#ifndef OHMLET_TESTS_SUPPORT_CHILD_PROCESS_H_
#define OHMLET_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ohmlet::testing {

// Where the child's standard output goes.
enum class ChildStdout {
  kCaptured,    // a pipe that the parent reads to the end
  kClosed,      // no descriptor 1 at all, as `>&-` gives
  kFull,        // /dev/full: every write fails with ENOSPC
  kReaderGone,  // a pipe whose reading end is closed before the child starts:
                // every write raises SIGPIPE (set to its default action in the
                // child) or fails with EPIPE
};

struct ChildOptions {
  ChildStdout stdout_mode = ChildStdout::kCaptured;
  // The child is killed when it runs longer than this.
  std::chrono::milliseconds time_limit{30000};
  // Extra NAME=VALUE entries laid over the parent's environment.
  std::vector<std::string> environment;
  // The most address space the child may map, in bytes (0: no limit beyond
  // the parent's). An allocation past it fails inside the child, where
  // AddressSpaceLimitHolds() says so.
  std::int64_t address_space_limit = 0;
};

struct ChildResult {
  std::string stdout_bytes;
  std::string stderr_bytes;
  int exit_code = -1;      // -1 unless the child exited normally
  int signal = 0;          // the signal that ended the child, or 0
  bool timed_out = false;  // the parent killed it at the time limit
  std::chrono::milliseconds elapsed{0};
  // The most memory the child held at once (its peak resident set), as the
  // system accounts it; 0 where the system does not tell.
  std::int64_t peak_memory_bytes = 0;
};

// Whether ChildOptions::address_space_limit binds the programs of this build:
// not where they run under an emulator, which maps their memory itself and
// leaves a guest's limit on the address space unenforced.
bool AddressSpaceLimitHolds();

// Whether the programs of this build run under an emulator, whose own
// memory then counts in theirs.
bool RunsUnderEmulator();

// The words that start argv on this machine: argv itself, or, where the
// programs of this build run under an emulator and argv[0] is one of them,
// the emulator before them. RunChild and BackgroundChild start what it
// gives; a test that starts a program of the build through another (a shell
// that sets limits first) asks it for that program's words.
// REQUIRES: argv is not empty.
std::vector<std::string> CommandToRun(const std::vector<std::string>& argv);

// Runs argv[0] (a path) with the given arguments and waits for it to end.
// REQUIRES: argv is not empty.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// A child that runs beside the parent, such as a server a test talks to. Its
// standard output is a pipe the parent reads lines from; its standard input
// is /dev/null and its standard error is the parent's. The destructor kills
// it and reaps it, so it never outlives its owner's scope.
class BackgroundChild {
 public:
  // Starts argv[0] (a path) with the given arguments. running() tells
  // whether that worked.
  // REQUIRES: argv is not empty.
  explicit BackgroundChild(const std::vector<std::string>& argv);
  ~BackgroundChild();
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;

  // The next line the child writes to standard output, without its line end;
  // nothing when the child closes its output or the time limit passes first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds time_limit);

  // Kills the child and reaps it; does nothing once it has been stopped.
  void Stop();

  bool running() const { return pid_ > 0; }
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int stdout_fd_ = -1;
  std::string unread_;  // bytes read past the last line handed out
};

// What this process holds, for tests that look for leaks: the number of its
// open file descriptors, or of another process's of the same user (-1 when
// that cannot be read).
int OpenDescriptorCount();
int OpenDescriptorCount(int pid);

// The process ids of this process's children that have not been reaped yet,
// zombies included, in no particular order.
std::vector<int> ChildProcessIds();

// Makes this process the one that adopts the orphans among its descendants:
// a process that a child leaves behind becomes a child of this process, so
// ChildProcessIds shows it. Does nothing where the system has no such thing.
void AdoptOrphanedDescendants();

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_SUPPORT_CHILD_PROCESS_H_
