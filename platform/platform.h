// The operating system as the program sees it: its command line, standard
// output, locale (and the environment variable that overrides it), its
// descriptor limit, the allocator's free memory and its end. Every OS header
// stays behind this interface.
#ifndef OHMLET_PLATFORM_PLATFORM_H_
#define OHMLET_PLATFORM_PLATFORM_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ohmlet::platform {

// The command line in the form the platform hands it over: either one text
// still to be split (the part after the program's own path), or words that
// the shell has already split and unquoted (the ones after the program's name).
struct CommandLine {
  bool already_split = false;
  std::u16string text;
  std::vector<std::u16string> words;
};

// Readies the process: a write to a closed pipe must not end it.
void StartProcess();

// The process's command line. argc and argv are those given to main.
CommandLine ProcessCommandLine(int argc, const char* const* argv);

// Writes the text to standard output in the console's narrow encoding (UTF-8
// on POSIX), all of it, continuing partial writes. A write that fails ends
// the attempt without a report.
void WriteStdOut(std::u16string_view text);

// Writes the text to standard error, as WriteStdOut does to standard output.
// The program itself never does; tools run by people use it for messages.
void WriteStdErr(std::u16string_view text);

// The environment variable by which a user asks for a decimal point.
inline constexpr char kDecimalPointVariable[] = "OHMLET_DECIMAL_POINT";

// The decimal separator the user asks for: a point when the environment
// variable kDecimalPointVariable is "1", else that of the user's numeric
// locale settings, which are only read then.
std::u16string DecimalSeparator();

// The path of another program installed beside this one: `name`, with the
// platform's suffix for programs (".exe" on Windows), in the folder of this
// process's own executable file. Nothing when the system does not say where
// that file is.
std::optional<std::u16string> ProgramBesideThisOne(std::u16string_view name);

// Whether `path` names a file that this process could run as a program.
bool IsRunnableFile(std::u16string_view path);

// Raises the process's soft limit on open descriptors to its hard limit, as
// far as the system lets it, and gives the soft limit then in force: the most
// descriptors the process may hold at once. 0 when the system has no such
// limit to tell.
long RaiseDescriptorLimit();

// Readies the allocator for a long-running server whose pieces of work come
// and go: large blocks are mapped for themselves and unmapped when freed, and
// free memory at the end of each heap goes back once it passes a bound, so
// that the process returns close to its base after a large piece of work.
void PrepareServerMemory();

// Hands the memory that the allocator holds free back to the system, as a
// server does after a large piece of work so that it returns to its base.
void ReturnFreeMemory();

// Ends the process at once with exit status 0. Nothing is buffered inside the
// program, so nothing written is lost.
[[noreturn]] void EndProcess();

}  // namespace ohmlet::platform

#endif  // OHMLET_PLATFORM_PLATFORM_H_
