// Fuzz target: arbitrary bytes as the body of a status reply, through all that
// the program does with a body: decoding by byte order mark or by the charset
// the Content-Type names, reading the document, looking two fields up among
// the ports, and writing the report. Checks that neither value is empty and
// that the report is exactly four lines, each ending in CR LF, with no other
// CR or LF in it, so that a grapher reading it line by line gets the values
// in their places. Each name is also looked up on its own, as a selector
// when it is one: a selector writes a number or UNKNOWN, nothing else, and
// says where its value came from, and the ports passed over on the way are
// listed in order, each with a reason that fits.
//
// The input carries its own reply head in its first two lines:
//   <Content-Type value> LF <field name 1> [TAB <field name 2>] LF <body>
// so that the fuzzer chooses the charset (and any odd Content-Type text) and
// the field names as well as the body. Without a TAB there is no second
// name, as when ohmlet is given only two arguments. Parts an input lacks are
// empty. Names such as "Out_I@4", "Batt_V@BMON", "Out_I@CC+" or
// "Sys_Batt_V@devstatus" are selectors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "json/number.h"
#include "json/reader.h"
#include "poll/lookup.h"
#include "poll/report.h"
#include "poll/selector.h"
#include "text/charset.h"
#include "text/utf.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// The text up to the first LF, and the rest after it.
std::string_view TakeLine(std::string_view& input) {
  const std::size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

void CheckValue(const std::u16string& value) {
  Check(!value.empty());
  Check(value.find_first_of(u"\r\n") == std::u16string::npos);
}

// A text that reads, whole, as a number with "." as the point.
bool IsNumberText(const std::u16string& text) {
  const ohmlet::json::NumberRead number = ohmlet::json::ReadNumberRun(text);
  return !number.failure() && number.length() == text.size();
}

// The selector's parts put back together give the argument.
void CheckSelector(std::u16string_view argument) {
  using Scope = ohmlet::poll::Selector::Scope;
  const ohmlet::poll::Selector selector = ohmlet::poll::ParseSelector(argument);
  if (selector.scope == Scope::kPlain) {
    Check(selector.field == argument);
    return;
  }
  Check(!selector.field.empty() && selector.field.find(u'@') == std::u16string_view::npos);
  std::u16string place;
  if (selector.scope == Scope::kPortNumber) {
    place = ohmlet::text::DecodeUtf8(std::to_string(selector.port_number));
  } else if (selector.scope == Scope::kDevstatus) {
    place = u"devstatus";
  } else {
    place = std::u16string(selector.device) + (selector.scope == Scope::kDeviceSum ? u"+" : u"");
  }
  Check(std::u16string(selector.field) + u"@" + place == argument);
}

// The ports a lookup passed over: in list order, before the port read, as
// many kept as the count allows, each with a reason that fits how the
// argument was read.
void CheckPassedOver(const ohmlet::poll::FieldLookup& lookup) {
  using ohmlet::poll::Missing;
  using Scope = ohmlet::poll::Selector::Scope;
  Check(lookup.passed_over.size() ==
        std::min(lookup.passed_over_count, ohmlet::poll::kPassedOverKept));
  const bool sum = lookup.selector.scope == Scope::kDeviceSum;
  Check(lookup.passed_over.empty() || sum || lookup.selector.scope == Scope::kPlain);
  std::size_t last = 0;
  for (const ohmlet::poll::PassedOver& passed : lookup.passed_over) {
    Check(passed.port.position > last);
    last = passed.port.position;
    Check((passed.field == nullptr) == (passed.why == Missing::kNoField));
    if (sum) {
      Check(passed.port.dev == lookup.selector.device);
      Check(passed.why == Missing::kNoField || passed.why == Missing::kNoTextForm ||
            passed.why == Missing::kEmptyText || passed.why == Missing::kNotANumber);
    } else {
      Check(passed.why == Missing::kNoTextForm || passed.why == Missing::kEmptyText);
    }
  }
  if (lookup.port && !sum && lookup.selector.scope == Scope::kPlain) {
    if (lookup.source == ohmlet::poll::ValueSource::kPort) {
      Check(last < lookup.port->position);
    } else if (!lookup.passed_over.empty()) {
      // The default's port at fault is the first passed over.
      Check(lookup.passed_over.front().port == *lookup.port &&
            lookup.passed_over.front().why == lookup.missing &&
            lookup.passed_over.front().field == lookup.field);
    }
  }
}

// One name looked up on its own: the text agrees with where it came from.
void CheckLookup(const ohmlet::json::JsonValue& root, std::u16string_view name,
                 const std::u16string& value) {
  using ohmlet::poll::ValueSource;
  CheckSelector(name);
  const ohmlet::poll::FieldLookup lookup = ohmlet::poll::LookUpField(root, name, u".");
  Check(lookup.text == value);
  // Read as its selector, or as a plain name: then the whole name.
  const ohmlet::poll::Selector parsed = ohmlet::poll::ParseSelector(name);
  Check(lookup.selector == parsed || (!lookup.IsSelector() && lookup.selector.field == name));
  CheckPassedOver(lookup);
  switch (lookup.source) {
    case ValueSource::kDefault:
      Check(!lookup.IsSelector() && lookup.text == u"0" &&
            lookup.missing != ohmlet::poll::Missing::kNone && lookup.addends.empty());
      break;
    case ValueSource::kUnknown:
      Check(lookup.IsSelector() && lookup.text == ohmlet::poll::kUnknownText &&
            lookup.missing != ohmlet::poll::Missing::kNone);
      // Addends are kept only for a sum beyond a double's range.
      Check(lookup.addends.empty() || lookup.missing == ohmlet::poll::Missing::kSumOutOfRange);
      break;
    case ValueSource::kSum:
      Check(lookup.IsSelector() && !lookup.addends.empty() && IsNumberText(lookup.text));
      break;
    case ValueSource::kPort:
    case ValueSource::kDevstatus:
      Check(lookup.missing == ohmlet::poll::Missing::kNone && lookup.field != nullptr);
      Check(lookup.port.has_value() == (lookup.source == ValueSource::kPort));
      if (lookup.IsSelector()) Check(IsNumberText(lookup.text));
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view content_type = TakeLine(input);
  const std::string_view names_line = TakeLine(input);
  const std::string_view body = input;

  const std::size_t tab = names_line.find('\t');
  const std::u16string name1 = ohmlet::text::DecodeUtf8(names_line.substr(0, tab));
  std::optional<std::u16string> name2;
  if (tab != std::string_view::npos) name2 = ohmlet::text::DecodeUtf8(names_line.substr(tab + 1));

  const std::u16string status_text = ohmlet::text::DecodeBody(body, content_type);
  ohmlet::poll::FieldNames names{name1, std::nullopt};
  if (name2) names.name2 = *name2;
  const ohmlet::poll::PortValues values = ohmlet::poll::LookUpPortValues(status_text, names, u".");
  CheckValue(values.value1);
  CheckValue(values.value2);
  if (!name2) Check(values.value2 == u"0");

  // The same over a document already read.
  const ohmlet::json::JsonDocument document = ohmlet::json::ReadDocument(status_text);
  const ohmlet::poll::PortValues again =
      ohmlet::poll::LookUpPortValues(document.Root(), names, u".");
  Check(again.value1 == values.value1 && again.value2 == values.value2);
  CheckLookup(document.Root(), name1, values.value1);
  if (name2) CheckLookup(document.Root(), *name2, values.value2);

  const std::u16string report = ohmlet::poll::ReportText(values, u"a while", u"MATE3");
  Check(report == values.value1 + u"\r\n" + values.value2 + u"\r\na while\r\nMATE3\r\n");
  std::size_t lines = 0;
  for (std::size_t at = 0; at < report.size(); ++at) {
    if (report[at] == u'\r') {
      Check(at + 1 < report.size() && report[at + 1] == u'\n');
      ++lines;
      ++at;
    } else {
      Check(report[at] != u'\n');
    }
  }
  Check(lines == 4 && report.ends_with(u"\r\n"));
  // As written out: UTF-8 has no other bytes 13 or 10.
  const std::string bytes = ohmlet::text::EncodeUtf8(report);
  std::size_t line_feeds = 0;
  for (const char byte : bytes) line_feeds += byte == '\n' ? 1 : 0;
  Check(line_feeds == 4);
  return 0;
}
