// POSIX implementation of the platform interface.
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/locale_separator.h"
#include "platform/platform.h"
#include "text/utf.h"

namespace ohmlet::platform {

void StartProcess() {
  // A grapher that stops reading must not kill us half way: a broken pipe
  // becomes an ordinary write error, which the writer ignores.
  signal(SIGPIPE, SIG_IGN);
}

CommandLine ProcessCommandLine(int argc, const char* const* argv) {
  CommandLine command_line;
  command_line.already_split = true;
  for (int i = 1; i < argc; ++i) command_line.words.push_back(text::DecodeUtf8(argv[i]));
  return command_line;
}

namespace {

// Writes all of the text's bytes to a descriptor, continuing partial writes;
// a failed write ends the attempt.
void WriteAll(int fd, std::u16string_view text) {
  const std::string bytes = text::EncodeUtf8(text);
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void WriteStdOut(std::u16string_view text) { WriteAll(STDOUT_FILENO, text); }

void WriteStdErr(std::u16string_view text) { WriteAll(STDERR_FILENO, text); }

std::u16string detail::LocaleDecimalSeparator() {
  // Read the environment's numeric locale without installing it for the
  // process: the rest of the program keeps the C locale, so number formatting
  // stays predictable. The locale is made this thread's own for the one
  // question, because nl_langinfo_l in a statically linked glibc answers
  // with the C locale's point whatever locale it is given.
  std::u16string separator = u".";
  locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return separator;
  const locale_t previous = uselocale(locale);
  const char* radix = nl_langinfo(RADIXCHAR);
  if (radix != nullptr && radix[0] != '\0') separator = text::DecodeUtf8(radix);
  uselocale(previous);
  freelocale(locale);
  return separator;
}

std::optional<std::u16string> ProgramBesideThisOne(std::u16string_view name) {
  // Linux names the running executable in /proc; readlink does not end the
  // text, and a path as long as the buffer may have been cut short.
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return text::DecodeUtf8(std::string_view(path).substr(0, slash + 1)) + std::u16string(name);
}

bool IsRunnableFile(std::u16string_view path) {
  const std::string bytes = text::EncodeUtf8(path);
  struct stat status {};
  return stat(bytes.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(bytes.c_str(), X_OK) == 0;
}

long RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // An unlimited hard limit is still bounded by the kernel's nr_open: the
    // raise fails then, and the soft limit stays as it was.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(LONG_MAX)) {
    return LONG_MAX;
  }
  return static_cast<long>(limit.rlim_cur);
}

void PrepareServerMemory() {
  // Fixed values also stop glibc from raising both bounds each time a large
  // mapped block is freed, after which such blocks stay in the heaps.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

void ReturnFreeMemory() {
  // glibc keeps freed blocks below its trim threshold in every arena; this
  // gives back the free pages of each.
  malloc_trim(0);
}

void EndProcess() { _exit(0); }

}  // namespace ohmlet::platform
