// The explanation of a poll: fetch, reading, values, each in its own section.
#include "fields/explain.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "json/reader.h"
#include "poll/fetch.h"
#include "poll/selector.h"
#include "text/charset.h"
#include "text/decimal.h"
#include "text/utf.h"

namespace ohmlet::fields {

using poll::FieldLookup;
using poll::FieldNames;
using poll::LazySeparator;
using poll::LookUpField;
using poll::LookUpPortValues;
using poll::Missing;
using poll::ParseSelector;
using poll::PortList;
using poll::PortRef;
using poll::PortValues;
using poll::ReportedText;
using poll::Selector;
using poll::StatusTextOf;
using poll::StatusUrl;
using poll::ValueSource;
namespace {

using json::Failure;
using json::JsonArray;
using json::JsonObject;
using json::JsonValue;
using json::Kind;
using json::ParseErrors;
using json::ProblemKind;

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

// One "  label  value" line of a section, labels aligned.
void AddRow(std::u16string& out, std::u16string_view label, std::u16string_view value) {
  constexpr std::size_t kLabelWidth = 14;
  out += u"  ";
  out += label;
  out.append(label.size() < kLabelWidth ? kLabelWidth - label.size() : 1, u' ');
  out += value;
  out += u'\n';
}

std::u16string Seconds(std::chrono::milliseconds bound) {
  const auto ms = bound.count();
  if (ms % 1000 == 0) return Decimal(ms / 1000) + u" s";
  return Decimal(ms) + u" ms";
}

// ---------------------------------------------------------------------------
// The fetch

// Why a host text makes no URL, in the order the fetch checks it.
std::u16string WhyNoUrl(std::u16string_view host) {
  for (const char16_t c : host) {
    switch (c) {
      case u'/':
      case u'?':
      case u'#':
        return u"the host text holds '" + std::u16string(1, c) +
               u"', which would end the host and ask for another page";
      case u'\\':
        return u"the host text holds a backslash, which no host name holds";
      default:
        break;
    }
  }
  if (host.empty()) return u"the host text is empty";
  for (const char16_t c : host) {
    if (c <= u' ' || c == 0x7F) return u"the host text holds a blank or a control character";
    if (c > 0x7F) return u"the host text holds a character outside ASCII";
    if (c == u'@') return u"the host text holds '@', which would make the rest user information";
  }
  return u"the host text is no host name or address with an optional :port (1-65535)";
}

// The cause of a failed exchange, time-outs named with their bounds.
std::u16string FailureCause(std::u16string_view host, http::HttpFailure failure) {
  using http::HttpFailure;
  const http::HttpGetOptions options = poll::PollOptions();
  const http::HttpTimeouts& bounds = options.timeouts;
  switch (failure) {
    case HttpFailure::kInvalidUrl:
      return WhyNoUrl(host) + u"; nothing was sent";
    case HttpFailure::kNameNotResolved:
      return u"no such host: the host name does not resolve";
    case HttpFailure::kResolveTimedOut:
      return u"the name resolution time-out: the host name did not resolve within " +
             Seconds(bounds.resolve);
    case HttpFailure::kConnectFailed:
      return u"the connection was refused (nothing listens on that port) or the host is "
             u"unreachable";
    case HttpFailure::kConnectTimedOut:
      return u"the connect time-out: no connection within " + Seconds(bounds.connect);
    case HttpFailure::kSendTimedOut:
      return u"the send time-out: the request was not sent within " + Seconds(bounds.send);
    case HttpFailure::kReceiveTimedOut:
      return u"the receive time-out: no reply data came for " + Seconds(bounds.receive);
    case HttpFailure::kExchangeTimedOut:
      return u"the exchange time-out: the whole exchange took longer than " +
             Seconds(bounds.exchange);
    case HttpFailure::kNotHttp:
      return u"not HTTP: the reply is not HTTP, or its head is malformed or too large";
    case HttpFailure::kBodyTooLarge:
      return u"the body is too large: more than " +
             Decimal(static_cast<std::int64_t>(options.body_limit >> 20)) + u" MiB";
    default:
      return Widen(http::HttpFailureText(failure));
  }
}

std::u16string DecodedBy(const http::HttpReply& reply) {
  const text::BodyCharset chosen = text::ChooseBodyCharset(reply.body, reply.content_type);
  std::u16string out = Widen(text::CharsetName(chosen.charset));
  switch (chosen.source) {
    case text::CharsetSource::kByteOrderMark:
      return out + u", by the byte order mark at its start";
    case text::CharsetSource::kContentType:
      return out + u", the charset the Content-Type names";
    case text::CharsetSource::kZeroBytes:
      return out + u", by the zero bytes among its first four";
    case text::CharsetSource::kDefault:
      break;
  }
  return out + u" (no byte order mark, no charset in the Content-Type, no UTF-16 zero bytes)";
}

// The fetch section; true when ohmlet goes on to read the page.
bool ExplainFetch(std::u16string_view host, const http::HttpResult& result,
                  std::chrono::milliseconds elapsed, std::u16string& out) {
  out += u"Fetch\n";
  AddRow(out, u"asked", Widen(StatusUrl(host)));
  if (!result.ok()) {
    AddRow(out, u"failed", FailureCause(host, result.failure));
    AddRow(out, u"time", Decimal(elapsed.count()) + u" ms");
    return false;
  }
  const http::HttpReply& reply = result.reply;
  AddRow(out, u"status",
         Decimal(reply.status) + (reply.status == 200 ? u"" : u", not 200: the page is not read"));
  AddRow(out, u"content type", reply.content_type.empty() ? u"(none)" : Widen(reply.content_type));
  if (reply.status == 200) {
    AddRow(out, u"decoded as", DecodedBy(reply));
    AddRow(out, u"body", Decimal(static_cast<std::int64_t>(reply.body.size())) + u" bytes");
  }
  AddRow(out, u"time", Decimal(elapsed.count()) + u" ms");
  return reply.status == 200;
}

// ---------------------------------------------------------------------------
// The reading

bool IsFailure(ProblemKind kind) {
  return kind == ProblemKind::kObjectFailure || kind == ProblemKind::kArrayFailure;
}

std::u16string ProblemWords(const ParseErrors& errors, std::size_t i) {
  const json::ParseProblem& problem = errors[i];
  const std::u16string_view context = errors.Context(i);
  switch (problem.kind) {
    case ProblemKind::kInvalidObject:
      return u"an object was expected here";
    case ProblemKind::kInvalidArray:
      return u"a list was expected here";
    case ProblemKind::kInvalidKey:
      return u"a key that is not well formed, read as " + Quoted(context);
    case ProblemKind::kInvalidBoolean:
      return u"a word that is neither true nor false";
    case ProblemKind::kInvalidNull:
      return u"a word that looks like null but is not";
    case ProblemKind::kObjectFailure:
    case ProblemKind::kArrayFailure:
      break;
  }
  const std::u16string where =
      problem.kind == ProblemKind::kObjectFailure ? u" (at the key " + Quoted(context) + u")" : u"";
  switch (problem.failure) {
    case Failure::kTypeMismatch:
      return u"a value that is no number" + where;
    case Failure::kOverflow:
      return u"a number beyond the range of a double, or a string too long" + where;
    case Failure::kDuplicateKey:
      return u"a duplicate key: the object already holds " + Quoted(context);
    case Failure::kUnexpectedEnd:
      return u"the page ended inside a list" + where;
    case Failure::kInvalidValue:
      return u"a value that cannot be read" + where;
    case Failure::kNestingTooDeep:
      return u"containers nested more than 1024 deep" + where;
  }
  return std::u16string(json::Description(problem.failure));
}

// The line around a place, at most 30 units either side of it, with a caret
// line under it that points at the place.
void AddExcerpt(std::u16string_view text, std::size_t index, std::u16string& out) {
  constexpr std::size_t kReach = 30;
  index = std::min(index, text.size());
  std::size_t begin = index;
  while (begin > 0 && index - begin < kReach && text[begin - 1] != u'\n' &&
         text[begin - 1] != u'\r') {
    --begin;
  }
  std::size_t end = index;
  while (end < text.size() && end - index < kReach && text[end] != u'\n' && text[end] != u'\r') {
    ++end;
  }
  std::u16string line(text.substr(begin, end - begin));
  for (char16_t& c : line) {
    if (c < u' ' || c == 0x7F) c = u' ';
  }
  out += u"        | " + line + u"\n        | ";
  out.append(index - begin, u' ');
  out += u"^\n";
}

// The names that stand as keys in a piece of text ("name" or 'name' before a
// colon), in order, each once: the fields a reading that stopped never saw.
std::vector<std::u16string> KeysIn(std::u16string_view text) {
  std::vector<std::u16string> keys;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t quote = text[i];
    if (quote != u'"' && quote != u'\'') {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && text[end] != quote) end += text[end] == u'\\' ? 2 : 1;
    if (end >= text.size()) break;
    const std::u16string_view name = text.substr(i + 1, end - i - 1);
    std::size_t after = end + 1;
    while (after < text.size() && (text[after] == u' ' || text[after] == u'\t' ||
                                   text[after] == u'\r' || text[after] == u'\n')) {
      ++after;
    }
    if (after < text.size() && text[after] == u':' &&
        std::find(keys.begin(), keys.end(), name) == keys.end()) {
      keys.emplace_back(name);
    }
    i = end + 1;
  }
  return keys;
}

// What the reading of the page came to, for the values section.
struct ReadingOutcome {
  bool stopped = false;
  TextPlace stop_place;
  std::vector<std::u16string> cut_off;  // keys after the stop, in the page's order
};

ReadingOutcome ExplainReading(std::u16string_view status_text, const json::JsonDocument& document,
                              std::u16string& out) {
  ReadingOutcome outcome;
  out += u"\nReading\n";
  const ParseErrors& errors = document.Errors();
  if (status_text.empty()) {
    out += u"  the page is empty: a status page without fields\n";
    return outcome;
  }
  if (errors.InvalidJson()) {
    out += u"  the page is not JSON: it begins with neither { nor [\n";
    AddExcerpt(status_text, 0, out);
    return outcome;
  }
  if (errors.empty()) {
    out += u"  the page read cleanly\n";
    return outcome;
  }
  std::size_t first_failure = errors.size();
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (IsFailure(errors[i].kind)) {
      first_failure = i;
      break;
    }
  }
  const std::size_t shown = std::min(errors.size(), first_failure + 1);
  out += u"  the page did not read cleanly: " + Decimal(static_cast<std::int64_t>(shown)) +
         (shown == 1 ? u" problem\n" : u" problems\n");
  for (std::size_t i = 0; i < shown; ++i) {
    const TextPlace place = PlaceOf(status_text, errors[i].position);
    out += u"    line " + Decimal(static_cast<std::int64_t>(place.line)) + u", column " +
           Decimal(static_cast<std::int64_t>(place.column)) + u": " + ProblemWords(errors, i) +
           (i == first_failure ? u"\n" : u" (taken, the reading went on)\n");
    AddExcerpt(status_text,
               static_cast<std::size_t>(std::max<std::int32_t>(errors[i].position, 1)) - 1, out);
  }
  if (first_failure == errors.size()) return outcome;

  const std::int32_t position = errors[first_failure].position;
  const std::size_t stop =
      std::min(static_cast<std::size_t>(std::max(position, 1)) - 1, status_text.size());
  outcome.stopped = true;
  outcome.stop_place = PlaceOf(status_text, position);
  outcome.cut_off = KeysIn(status_text.substr(stop));
  out += u"  the reading stopped early at line " +
         Decimal(static_cast<std::int64_t>(outcome.stop_place.line)) + u", column " +
         Decimal(static_cast<std::int64_t>(outcome.stop_place.column)) +
         u": that failure ends every object and list open there, and the rest of the page (" +
         Decimal(static_cast<std::int64_t>(status_text.size() - stop)) + u" of " +
         Decimal(static_cast<std::int64_t>(status_text.size())) + u" characters) is not read\n";
  if (outcome.cut_off.empty()) {
    out += u"  no field stands after that point\n";
  } else {
    constexpr std::size_t kShownNames = 20;
    out += u"  fields cut off (they stand after that point and read as missing):";
    for (std::size_t i = 0; i < outcome.cut_off.size() && i < kShownNames; ++i) {
      out += (i == 0 ? u" " : u", ") + outcome.cut_off[i];
    }
    if (outcome.cut_off.size() > kShownNames) {
      out += u" and " + Decimal(static_cast<std::int64_t>(outcome.cut_off.size() - kShownNames)) +
             u" more";
    }
    out += u'\n';
  }
  return outcome;
}

// ---------------------------------------------------------------------------
// Where a value came from, or why it is the default or UNKNOWN, in words:
// from what the lookup itself reports, so that the explanation can never
// tell another story than the report.

std::u16string PortLabel(std::size_t number) {
  return u"ports[" + Decimal(static_cast<std::int64_t>(number)) + u"]";
}

// "ports[2] (Port 2, Dev "CC")": a port as a person finds it on the page.
std::u16string PortDescription(const PortRef& port) {
  return PortLabel(port.position) + u" (Port " + (port.port.empty() ? u"none" : port.port) +
         u", Dev " + (port.dev.empty() ? u"none" : Quoted(port.dev)) + u")";
}

// The same for a port of the page as read.
PortRef RefOf(const JsonValue& port, std::size_t position) {
  const auto field_text = [&](std::u16string_view name) {
    const JsonValue* field = port.Item(name);
    if (field == nullptr) return std::u16string();
    return ReportedText(*field, u".").value_or(std::u16string());
  };
  return {position, field_text(u"Port"), field_text(u"Dev")};
}

std::u16string_view WhatItHolds(const JsonValue& value) {
  switch (value.kind()) {
    case Kind::kNull:
      return u"null";
    case Kind::kObject:
      return u"an object";
    case Kind::kArray:
      return u"a list";
    default:
      return u"the empty text";
  }
}

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The edit distance (insertions, deletions, substitutions, letter case
// ignored), given up as soon as it must exceed `limit`: limit + 1 then.
std::size_t EditDistance(std::u16string_view a, std::u16string_view b, std::size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t cost = LowerAscii(a[i - 1]) == LowerAscii(b[j - 1]) ? 0 : 1;
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    if (best > limit) return limit + 1;
  }
  return row[b.size()];
}

// Names on the page that the person may have meant: those that differ only
// in letter case first, then near spellings, nearest first, at most three.
std::vector<std::u16string> Suggestions(std::u16string_view name, const JsonArray& ports) {
  constexpr std::size_t kLongestCompared = 64;
  struct Candidate {
    std::size_t distance;
    std::u16string key;
  };
  std::vector<Candidate> candidates;
  if (name.size() > kLongestCompared) return {};
  const std::size_t limit = name.size() <= 3 ? 1 : 2;
  for (const JsonValue& port : ports) {
    const JsonObject* fields = port.AsObject();
    if (fields == nullptr) continue;
    for (const json::JsonMember& field : *fields) {
      const std::u16string_view key = field.key();
      if (key == name || key.size() > kLongestCompared) continue;
      const bool seen = std::any_of(candidates.begin(), candidates.end(),
                                    [&](const Candidate& c) { return c.key == key; });
      if (seen) continue;
      // Letter case alone ranks before any change of letters.
      if (EqualIgnoringCase(key, name)) {
        candidates.push_back({0, std::u16string(key)});
      } else if (const std::size_t d = EditDistance(name, key, limit); d <= limit) {
        candidates.push_back({d, std::u16string(key)});
      }
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  // A name that differs only in letter case is the likely one; near
  // spellings beside it would only blur that.
  if (!candidates.empty() && candidates.front().distance == 0) {
    std::erase_if(candidates, [](const Candidate& c) { return c.distance != 0; });
  }
  std::vector<std::u16string> keys;
  for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) {
    keys.push_back(std::move(candidates[i].key));
  }
  return keys;
}

// The notes for one looked-up value, and the suggestions and remarks that
// help where a name is not found.
std::vector<std::u16string> ProvenanceNotes(const FieldLookup& found, std::u16string_view argument,
                                            const json::JsonDocument& document,
                                            const ReadingOutcome& reading) {
  std::vector<std::u16string> notes;
  const Selector selector = found.selector ? ParseSelector(argument) : Selector{};
  const std::u16string_view field = found.selector ? selector.field : argument;
  const std::u16string at_fault = found.port ? PortDescription(*found.port) : u"the place";
  // For a plain name, the ports before the one it came from (or all, for the
  // default) that have the field but give no text for it: why not those.
  std::vector<std::u16string> passed_over;
  const JsonArray* ports = PortList(document.Root());
  if (!found.selector && ports != nullptr) {
    std::size_t position = 0;
    for (const JsonValue& port : *ports) {
      ++position;
      if (found.source == ValueSource::kPort && position >= found.port->position) break;
      const JsonValue* value = port.Item(field);
      if (value == nullptr || value->kind() == Kind::kEmpty) continue;
      passed_over.push_back(PortDescription(RefOf(port, position)) + u" has it" +
                            u", but it holds " + std::u16string(WhatItHolds(*value)) +
                            u": passed over");
    }
  }
  switch (found.source) {
    case ValueSource::kPort:
      notes.push_back(u"from " + at_fault);
      notes.insert(notes.end(), passed_over.begin(), passed_over.end());
      return notes;
    case ValueSource::kDevstatus:
      notes.push_back(u"from \"devstatus\" itself");
      return notes;
    case ValueSource::kSum: {
      std::u16string sum = u"the sum of " + Quoted(field) + u" over " +
                           Decimal(static_cast<std::int64_t>(found.addends.size())) +
                           (found.addends.size() == 1 ? u" port" : u" ports") + u" of Dev " +
                           Quoted(selector.device) + u":";
      for (const PortRef& port : found.addends) sum += u" " + PortDescription(port);
      notes.push_back(std::move(sum));
      return notes;
    }
    case ValueSource::kDefault:
    case ValueSource::kUnknown:
      break;
  }
  const std::u16string lead =
      found.source == ValueSource::kUnknown ? u"UNKNOWN: " : u"the default 0: ";
  switch (found.missing) {
    case Missing::kNone:
    case Missing::kNoFieldName:
      break;
    case Missing::kNoPortList:
      notes.push_back(lead + (selector.scope == Selector::Scope::kDevstatus
                                  ? u"the page read has no \"devstatus\" object"
                                  : u"the page read has no \"devstatus\" object with a "
                                    u"\"ports\" list"));
      break;
    case Missing::kNoSuchPort:
      notes.push_back(lead + u"no port has \"Port\" " +
                      Decimal(static_cast<std::int64_t>(selector.port_number)));
      break;
    case Missing::kNoSuchDevice:
      notes.push_back(lead + u"no port has \"Dev\" " + Quoted(selector.device) +
                      u" (the kind is matched exactly, letter case included)");
      break;
    case Missing::kNoField:
      if (!found.selector) {
        notes.push_back(lead + u"no port has a field " + Quoted(field));
      } else if (selector.scope == Selector::Scope::kDevstatus) {
        notes.push_back(lead + u"\"devstatus\" has no field " + Quoted(field));
      } else {
        notes.push_back(lead + at_fault + u" has no field " + Quoted(field));
      }
      break;
    case Missing::kNoTextForm:
    case Missing::kEmptyText:
      if (!found.selector) {
        notes.push_back(lead + u"no port gives " + Quoted(field) + u" as text");
        notes.insert(notes.end(), passed_over.begin(), passed_over.end());
      } else {
        notes.push_back(
            lead + at_fault + u" has " + Quoted(field) + u", but it holds " +
            std::u16string(WhatItHolds(found.field != nullptr ? *found.field : json::JsonValue())));
      }
      break;
    case Missing::kNotANumber:
      notes.push_back(lead + at_fault + u" holds " + Quoted(field) +
                      u" as text that is no number; a selector writes numbers only");
      break;
    case Missing::kNoNumericAddend:
      notes.push_back(lead + u"no port of Dev " + Quoted(selector.device) +
                      u" gives a number for " + Quoted(field));
      break;
    case Missing::kSumOutOfRange:
      notes.push_back(lead + u"the sum is beyond the range of a double");
      break;
  }

  if (reading.stopped &&
      std::find(reading.cut_off.begin(), reading.cut_off.end(), field) != reading.cut_off.end()) {
    notes.push_back(Quoted(field) + u" stands after the point where the reading stopped (line " +
                    Decimal(static_cast<std::int64_t>(reading.stop_place.line)) + u", column " +
                    Decimal(static_cast<std::int64_t>(reading.stop_place.column)) +
                    u"), so it was never read");
  }
  if (found.missing == Missing::kNoField) {
    if (ports != nullptr) {
      for (const std::u16string& key : Suggestions(field, *ports)) {
        notes.push_back(u"did you mean " + Quoted(key) +
                        (EqualIgnoringCase(key, field) ? u"? It differs only in letter case"
                                                       : u"? A near spelling"));
      }
    }
    const JsonValue* devstatus = document.Root().Item(u"devstatus");
    const JsonValue* own = devstatus != nullptr ? devstatus->Item(field) : nullptr;
    if (!found.selector && own != nullptr && own->kind() != Kind::kEmpty) {
      notes.push_back(u"\"devstatus\" itself has " + Quoted(field) +
                      u", but a plain name is looked for in the ports only; the argument " +
                      std::u16string(field) + u"@devstatus reads it");
    }
  }
  return notes;
}

// ---------------------------------------------------------------------------
// The values

std::u16string_view FormWarning(LineForm form) {
  switch (form) {
    case LineForm::kNumber:
      return {};
    case LineForm::kUnknown:
      return u"the grapher logs UNKNOWN as an unknown value: a gap in the graph";
    case LineForm::kBoolean:
      return u"True or False is text to the grapher, not a number: it will not graph it";
    case LineForm::kENotation:
      return u"E notation: the grapher reads only the digits before the E (1E-07 as 1)";
    case LineForm::kDecimalComma:
      return u"a decimal comma (the locale's separator): the grapher reads it as no number; run "
             u"it with a point as decimal separator (env LANG=C)";
    case LineForm::kText:
      return u"text, not a number: the grapher will not graph it";
  }
  return {};
}

void ExplainValue(std::size_t line_number, std::optional<std::u16string_view> name,
                  std::u16string_view line, const json::JsonDocument& document,
                  const ReadingOutcome& reading, const LazySeparator& decimal_separator,
                  std::u16string& out) {
  out += u"  line " + Decimal(static_cast<std::int64_t>(line_number)) + u": ";
  out += line;
  out += u'\n';
  if (!name) {
    out += u"    the default 0: no second field name was given\n";
    return;
  }
  const FieldLookup found = LookUpField(document.Root(), name, decimal_separator);
  out += u"    field " + Quoted(*name);
  if (found.selector) out += u", a selector";
  out += u'\n';
  for (const std::u16string& note : ProvenanceNotes(found, *name, document, reading)) {
    out += u"    " + note + u'\n';
  }
  if (const std::u16string_view warning = FormWarning(FormOfLine(line)); !warning.empty()) {
    out += u"    warning: ";
    out += warning;
    out += u'\n';
  }
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Digits from `at`; how many.
std::size_t DigitRun(std::u16string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - at;
}

}  // namespace

TextPlace PlaceOf(std::u16string_view text, std::int64_t position) {
  const std::size_t index =
      std::min(static_cast<std::size_t>(std::max<std::int64_t>(position, 1) - 1), text.size());
  TextPlace place;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    const bool crlf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
    if (text[i] == u'\n' || (text[i] == u'\r' && !crlf)) {
      ++place.line;
      line_start = i + 1;
    }
  }
  place.column = index - line_start + 1;
  return place;
}

LineForm FormOfLine(std::u16string_view line) {
  if (line == u"UNKNOWN") return LineForm::kUnknown;
  if (line == u"True" || line == u"False") return LineForm::kBoolean;
  std::size_t at = line.substr(0, 1) == u"-" ? 1 : 0;
  const std::size_t whole = DigitRun(line, at);
  at += whole;
  if (at == line.size() && whole > 0) return LineForm::kNumber;
  char16_t separator = 0;
  std::size_t fraction = 0;
  if (at < line.size() && (line[at] == u'.' || line[at] == u',')) {
    separator = line[at];
    fraction = DigitRun(line, at + 1);
    at += 1 + fraction;
  }
  // Digits must come before the separator: ".5" is no number to a grapher.
  if (whole == 0) return LineForm::kText;
  if (at == line.size()) {
    if (fraction == 0) return LineForm::kText;
    return separator == u',' ? LineForm::kDecimalComma : LineForm::kNumber;
  }
  if (line[at] == u'E' || line[at] == u'e') {
    ++at;
    if (at < line.size() && (line[at] == u'+' || line[at] == u'-')) ++at;
    const std::size_t exponent = DigitRun(line, at);
    if (exponent > 0 && at + exponent == line.size()) return LineForm::kENotation;
  }
  return LineForm::kText;
}

PollExplanation ExplainPoll(std::u16string_view host, const FieldNames& names,
                            const http::HttpResult& result, std::chrono::milliseconds elapsed,
                            const LazySeparator& decimal_separator) {
  PollExplanation explanation;
  std::u16string& out = explanation.text;
  if (!ExplainFetch(host, result, elapsed, out)) {
    out +=
        u"\nohmlet writes nothing for this poll: the grapher logs it as unknown and leaves a "
        u"gap\n";
    return explanation;
  }
  // Read as ohmlet reads it: the same decoding, the same reader, the same
  // lookup.
  const std::u16string status_text = StatusTextOf(result).value_or(std::u16string());
  const json::JsonDocument document = json::ReadDocument(status_text);
  const ReadingOutcome reading = ExplainReading(status_text, document, out);
  const PortValues values = LookUpPortValues(status_text, names, decimal_separator);

  out += u"\nValues (the report's first two lines)\n";
  ExplainValue(1, names.name1, values.value1, document, reading, decimal_separator, out);
  ExplainValue(2, names.name2, values.value2, document, reading, decimal_separator, out);
  out += u"\nohmlet writes its report for this poll\n";
  explanation.report_written = true;
  return explanation;
}

}  // namespace ohmlet::fields
