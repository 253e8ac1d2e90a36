// The values section of an explanation: each line of the report with where
// it came from, or why it is the default or UNKNOWN, in words taken from
// what the lookup itself reports, so that the explanation can never tell
// another story than the report; and a warning where a grapher will not
// graph the line as a number.
#include <algorithm>

#include "fields/explain_parts.h"
#include "text/ascii.h"

namespace ohmlet::fields {
namespace detail {
namespace {

using poll::FieldLookup;
using poll::Missing;
using poll::PassedOver;
using poll::PortRef;
using poll::Selector;
using poll::ValueSource;

// "ports[2] (Port 2, Dev "CC")": a port as a person finds it on the page.
std::u16string PortDescription(const PortRef& port) {
  // An empty Port or Dev becomes the bare word none, while a Dev that is present is quoted, so a
  // missing Dev reads differently from a Dev whose text is "none".
  return u"ports[" + Decimal(port.position) + u"] (Port " +
         (port.port.empty() ? u"none" : port.port) + u", Dev " +
         (port.dev.empty() ? u"none" : Quoted(port.dev)) + u")";
}

// Names the kind of a value that gave no usable text. A null pointer is treated as kEmpty, so it
// and each kind without a case of its own come out as "the empty text"; callers ask only about
// values already found to give no text.
std::u16string_view WhatItHolds(const json::JsonValue* value) {
  switch (value != nullptr ? value->kind() : json::Kind::kEmpty) {
    case json::Kind::kNull:
      return u"null";
    case json::Kind::kObject:
      return u"an object";
    case json::Kind::kArray:
      return u"a list";
    default:
      return u"the empty text";
  }
}

// Why a port was passed over for a plain name, or left out of a sum.
std::u16string PassedOverNote(const PassedOver& passed, std::u16string_view field, bool sum) {
  // The port and the verdict are the same in each branch; only the reason between them changes.
  // The default branch covers the reasons where the field exists but gives no text, and there the
  // value's kind is the explanation.
  const std::u16string port = PortDescription(passed.port);
  const std::u16string_view verdict = sum ? u": left out" : u": passed over";
  switch (passed.why) {
    case Missing::kNoField:
      return port + u" has no field " + Quoted(field) + std::u16string(verdict);
    case Missing::kNotANumber:
      return port + u" has " + Quoted(field) + u", but it is no number" + std::u16string(verdict);
    default:
      return port + u" has it, but it holds " + std::u16string(WhatItHolds(passed.field)) +
             std::u16string(verdict);
  }
}

// The passed-over notes of a lookup, and how many more ports there were.
void AddPassedOver(const FieldLookup& found, bool sum, std::vector<std::u16string>& notes) {
  for (const PassedOver& passed : found.passed_over) {
    notes.push_back(PassedOverNote(passed, found.selector.field, sum));
  }
  // The lookup's count can exceed the notes it kept: with a count of 12 and 5 kept, the line says
  // "and 7 more". Both are unsigned, so the comparison must come before the subtraction.
  if (found.passed_over_count > found.passed_over.size()) {
    notes.push_back(u"and " + Decimal(found.passed_over_count - found.passed_over.size()) +
                    (sum ? u" more ports left out" : u" more ports passed over"));
  }
}

// Why the value is the default or UNKNOWN, in one note.
std::u16string WhyMissing(const FieldLookup& found) {
  const Selector& selector = found.selector;
  const std::u16string_view field = selector.field;
  // Not each failed lookup settles on a port, so the description falls back to "the place" instead
  // of reading an empty optional.
  const std::u16string at_fault = found.port ? PortDescription(*found.port) : u"the place";
  std::u16string lead = found.source == ValueSource::kUnknown ? u"UNKNOWN: " : u"the default 0: ";
  switch (found.missing) {
    case Missing::kNone:
    case Missing::kNoFieldName:
      return lead + u"no field name was given";
    case Missing::kNoPortList:
      return lead + (selector.scope == Selector::Scope::kDevstatus
                         ? u"the page read has no \"devstatus\" object"
                         : u"the page read has no \"devstatus\" object with a \"ports\" list");
    case Missing::kNoSuchPort:
      // The braces choose the std::int64_t overload of Decimal, which also has one for
      // std::size_t, and they refuse a narrowing conversion.
      return lead + u"no port has \"Port\" " + Decimal(std::int64_t{selector.port_number});
    case Missing::kNoSuchDevice:
      return lead + u"no port has \"Dev\" " + Quoted(selector.device) +
             u" (the kind is matched exactly, letter case included)";
    case Missing::kNoField:
      // A plain name is searched for across the ports, so its failure is told of all of them. A
      // selector names one place, so its failure is told of "devstatus" or of the port at fault.
      if (!found.IsSelector()) return lead + u"no port has a field " + Quoted(field);
      if (selector.scope == Selector::Scope::kDevstatus) {
        return lead + u"\"devstatus\" has no field " + Quoted(field);
      }
      return lead + at_fault + u" has no field " + Quoted(field);
    case Missing::kNoTextForm:
    case Missing::kEmptyText:
      if (!found.IsSelector()) return lead + u"no port gives " + Quoted(field) + u" as text";
      return lead + at_fault + u" has " + Quoted(field) + u", but it holds " +
             std::u16string(WhatItHolds(found.field));
    case Missing::kNotANumber:
      return lead + at_fault + u" holds " + Quoted(field) +
             u" as text that is no number; a selector writes numbers only";
    case Missing::kNoNumericAddend:
      return lead + u"no port of Dev " + Quoted(selector.device) + u" gives a number for " +
             Quoted(field);
    case Missing::kSumOutOfRange:
      return lead + u"the sum is beyond the range of a double";
  }
  // Reached only for a reason that no case above returns for; the note is then the lead alone.
  return lead;
}

// The hint for a plain name that no port has but "devstatus" itself does,
// from the lookup of the selector that would read it there.
std::optional<std::u16string> DevstatusHint(const FieldLookup& found,
                                            const json::JsonDocument& document) {
  // The hint is for a plain name that no port has at all. If some port has the field but gives no
  // text for it, the reason is a different one and no hint is given.
  if (found.IsSelector() || found.missing != Missing::kNoField) return std::nullopt;
  const std::u16string argument = std::u16string(found.selector.field) + u"@devstatus";
  // Runs the real lookup on the suggested argument, so the hint agrees with what that argument
  // would do. Only the scope, field and source of the result are used, never its text, so the
  // separator passed here does not show.
  const FieldLookup own = poll::LookUpField(document.Root(), argument, u".");
  // The hint holds only if the built argument was taken as a "devstatus" selector and the field
  // exists there.
  if (own.selector.scope != Selector::Scope::kDevstatus || own.field == nullptr) {
    return std::nullopt;
  }
  // Having the field is not enough for a selector: it writes numbers only, so the source decides
  // between "reads it" and a word that it would write UNKNOWN.
  return u"\"devstatus\" itself has " + Quoted(found.selector.field) +
         u", but a plain name is looked for in the ports only; the argument " + argument +
         (own.source == ValueSource::kDevstatus
              ? u" reads it"
              : u" holds no number there, so it would write UNKNOWN");
}

// The notes for one looked-up value, and the suggestions and remarks that
// help where a name is not found.
std::vector<std::u16string> ProvenanceNotes(const FieldLookup& found,
                                            const json::JsonDocument& document,
                                            const ReadingOutcome& reading) {
  std::vector<std::u16string> notes;
  const std::u16string_view field = found.selector.field;
  // The three sources that gave a value return from inside the switch. Only the default and
  // UNKNOWN go on to the reasons and suggestions below.
  switch (found.source) {
    case ValueSource::kPort:
      // Relies on the lookup setting a port whenever the source is kPort; the optional is read
      // without a test.
      notes.push_back(u"from " + PortDescription(*found.port));
      AddPassedOver(found, false, notes);
      return notes;
    case ValueSource::kDevstatus:
      notes.push_back(u"from \"devstatus\" itself");
      return notes;
    case ValueSource::kSum: {
      std::u16string sum = u"the sum of " + Quoted(field) + u" over " +
                           Decimal(found.addends.size()) +
                           (found.addends.size() == 1 ? u" port" : u" ports") + u" of Dev " +
                           Quoted(found.selector.device) + u":";
      for (const PortRef& port : found.addends) {
        sum += u' ';
        sum += PortDescription(port);
      }
      notes.push_back(std::move(sum));
      AddPassedOver(found, true, notes);
      return notes;
    }
    case ValueSource::kDefault:
    case ValueSource::kUnknown:
      break;
  }
  notes.push_back(WhyMissing(found));
  // A failed sum still speaks of ports "left out", as a successful one does, so the flag comes
  // from the selector's scope, the source being UNKNOWN or the default by now.
  AddPassedOver(found, found.selector.scope == Selector::Scope::kDeviceSum, notes);

  const std::vector<std::u16string>& cut_off = reading.cut_off.keys;
  // The match is exact, letter case included. Without this note a name that does stand on the
  // page, but after the failure, would seem to be absent from it.
  if (reading.stopped && std::find(cut_off.begin(), cut_off.end(), field) != cut_off.end()) {
    notes.push_back(Quoted(field) + u" stands after the point where the reading stopped (line " +
                    Decimal(reading.stop_place.line) + u", column " +
                    Decimal(reading.stop_place.column) + u"), so it was never read");
  }
  if (found.missing == Missing::kNoField) {
    if (const json::Maybe<json::JsonArray> ports = poll::PortList(document.Root())) {
      // Keys differing only in case come first, then near spellings; the comparison below picks
      // the wording for each. For the name "watts", the key "Watts" differs only in letter case,
      // while "wats" is a near spelling.
      for (const std::u16string& key : Suggestions(field, *ports)) {
        notes.push_back(u"did you mean " + Quoted(key) +
                        (text::EqualIgnoringAsciiCase(key, field)
                             ? u"? It differs only in letter case"
                             : u"? A near spelling"));
      }
    }
    if (std::optional<std::u16string> hint = DevstatusHint(found, document)) {
      notes.push_back(std::move(*hint));
    }
  }
  return notes;
}

// An empty view means that no warning is due, which is how ExplainValue tells a plain number from
// the other forms.
std::u16string_view FormWarning(LineForm form) {
  switch (form) {
    case LineForm::kNumber:
      return {};
    case LineForm::kUnknown:
      return u"the grapher logs UNKNOWN as an unknown value (MRTG's own log repeats the last "
             u"reading; only rrdtool mode keeps a gap)";
    case LineForm::kBoolean:
      return u"True or False is text to the grapher, not a number: it will not graph it";
    case LineForm::kENotation:
      return u"E notation: the grapher reads only the digits before the E (1E-07 as 1)";
    case LineForm::kDecimalComma:
      return u"a decimal comma (the locale's separator): the grapher reads it as no number; run "
             u"it with a point as decimal separator (env OHMLET_DECIMAL_POINT=1, or LANG=C)";
    case LineForm::kText:
      return u"text, not a number: the grapher will not graph it";
  }
  return {};
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Digits from `at`; how many.
std::size_t DigitRun(std::u16string_view text, std::size_t at) {
  // A start equal to the text's size is allowed and gives 0, which FormOfLine needs when a
  // separator ends the line.
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - at;
}

}  // namespace

// Writes the report's line first, then the argument, the notes and last the warning. Page and
// argument text goes through AddLine to be escaped; the lines appended directly to `out` hold only
// fixed words.
void ExplainValue(std::size_t line_number, std::optional<std::u16string_view> argument,
                  const FieldLookup& found, const json::JsonDocument& document,
                  const ReadingOutcome& reading, std::u16string& out) {
  AddLine(out, u"  line " + Decimal(line_number) + u": ", found.text);
  if (!argument) {
    out += u"    the default 0: no second field name was given\n";
    return;
  }
  AddLine(out, u"    ",
          u"field " + Quoted(*argument) + (found.IsSelector() ? u", a selector" : u""));
  for (const std::u16string& note : ProvenanceNotes(found, document, reading)) {
    AddLine(out, u"    ", note);
  }
  // Judges the very text of the report line, so a decimal comma or E notation is caught as it
  // would be written.
  if (const std::u16string_view warning = FormWarning(FormOfLine(found.text)); !warning.empty()) {
    out += u"    warning: ";
    out += warning;
    out += u'\n';
  }
}

}  // namespace detail

// Scans once from left to right, `at` moving over an optional minus, the whole digits, a separator
// with its fraction, and an exponent. A form other than text is returned only when the scan ends
// exactly at the end of the line.
LineForm FormOfLine(std::u16string_view line) {
  if (line == u"UNKNOWN") return LineForm::kUnknown;
  if (line == u"True" || line == u"False") return LineForm::kBoolean;
  // substr(0, 1) is valid on an empty line too. A leading plus is not skipped, so "+5" ends up as
  // text.
  std::size_t at = line.substr(0, 1) == u"-" ? 1 : 0;
  const std::size_t whole = detail::DigitRun(line, at);
  at += whole;
  // "-12" ends here with two digits. An empty line and a lone "-" also reach the end, but without
  // digits, and become text below.
  if (at == line.size() && whole > 0) return LineForm::kNumber;
  char16_t separator = 0;
  std::size_t fraction = 0;
  if (at < line.size() && (line[at] == u'.' || line[at] == u',')) {
    separator = line[at];
    fraction = detail::DigitRun(line, at + 1);
    at += 1 + fraction;
  }
  // Digits must come before the separator: ".5" is no number to a grapher.
  if (whole == 0) return LineForm::kText;
  // A line of digits alone has already returned, so a separator was read if the end is reached
  // here. "5." has no fraction and is text, "3,5" is a decimal comma and "3.5" a number.
  if (at == line.size()) {
    if (fraction == 0) return LineForm::kText;
    return separator == u',' ? LineForm::kDecimalComma : LineForm::kNumber;
  }
  // For "1E-07" the scan passes the E and the sign, then finds two digits up to the end. "1E" has
  // no exponent digits and "1E5x" has a rest, so both are text. "1,5E-07" counts as E notation,
  // its comma not being reported.
  if (line[at] == u'E' || line[at] == u'e') {
    ++at;
    if (at < line.size() && (line[at] == u'+' || line[at] == u'-')) ++at;
    const std::size_t exponent = detail::DigitRun(line, at);
    if (exponent > 0 && at + exponent == line.size()) return LineForm::kENotation;
  }
  return LineForm::kText;
}

}  // namespace ohmlet::fields
