// Internal to fields/: the sections of a poll's explanation, one file each,
// and the few text pieces they share. ExplainPoll (fields/explain.h) puts
// them together.
#ifndef OHMLET_FIELDS_EXPLAIN_PARTS_H_
#define OHMLET_FIELDS_EXPLAIN_PARTS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fields/explain.h"
#include "http/client.h"
#include "json/reader.h"
#include "poll/lookup.h"

namespace ohmlet::fields::detail {

// UTF-8 to 16-bit text.
std::u16string Widen(std::string_view narrow);

// A count or a number in decimal.
std::u16string Decimal(std::int64_t number);
inline std::u16string Decimal(std::size_t number) {
  return Decimal(static_cast<std::int64_t>(number));
}

// The text between double quotes.
std::u16string Quoted(std::u16string_view text);

// One line of the explanation: the indent and the text, which may hold the
// page's or the command line's text, escaped for the terminal
// (text::EscapeForTerminal), then the line end. Every line that shows text
// from outside goes through here or AddRow.
void AddLine(std::u16string& out, std::u16string_view indent, std::u16string_view text);

// One "  label  value" line of a section, labels aligned, the value escaped
// as AddLine does.
void AddRow(std::u16string& out, std::u16string_view label, std::u16string_view value);

// The fetch section (explain_fetch.cpp); true when ohmlet goes on to read
// the page.
bool ExplainFetch(std::u16string_view host, const http::HttpResult& result,
                  std::chrono::milliseconds elapsed, std::u16string& out);

// The keys that stand after the point where a reading stopped, in the
// page's order, each once, as the reader itself reads them.
struct KeysCutOff {
  std::vector<std::u16string> keys;
  // False when the rest of the page broke off so often that it was not read
  // to its end: there may be more.
  bool complete = true;
};

// What the reading of the page came to, for the values section.
struct ReadingOutcome {
  bool stopped = false;
  TextPlace stop_place;
  KeysCutOff cut_off;
};

// The reading section (explain_page.cpp), for the page as read. The fields
// cut off are the keys after the reading's first failure: the rest of the
// page read by the same reader, inside the containers that were open there,
// and read on after each further failure.
ReadingOutcome ExplainReading(std::u16string_view status_text, const json::JsonDocument& document,
                              std::u16string& out);

// The lines of one value (explain_values.cpp): the line ohmlet writes, the
// argument, where the value came from or why it is the default or UNKNOWN,
// and a warning where a grapher will not graph it as a number. `found` is
// the lookup of `argument` in the document.
void ExplainValue(std::size_t line_number, std::optional<std::u16string_view> argument,
                  const poll::FieldLookup& found, const json::JsonDocument& document,
                  const ReadingOutcome& reading, std::u16string& out);

// Keys of the ports that the person may have meant by `name` (spelling.cpp):
// those that differ only in letter case first, then near spellings, nearest
// first, at most three.
std::vector<std::u16string> Suggestions(std::u16string_view name, const json::JsonArray& ports);

}  // namespace ohmlet::fields::detail

#endif  // OHMLET_FIELDS_EXPLAIN_PARTS_H_
