// The explanation of a poll: the fetch, the reading and the values, each a
// section of its own file, over one reading of the page and one lookup of
// each value, the very ones ohmlet makes.
#include "fields/explain.h"

#include "fields/explain_parts.h"
#include "poll/fetch.h"
#include "text/decimal.h"
#include "text/terminal.h"
#include "text/utf.h"

namespace ohmlet::fields {
namespace detail {

std::u16string Widen(std::string_view narrow) { return text::DecodeUtf8(narrow); }

std::u16string Decimal(std::int64_t number) { return text::DecimalText(number); }

std::u16string Quoted(std::u16string_view text) {
  std::u16string quoted;
  quoted.reserve(text.size() + 2);
  quoted += u'"';
  quoted += text;
  quoted += u'"';
  return quoted;
}

void AddLine(std::u16string& out, std::u16string_view indent, std::u16string_view text) {
  out += indent;
  out += text::EscapeForTerminal(text);
  out += u'\n';
}

void AddRow(std::u16string& out, std::u16string_view label, std::u16string_view value) {
  constexpr std::size_t kLabelWidth = 14;
  std::u16string indent = u"  ";
  indent += label;
  indent.append(label.size() < kLabelWidth ? kLabelWidth - label.size() : 1, u' ');
  AddLine(out, indent, value);
}

}  // namespace detail

PollExplanation ExplainPoll(std::u16string_view host, const poll::FieldNames& names,
                            const http::HttpResult& result, std::chrono::milliseconds elapsed,
                            const poll::LazySeparator& decimal_separator) {
  PollExplanation explanation;
  std::u16string& out = explanation.text;
  if (!detail::ExplainFetch(host, result, elapsed, out)) {
    out +=
        u"\nohmlet writes nothing for this poll: the grapher logs it as unknown (MRTG's own log "
        u"repeats the last reading; only rrdtool mode keeps a gap)\n";
    return explanation;
  }
  // Read as ohmlet reads it: the same decoding, the same reader, the same
  // lookup, once each; the value lines are the lookups' texts.
  const std::u16string status_text = poll::StatusTextOf(result).value_or(std::u16string());
  const json::JsonDocument document = json::ReadDocument(status_text);
  const detail::ReadingOutcome reading = detail::ExplainReading(status_text, document, out);
  const poll::FieldLookup value1 =
      poll::LookUpField(document.Root(), names.name1, decimal_separator);
  const poll::FieldLookup value2 =
      poll::LookUpField(document.Root(), names.name2, decimal_separator);

  out += u"\nValues (the report's first two lines)\n";
  detail::ExplainValue(1, names.name1, value1, document, reading, out);
  detail::ExplainValue(2, names.name2, value2, document, reading, out);
  out += u"\nohmlet writes its report for this poll\n";
  explanation.report_written = true;
  return explanation;
}

}  // namespace ohmlet::fields
