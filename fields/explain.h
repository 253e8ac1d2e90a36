// Explaining one poll of ohmlet to a person at a terminal: how the fetch went,
// how the page read, and where each value of the report came from or why it
// is the default. ohmlet itself stays silent for the grapher's sake; this is
// where a person finds out what a poll did.
#ifndef OHMLET_FIELDS_EXPLAIN_H_
#define OHMLET_FIELDS_EXPLAIN_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/client.h"
#include "poll/lookup.h"

namespace ohmlet::fields {

// Where a position stands in a text, both counted from 1: the line (LF, CR LF
// and a lone CR each end one) and the 16-bit unit within it.
struct TextPlace {
  std::size_t line = 1;
  std::size_t column = 1;
};

// The place of a 1-based cursor position, as the reader's log gives them. A
// position past the end is the place just after the last character.
TextPlace PlaceOf(std::u16string_view text, std::int64_t position);

// What a grapher makes of a value line.
enum class LineForm {
  kNumber,        // a plain decimal number: "18", "-0.5", "53.6"
  kUnknown,       // "UNKNOWN", which a grapher logs as an unknown value
  kBoolean,       // "True" or "False"
  kENotation,     // a number in E notation, such as "1E-07"
  kDecimalComma,  // a number written with a comma, such as "53,6"
  kText,          // anything else
};

LineForm FormOfLine(std::u16string_view line);

// The explanation of a poll whose fetch has already run.
struct PollExplanation {
  std::u16string text;          // for a terminal; lines end in LF
  bool report_written = false;  // whether ohmlet writes its report for this poll
};

// Explains the poll `ohmlet host name1 [name2]` from the exchange it ended
// with and the time the fetch took: the fetch, and for a 200 reply the
// reading of the page and each value. The page is read once, as ohmlet
// reads it, and each value looked up once with LookUpField, the same names
// and separator: the value lines are the ones ohmlet writes. Every text from
// outside (the page's, the reply's, the command line's) is shown escaped for
// the terminal (text::EscapeForTerminal), the excerpts of the page too, with
// the caret under the excerpt in the columns the escaped text takes.
PollExplanation ExplainPoll(std::u16string_view host, const poll::FieldNames& names,
                            const http::HttpResult& result, std::chrono::milliseconds elapsed,
                            const poll::LazySeparator& decimal_separator);

}  // namespace ohmlet::fields

#endif  // OHMLET_FIELDS_EXPLAIN_H_
