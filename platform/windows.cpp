// Windows implementation of the platform interface, over kernel32.
#include <windows.h>

#include <climits>
#include <string>

#include "platform/locale_separator.h"
#include "platform/platform.h"
#include "platform/program_path.h"

namespace ohmlet::platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is 16-bit");

const wchar_t* AsWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// WriteFile takes a 32-bit count; larger texts go out in pieces of this size.
constexpr std::size_t kLargestWrite = 1u << 30;

// The text in the ANSI code page, by the system's own conversion: characters
// the code page lacks become what the system maps them to.
std::string ToAnsiCodePage(std::u16string_view text) {
  std::string bytes;
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return bytes;
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_ACP, 0, AsWide(text.data()), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(size));
  const int converted = WideCharToMultiByte(CP_ACP, 0, AsWide(text.data()), length, bytes.data(),
                                            size, nullptr, nullptr);
  bytes.resize(converted > 0 ? static_cast<std::size_t>(converted) : 0);
  return bytes;
}

// Writes all of the text to one of the standard handles, continuing partial
// writes; a failed write ends the attempt.
void WriteAll(DWORD which, std::u16string_view text) {
  // Asked for afresh each time: no handle is held between calls.
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  const std::string bytes = ToAnsiCodePage(text);
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD piece = static_cast<DWORD>(left < kLargestWrite ? left : kLargestWrite);
    DWORD written = 0;
    if (!WriteFile(handle, next, piece, &written, nullptr) || written == 0) return;
    next += written;
    left -= written;
  }
}

}  // namespace

void StartProcess() {
  // Nothing to ready: a write to a closed pipe fails with an error code here
  // and never ends the process.
}

CommandLine ProcessCommandLine(int /*argc*/, const char* const* /*argv*/) {
  // The C run time's argv follows other quoting rules; the splitter works on
  // the text the process was started with.
  const wchar_t* whole = GetCommandLineW();
  CommandLine command_line;
  command_line.already_split = false;
  if (whole == nullptr) return command_line;
  const std::u16string_view text(reinterpret_cast<const char16_t*>(whole));
  command_line.text = std::u16string(TextAfterProgramPath(text));
  return command_line;
}

void WriteStdOut(std::u16string_view text) { WriteAll(STD_OUTPUT_HANDLE, text); }

void WriteStdErr(std::u16string_view text) { WriteAll(STD_ERROR_HANDLE, text); }

std::u16string detail::LocaleDecimalSeparator() {
  // LOCALE_SDECIMAL holds at most four characters and the terminator.
  wchar_t buffer[8] = {};
  const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer,
                                     static_cast<int>(sizeof buffer / sizeof buffer[0]));
  if (length <= 1) return u".";
  return std::u16string(reinterpret_cast<const char16_t*>(buffer),
                        static_cast<std::size_t>(length - 1));
}

std::optional<std::u16string> ProgramBesideThisOne(std::u16string_view name) {
  // GetModuleFileNameW cuts a path that does not fit and says so only by
  // filling the buffer, so the buffer grows until the path fits.
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()), size);
    if (length == 0) return std::nullopt;
    if (length < size) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return std::nullopt;
    path.resize(path.size() * 2);
  }
  const std::size_t separator = path.find_last_of(u"\\/");
  if (separator == std::u16string::npos) return std::nullopt;
  return path.substr(0, separator + 1) + std::u16string(name) + u".exe";
}

bool IsRunnableFile(std::u16string_view path) {
  const std::u16string terminated(path);
  const DWORD attributes = GetFileAttributesW(AsWide(terminated.c_str()));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

long RaiseDescriptorLimit() {
  // Windows has no per-process limit on sockets of the kind POSIX keeps.
  return 0;
}

void PrepareServerMemory() {
  // The process heap maps large blocks for themselves already.
}

void ReturnFreeMemory() {
  // The process heap gives large freed blocks back by itself.
}

void EndProcess() { ExitProcess(0); }

}  // namespace ohmlet::platform
