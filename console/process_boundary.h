// The companion tools' process boundary: whatever a run throws ends the
// program with one line on standard error and exit status 1, never with an
// abort. ohmlet itself has its own, silent boundary in Main.
#ifndef OHMLET_CONSOLE_PROCESS_BOUNDARY_H_
#define OHMLET_CONSOLE_PROCESS_BOUNDARY_H_

#include <cstdio>
#include <exception>
#include <new>

namespace ohmlet::console {

// Says `what` behind the program's name. Writes the pieces as they are, so
// that it needs no memory: it may be saying that there is none.
inline void SayFailure(const char* program, const char* what) {
  std::fputs(program, stderr);
  std::fputs(": ", stderr);
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
}

// Returns what `run` returns, or 1 after saying what it threw.
template <typename Run>
int RunAtBoundary(const char* program, Run run) noexcept {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    SayFailure(program, "out of memory");
  } catch (const std::exception& error) {
    SayFailure(program, error.what());
  } catch (...) {
    SayFailure(program, "an unexpected failure");
  }
  return 1;
}

}  // namespace ohmlet::console

#endif  // OHMLET_CONSOLE_PROCESS_BOUNDARY_H_
