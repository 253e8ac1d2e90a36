// POSIX implementation of RunChild and BackgroundChild: fork, exec, and poll
// loops over the child's output pipes that enforce the time limits. The
// counts of descriptors and children read Linux's /proc.
//
// In a cross build the tests run under an emulator, and the kernel cannot
// start a program built for the target itself (no binfmt handler is
// registered for it): such a program is started through the same emulator,
// named at build time as OHMLET_CHILD_EMULATOR. The build machine's own tools
// (a shell, localedef) start directly.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"

namespace ohmlet::testing {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(OHMLET_CHILD_EMULATOR)
// The ELF machine a file is built for; 0 when it is no ELF file.
int ElfMachine(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char header[20] = {};
  const ssize_t got = read(fd, header, sizeof header);
  close(fd);
  constexpr unsigned char kMagic[] = {0x7f, 'E', 'L', 'F'};
  if (got != static_cast<ssize_t>(sizeof header) ||
      std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    return 0;
  }
  // e_machine, in the byte order e_ident[EI_DATA] names.
  return header[5] == 2 ? header[18] << 8 | header[19] : header[19] << 8 | header[18];
}
#endif

// execv of the command for argv; returns only when that fails.
void Exec(const std::vector<std::string>& argv) {
  const std::vector<std::string> command = CommandToRun(argv);
  std::vector<char*> args;
  for (const std::string& arg : command) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
}

// Reads what is there; returns false once the pipe has reached its end.
bool Drain(int fd, std::string& into) {
  char buffer[65536];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const ChildOptions& options,
                            int out_write, int err_write, int reader_gone_write) {
  switch (options.stdout_mode) {
    case ChildStdout::kCaptured:
      dup2(out_write, STDOUT_FILENO);
      break;
    case ChildStdout::kClosed:
      close(STDOUT_FILENO);
      break;
    case ChildStdout::kFull: {
      const int full = open("/dev/full", O_WRONLY);
      if (full >= 0) dup2(full, STDOUT_FILENO);
      break;
    }
    case ChildStdout::kReaderGone:
      dup2(reader_gone_write, STDOUT_FILENO);
      // What the parent ignores the child would inherit; a grapher may not.
      signal(SIGPIPE, SIG_DFL);
      break;
  }
  dup2(err_write, STDERR_FILENO);
  if (options.address_space_limit > 0) {
    const struct rlimit limit = {static_cast<rlim_t>(options.address_space_limit),
                                 static_cast<rlim_t>(options.address_space_limit)};
    setrlimit(RLIMIT_AS, &limit);
  }
  for (const std::string& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
  Exec(argv);
  _exit(127);
}

}  // namespace

// A program of this build is one built for the machine this test is built
// for (the emulator shows the test's own executable as /proc/self/exe).
std::vector<std::string> CommandToRun(const std::vector<std::string>& argv) {
#if defined(OHMLET_CHILD_EMULATOR)
  const int machine = ElfMachine(argv[0].c_str());
  if (machine != 0 && machine == ElfMachine("/proc/self/exe")) {
    std::vector<std::string> command = {OHMLET_CHILD_EMULATOR};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  }
#endif
  return argv;
}

bool RunsUnderEmulator() {
#if defined(OHMLET_CHILD_EMULATOR)
  return true;
#else
  return false;
#endif
}

bool AddressSpaceLimitHolds() { return !RunsUnderEmulator(); }

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  ChildResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  // A pipe with no reader from the start, so that the child's first write
  // already meets the closed end.
  int reader_gone[2] = {-1, -1};
  if (options.stdout_mode == ChildStdout::kReaderGone) {
    if (pipe2(reader_gone, O_CLOEXEC) != 0) {
      for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
      return result;
    }
    close(reader_gone[0]);
  }
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) ExecChild(argv, options, out_pipe[1], err_pipe[1], reader_gone[1]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (reader_gone[1] >= 0) close(reader_gone[1]);

  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_pipes = 2;
  const Clock::time_point deadline = start + options.time_limit;
  while (pid > 0 && open_pipes > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!Drain(fds[i].fd, i == 0 ? result.stdout_bytes : result.stderr_bytes)) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (const struct pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  if (pid > 0) {
    int status = 0;
    struct rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // Linux counts the peak in KiB.
    result.peak_memory_bytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return result;
}

BackgroundChild::BackgroundChild(const std::vector<std::string>& argv) {
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    Exec(argv);
    _exit(127);
  }
  close(out_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    return;
  }
  pid_ = pid;
  stdout_fd_ = out_pipe[0];
}

BackgroundChild::~BackgroundChild() { Stop(); }

std::optional<std::string> BackgroundChild::ReadLine(std::chrono::milliseconds time_limit) {
  const Clock::time_point deadline = Clock::now() + time_limit;
  for (;;) {
    const std::size_t end = unread_.find('\n');
    if (end != std::string::npos) {
      std::string line = unread_.substr(0, end);
      unread_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (stdout_fd_ < 0) return std::nullopt;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    struct pollfd fd = {stdout_fd_, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready > 0 && !Drain(stdout_fd_, unread_)) {
      close(stdout_fd_);
      stdout_fd_ = -1;
    }
  }
}

void BackgroundChild::Stop() {
  if (stdout_fd_ >= 0) {
    close(stdout_fd_);
    stdout_fd_ = -1;
  }
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

namespace {

// The entries of a directory but "." and ".."; -1 when it cannot be read.
int EntryCount(const std::string& path) {
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) return -1;
  int count = 0;
  while (const struct dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
  }
  closedir(directory);
  return count;
}

// The parent's id in /proc/<pid>/stat: "pid (name) state ppid ...", where the
// name may hold blanks and parentheses of its own.
int ParentOf(const std::string& pid) {
  std::ifstream file("/proc/" + pid + "/stat");
  std::string stat;
  std::getline(file, stat);
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream rest(stat.substr(name_end + 1));
  std::string state;
  int parent = -1;
  rest >> state >> parent;
  return parent;
}

}  // namespace

int OpenDescriptorCount() {
  // The directory being read holds one descriptor of its own.
  const int count = EntryCount("/proc/self/fd");
  return count < 0 ? count : count - 1;
}

int OpenDescriptorCount(int pid) { return EntryCount("/proc/" + std::to_string(pid) + "/fd"); }

std::vector<int> ChildProcessIds() {
  std::vector<int> children;
  const int self = getpid();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const struct dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ParentOf(name) == self) children.push_back(std::stoi(name));
  }
  closedir(proc);
  return children;
}

void AdoptOrphanedDescendants() {
#if defined(__linux__)
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
#endif
}

}  // namespace ohmlet::testing
