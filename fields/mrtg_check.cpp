// The check of an MRTG configuration's ohmlet targets. Each target's poll is
// made here with ohmlet's own fetch and lookup and explained by ExplainPoll,
// whose words the findings quote, so that the check can never tell another
// story than the explanation of the same poll.
#include "fields/mrtg_check.h"

#include <charconv>
#include <chrono>
#include <filesystem>

#include "fields/explain.h"
#include "fields/shell_words.h"
#include "json/reader.h"
#include "platform/platform.h"
#include "poll/fetch.h"
#include "text/ascii.h"
#include "text/decimal.h"
#include "text/terminal.h"
#include "text/utf.h"

namespace ohmlet::fields {
namespace {

// NAME=VALUE, as the shell reads an assignment before a command.
bool IsAssignment(std::string_view word) {
  // The name must be at least one character and must not start with a digit, so "=x" and "1A=2"
  // are no assignments. An empty value is fine: "LANG=" is one.
  const std::size_t equals = word.find('=');
  if (equals == 0 || equals == std::string_view::npos) return false;
  if (word[0] >= '0' && word[0] <= '9') return false;
  // Only the part before the first '=' is tested. "A-B=1" fails on the '-', while "A=b=c" passes,
  // because the second '=' belongs to the value.
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Configuration text is UTF-8 while the output is built in UTF-16, so it is decoded first and
// escaped after that.
std::u16string Escaped(std::string_view utf8) {
  return text::EscapeForTerminal(text::DecodeUtf8(utf8));
}

// Adds the quotes and nothing else: text that needs escaping has to be escaped before it is passed
// in.
std::u16string Quoted(std::u16string_view text) { return u"\"" + std::u16string(text) + u"\""; }

std::u16string Decimal(std::size_t number) {
  return text::DecimalText(static_cast<std::int64_t>(number));
}

// The shell's view of a target's command: the assignments in front, the
// program, its arguments.
struct Invocation {
  // Whole NAME=VALUE words in the order of the command, those given to `env` after those in front
  // of it. VariableFor relies on that order.
  std::vector<std::string> assignments;
  // Stays empty when the command has no word left after its assignments.
  std::string program;
  std::vector<std::string> arguments;
};

// For `LANG=C env X=1 /opt/ohmlet host temp` this gives the assignments LANG=C and X=1, the
// program /opt/ohmlet and the arguments host and temp.
Invocation InvocationOf(const std::vector<std::string>& words) {
  Invocation invocation;
  auto at = words.begin();
  while (at != words.end() && IsAssignment(*at)) invocation.assignments.push_back(*at++);
  // `env NAME=VALUE... PROGRAM` sets the variables as the assignments do.
  if (at != words.end() && std::filesystem::path(*at).filename() == "env") {
    // A second iterator looks ahead, so that `at` still points to `env` if the words after it turn
    // out not to be understood.
    auto after = at + 1;
    while (after != words.end() && IsAssignment(*after)) ++after;
    // An option such as `-i`, or no program at all, leaves `env` itself as the program. RunsOhmlet
    // then says no and the target is skipped.
    if (after != words.end() && !after->starts_with('-')) {
      invocation.assignments.insert(invocation.assignments.end(), at + 1, after);
      at = after;
    }
  }
  if (at != words.end()) invocation.program = *at++;
  invocation.arguments.assign(at, words.end());
  return invocation;
}

bool RunsOhmlet(const Invocation& invocation) {
  // Compares the file name alone, so /usr/local/bin/ohmlet counts, but with exact letter case. An
  // empty program matches neither name.
  const std::string name = std::filesystem::path(invocation.program).filename().string();
  return name == "ohmlet" || name == "ohmlet.exe";
}

// The value a variable has for the program: its assignment in the command,
// else the environment's.
std::optional<std::string> VariableFor(const Invocation& invocation, const std::string& name,
                                       const CheckEnvironment& environment) {
  // Searched from the back because a later assignment overrides an earlier one: with `LANG=de_DE
  // env LANG=C ohmlet` the value is C.
  for (auto it = invocation.assignments.rbegin(); it != invocation.assignments.rend(); ++it) {
    // The '=' is part of the match, so that LANG does not find LANGUAGE=en.
    if (it->starts_with(name + "=")) return it->substr(name.size() + 1);
  }
  // The lookup function may be left unset, and calling an empty std::function throws. Without one
  // the variable counts as unset.
  return environment.variable ? environment.variable(name) : std::nullopt;
}

// Whether ohmlet would write a decimal point whatever this process's own
// locale: the command asks for the point, or names the C locale for numbers.
// Otherwise this process's separator stands for the one ohmlet would use.
bool PointForced(const Invocation& invocation, const CheckEnvironment& environment) {
  if (VariableFor(invocation, platform::kDecimalPointVariable, environment) == "1") return true;
  const bool sets_locale = std::any_of(
      invocation.assignments.begin(), invocation.assignments.end(), [](const std::string& word) {
        return word.starts_with("LC_ALL=") || word.starts_with("LC_NUMERIC=") ||
               word.starts_with("LANG=");
      });
  // Without a locale assignment in the command, ohmlet's locale is taken to be this process's own,
  // whose separator the caller then uses.
  if (!sets_locale) return false;
  std::string locale;
  // In the order of precedence of the locale variables, an empty one counting as unset. An
  // LC_ALL=de_DE.UTF-8 in the environment therefore outweighs a LANG=C in the command, and the
  // point is not forced.
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const std::optional<std::string> value = VariableFor(invocation, name, environment);
    if (value && !value->empty()) {
      locale = *value;
      break;
    }
  }
  // Nothing set at all means the C locale as well. The "C." prefix takes in names such as C.UTF-8.
  return locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

// A program path as MRTG's shell would find it; empty when it is fine.
struct ProgramFinding {
  // Goes into the report as a finding, so the target is no longer sound.
  std::u16string finding;
  // Is shown among the target's lines but leaves the target sound.
  std::u16string note;
};

// What is wrong with a program file, and what MRTG's shell then says on
// standard error, which MRTG does not log; empty when it runs. Any execute
// permission counts: whose it is depends on the user MRTG runs as.
std::u16string_view ExecutableFault(const std::filesystem::path& path) {
  std::error_code error;
  // The overload with an error code reports failure in the returned status instead of throwing. It
  // follows links, so a link to a program is judged by the program.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return u"does not exist: MRTG's shell says \"not found\"";
  if (!std::filesystem::is_regular_file(status)) {
    return u"is not a file: MRTG's shell says \"Permission denied\"";
  }
  using std::filesystem::perms;
  // One execute bit of the three is enough: mode 0744 passes and 0644 does not.
  if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) ==
      perms::none) {
    return u"is not executable: MRTG's shell says \"Permission denied\"";
  }
  return {};
}

// Three cases, in this order: a bare name is looked up in PATH, a relative path is a finding
// without a look at the file, and an absolute path has its file examined.
ProgramFinding CheckProgram(const std::string& program, const CheckEnvironment& environment) {
  const std::filesystem::path path(program);
  const std::u16string shown = Escaped(program);
  // "ohmlet" has no parent path, but "./ohmlet" has one and falls to the relative case below.
  if (!path.has_parent_path()) {
    constexpr char kListSeparator = std::filesystem::path::preferred_separator == '\\' ? ';' : ':';
    // Kept in a string of its own because `rest` and `folder` are views into it.
    const std::string list = environment.variable ? environment.variable("PATH").value_or("") : "";
    std::string_view rest = list;
    while (!rest.empty()) {
      const std::size_t end = rest.find(kListSeparator);
      const std::string_view folder = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (folder.empty()) continue;
      const std::filesystem::path candidate = std::filesystem::path(folder) / path;
      // A candidate that is missing, a folder or not executable does not end the search, since a
      // later folder may hold one that runs.
      if (ExecutableFault(candidate).empty()) {
        return {{},
                u"note: " + shown + u" is named without a folder; here it is " +
                    Escaped(candidate.string()) +
                    u", but MRTG's shell looks in MRTG's own PATH: an absolute path is safer"};
      }
    }
    return {u"the program " + shown +
                u" is named without a folder and no folder of PATH holds it: MRTG's shell "
                u"says \"not found\" on standard error only and MRTG logs a failed reading; "
                u"give its absolute path",
            {}};
  }
  if (path.is_relative()) {
    return {u"the program path " + shown +
                u" is relative: MRTG's shell looks for it from MRTG's working directory; give "
                u"its absolute path",
            {}};
  }
  const std::u16string_view fault = ExecutableFault(path);
  if (fault.empty()) return {};
  return {u"the program " + shown + u" " + std::u16string(fault) +
              u" on standard error only, and MRTG logs a failed reading",
          {}};
}

// The value of a row of the explanation's fetch section ("  failed  ...").
std::optional<std::u16string> ExplanationRow(std::u16string_view text, std::u16string_view label) {
  // The newline and two blanks tie the label to the start of a row, and the blank after it keeps a
  // longer word from matching. The very first row of the text has no newline before it and is
  // never found.
  const std::u16string start = u"\n  " + std::u16string(label) + u" ";
  const std::size_t at = text.find(start);
  if (at == std::u16string_view::npos) return std::nullopt;
  std::u16string_view row = text.substr(at + start.size());
  // On the last row find gives npos, and substr then keeps all that is left.
  row = row.substr(0, row.find(u'\n'));
  while (!row.empty() && row.front() == u' ') row.remove_prefix(1);
  return std::u16string(row);
}

// The notes the explanation gives for a value line: why it is the default
// or UNKNOWN, what the lookup passed over, the suggestions. Not the field's
// own line and not the grapher's warning, which the check words itself.
std::vector<std::u16string> ValueNotes(std::u16string_view text, std::size_t line_number) {
  std::vector<std::u16string> notes;
  const std::u16string start = u"\n  line " + Decimal(line_number) + u": ";
  std::size_t at = text.find(start);
  if (at == std::u16string_view::npos) return notes;
  // Steps from the newline before the value line to the one at its end. The search starts at `at +
  // 1` because `at` is itself a newline.
  at = text.find(u'\n', at + 1);
  // Notes are the rows indented by four blanks right below the value line; the first row with less
  // indent ends them.
  while (at != std::u16string_view::npos && text.substr(at + 1, 4) == u"    ") {
    const std::size_t end = text.find(u'\n', at + 1);
    // Offset 5 skips the newline and the four blanks. If the text ends without a newline, `end` is
    // npos, the oversized count is cut to the rest of the text, and the loop stops.
    const std::u16string_view note = text.substr(at + 5, end - at - 5);
    if (!note.starts_with(u"field ") && !note.starts_with(u"warning: ")) notes.emplace_back(note);
    at = end;
  }
  return notes;
}

// The whole text has to be a number. from_chars ignores the locale and reads a point only, so
// "12.5" is read, while "12,5", "100 " and an empty text give nothing.
std::optional<double> NumberOf(std::string_view text) {
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// One target's findings and the lines that tell about it.
struct TargetReport {
  // Findings and plain lines together, in the order they were made. A line pushed here directly is
  // shown but not counted.
  std::vector<std::u16string> lines;
  // Decides whether the target is sound, so findings have to go through Finding to be counted.
  std::size_t findings = 0;

  void Finding(std::u16string text) {
    lines.push_back(u"finding: " + std::move(text));
    ++findings;
  }
};

// The MaxBytes findings: none set, one that is no number, a value above it.
void CheckMaxBytes(const MrtgTarget& target, const std::vector<std::u16string>& values,
                   TargetReport& report) {
  const std::u16string name = Escaped(target.name);
  const std::optional<std::string_view> both = target.Get("maxbytes");
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Value 1 has the keyword "maxbytes1" and value 2 "maxbytes2"; either one takes precedence
    // over the common "maxbytes" for its own value.
    const std::string own_keyword = "maxbytes" + std::to_string(i + 1);
    const std::optional<std::string_view> own = target.Get(own_keyword);
    const std::optional<std::string_view> limit = own ? own : both;
    const std::u16string keyword =
        (own ? u"MaxBytes" + Decimal(i + 1) : std::u16string(u"MaxBytes")) + u"[" + name + u"]";
    if (!limit) {
      const std::u16string keyword_name = u"MaxBytes[" + name + u"]";
      std::u16string finding = u"no " + keyword_name + u": MRTG stops with \"";
      finding += keyword_name;
      finding += u"\" not specified";
      report.Finding(std::move(finding));
      // One such finding is enough: it names the common MaxBytes, which would be the missing
      // keyword for the other value too.
      return;
    }
    const std::optional<double> max = NumberOf(*limit);
    if (!max) {
      report.Finding(keyword + u" is no number: " + Escaped(*limit));
      // The other value is still checked, as it may have a limit of its own.
      continue;
    }
    // A value in another form, such as one with a decimal comma, has no number to compare and is
    // passed over here.
    if (FormOfLine(values[i]) != LineForm::kNumber) continue;
    const std::optional<double> value = NumberOf(text::EncodeUtf8(values[i]));
    // A value equal to the limit passes: with MaxBytes 100, 100 is fine and 100.5 is a finding.
    if (value && *value > *max) {
      report.Finding(u"value " + Decimal(i + 1) + u", " + text::EscapeForTerminal(values[i]) +
                     u", is above " + keyword + u" " + Escaped(*limit) +
                     u": MRTG drops a reading above MaxBytes as if the poll had failed");
    }
  }
}

// Options are compared as whole words. "growright, gauge" splits into "growright", an empty word
// and "gauge", and the empty one matches nothing.
bool HasGauge(std::string_view options) {
  std::size_t at = 0;
  while (at < options.size()) {
    const std::size_t end = options.find_first_of(", \t", at);
    const std::string_view option = options.substr(at, end - at);
    if (text::EqualIgnoringAsciiCase(option, std::string_view("gauge"))) return true;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

// The poll ohmlet makes with these arguments, and what MRTG makes of it.
void CheckPoll(const MrtgTarget& target, const Invocation& invocation,
               const CheckEnvironment& environment, TargetReport& report) {
  const std::vector<std::string>& arguments = invocation.arguments;
  // Tested before the arguments are indexed below, and before anything is fetched.
  if (arguments.size() < 2) {
    report.Finding(u"ohmlet is given " + Decimal(arguments.size()) +
                   (arguments.size() == 1 ? u" argument" : u" arguments") +
                   u": with fewer than two (HOST FIELD1) it writes its usage text, not a report");
    return;
  }
  // ohmlet's own argument rules: the host, one or two names; the uptime and
  // the name, lines 3 and 4, are copied and never looked at by MRTG's graphs.
  const std::u16string host = text::DecodeUtf8(arguments[0]);
  const std::u16string name1 = text::DecodeUtf8(arguments[1]);
  std::optional<std::u16string> name2;
  if (arguments.size() >= 3) name2 = text::DecodeUtf8(arguments[2]);
  // The second name is passed as a view into `name2`, so `name2` has to live as long as `names` is
  // used. A missing third argument stays nullopt, which differs from an empty name.
  const poll::FieldNames names{name1,
                               name2 ? std::optional<std::u16string_view>(*name2) : std::nullopt};
  const poll::LazySeparator separator = PointForced(invocation, environment)
                                            ? poll::LazySeparator(u".")
                                            : environment.decimal_separator;

  // The steady clock is not moved by changes to the system time, so the duration cannot come out
  // negative.
  const auto started = std::chrono::steady_clock::now();
  // This really contacts the host, once per target. The explanation and the lookups below share
  // this one reply, so they speak of the same values.
  const http::HttpResult result = poll::FetchStatusReply(host);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  const PollExplanation explanation = ExplainPoll(host, names, result, elapsed, separator);
  // Empty in two cases: the fetch failed, or it succeeded without a usable status text. The
  // explanation words the first in its "failed" row and the second in its "status" row.
  const std::optional<std::u16string> status_text = poll::StatusTextOf(result);
  if (!status_text) {
    const std::optional<std::u16string> cause = result.ok()
                                                    ? ExplanationRow(explanation.text, u"status")
                                                    : ExplanationRow(explanation.text, u"failed");
    report.Finding(u"the poll fails: " +
                   text::EscapeForTerminal(
                       cause.value_or(text::DecodeUtf8(http::HttpFailureText(result.failure)))) +
                   u"; ohmlet writes nothing and MRTG logs a failed reading");
    // Without values there is nothing to look up or to hold against MaxBytes. The caller still
    // checks the Options.
    return;
  }
  const json::JsonDocument document = json::ReadDocument(*status_text);
  // Uses the same separator as the explanation above, so the values here and the explanation's are
  // formatted alike.
  const poll::FieldLookup lookups[] = {poll::LookUpField(document.Root(), names.name1, separator),
                                       poll::LookUpField(document.Root(), names.name2, separator)};
  const std::vector<std::u16string> values = {lookups[0].text, lookups[1].text};
  report.lines.push_back(u"ohmlet writes " + text::EscapeForTerminal(values[0]) + u" and " +
                         text::EscapeForTerminal(values[1]));

  for (std::size_t i = 0; i < 2; ++i) {
    const poll::FieldLookup& found = lookups[i];
    // A field that was found needs no finding, and neither does a name that was not given. The
    // second case also guards `arguments[i + 1]` below, since with two arguments there is no third
    // to quote.
    if (found.missing == poll::Missing::kNone || found.missing == poll::Missing::kNoFieldName) {
      continue;
    }
    std::u16string finding = u"field " + Decimal(i + 1) + u" " +
                             Quoted(text::EscapeForTerminal(text::DecodeUtf8(arguments[i + 1]))) +
                             u" gives";
    // The explanation counts its value lines from 1, hence `i + 1`.
    const std::vector<std::u16string> notes = ValueNotes(explanation.text, i + 1);
    for (std::size_t n = 0; n < notes.size(); ++n) {
      finding += n == 0 ? u" " : u"; ";
      finding += text::EscapeForTerminal(notes[n]);
    }
    // With no notes to quote, the finding ends with the text that ohmlet writes for the field.
    if (notes.empty()) finding += u" " + text::EscapeForTerminal(found.text);
    report.Finding(std::move(finding));
  }
  // One finding covers both values, since the separator is the same for the two.
  if (FormOfLine(values[0]) == LineForm::kDecimalComma ||
      FormOfLine(values[1]) == LineForm::kDecimalComma) {
    report.Finding(
        u"ohmlet writes a decimal comma (the locale's separator) and MRTG reads only a point: "
        u"put LANG=C in front of the command or set OHMLET_DECIMAL_POINT=1 in MRTG's "
        u"environment");
  }
  CheckMaxBytes(target, values, report);
}

void CheckOhmletTarget(const MrtgTarget& target, const Invocation& invocation,
                       const CheckEnvironment& environment, TargetReport& report) {
  // A finding about the program does not stop the poll: the poll is made by this process and does
  // not need the program file.
  const ProgramFinding program = CheckProgram(invocation.program, environment);
  if (!program.finding.empty()) report.Finding(program.finding);
  if (!program.note.empty()) report.lines.push_back(program.note);
  CheckPoll(target, invocation, environment, report);
  // The Options already hold the "_", "^" and "$" defaults, so a gauge set there counts. No
  // Options at all reads as an empty list and is a finding.
  if (!HasGauge(target.Get("options").value_or(""))) {
    report.Finding(u"no \"gauge\" in Options[" + Escaped(target.name) +
                   u"]: MRTG takes the readings for counters and draws their rate of change, "
                   u"not the readings");
  }
}

// The words may carry a verb: 1 gives "1 target runs", 0 and 2 give "0 targets run" and "2 targets
// run".
std::u16string Plural(std::size_t count, std::u16string_view one, std::u16string_view many) {
  return Decimal(count) + u" " + std::u16string(count == 1 ? one : many);
}

}  // namespace

// Each target ends in one of three ways: skipped, not checked, or checked as an ohmlet target. The
// counts for the last line are kept along the way.
MrtgCheck CheckMrtgConfig(const MrtgConfig& config, const CheckEnvironment& environment) {
  MrtgCheck check;
  std::u16string& out = check.text;
  std::size_t ohmlet_targets = 0;
  std::size_t sound_targets = 0;
  std::size_t unsound = 0;  // ohmlet targets with findings, and unread ones that may be
  std::size_t findings = 0;
  std::size_t skipped = 0;
  std::size_t not_checked = 0;
  if (!config.work_dir.empty()) out += u"WorkDir " + Escaped(config.work_dir) + u"\n";
  for (const std::string& problem : config.problems) {
    out += u"problem: " + Escaped(problem) + u"\n";
  }
  for (const MrtgTarget& target : config.targets) {
    out += u"\nTarget[" + Escaped(target.name) + u"]  " + Escaped(target.place.file) + u", line " +
           Decimal(target.place.line) + u"\n";
    // Keywords are stored in lower case. A target can lack this one when its lines set other
    // keywords only.
    const std::optional<std::string_view> value = target.Get("target");
    const std::optional<TargetCommand> command =
        value ? CommandOfTarget(*value) : std::optional<TargetCommand>();
    if (!command) {
      out += value ? u"  skipped: no backtick command, MRTG reads this target itself\n"
                   : u"  skipped: no Target line\n";
      ++skipped;
      continue;
    }
    // A command that was already refused is not split; the empty ShellWords stands in for its
    // words.
    const ShellWords words =
        command->refusal.empty() ? SplitShellWords(command->command) : ShellWords{};
    // Refers to a string inside `command` or `words`, both of which live to the end of this pass
    // of the loop.
    const std::string& refusal = command->refusal.empty() ? words.refusal : command->refusal;
    if (!refusal.empty()) {
      out += u"  not checked: " + Escaped(refusal) +
             u", which this check does not read; the command was not run\n";
      ++not_checked;
      // A command that may run ohmlet cannot be called sound.
      if (command->command.find("ohmlet") != std::string::npos) ++unsound;
      continue;
    }
    const Invocation invocation = InvocationOf(words.words);
    if (!RunsOhmlet(invocation)) {
      out += u"  skipped: it runs " + Escaped(invocation.program) + u", not ohmlet; not run\n";
      ++skipped;
      continue;
    }
    // From here on the target ends up either sound or with findings, so the summary can get the
    // number with findings by subtraction.
    ++ohmlet_targets;
    std::u16string runs = u"  runs";
    // Shows all the words, the assignments and `env` included, and not just the program and its
    // arguments.
    for (const std::string& word : words.words) runs += u" " + Escaped(word);
    out += runs + u"\n";
    TargetReport report;
    CheckOhmletTarget(target, invocation, environment, report);
    for (const std::u16string& line : report.lines) out += u"  " + line + u"\n";
    // Notes do not count here: a target may show a note about PATH and still be sound.
    if (report.findings == 0) {
      out += u"  sound\n";
      ++sound_targets;
    } else {
      ++unsound;
      findings += report.findings;
    }
  }
  // Three ohmlet targets, one of them with two findings, read "3 targets run ohmlet: 2 sound, 1
  // with 2 findings; 0 skipped, 0 not checked".
  out += u"\n" + Plural(ohmlet_targets, u"target runs", u"targets run") + u" ohmlet: " +
         Decimal(sound_targets) + u" sound, " + Decimal(ohmlet_targets - sound_targets) +
         u" with " + Plural(findings, u"finding", u"findings") + u"; " + Decimal(skipped) +
         u" skipped, " + Decimal(not_checked) + u" not checked";
  if (!config.problems.empty()) {
    out +=
        u"; " + Plural(config.problems.size(), u"problem", u"problems") + u" in the configuration";
  }
  out += u"\n";
  // Skipped targets do not count against the result, nor do unchecked ones whose command does not
  // mention ohmlet. A single problem line does, even if all the targets are sound.
  check.sound = unsound == 0 && config.problems.empty();
  return check;
}

}  // namespace ohmlet::fields
