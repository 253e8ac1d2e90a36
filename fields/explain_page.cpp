// The reading section of an explanation: whether the page read cleanly, each
// problem with its place, and where a failure stopped the reading, with the
// fields that stand after that point.
#include <algorithm>
#include <deque>
#include <iterator>
#include <unordered_set>

#include "fields/explain_parts.h"
#include "text/terminal.h"

namespace ohmlet::fields {
namespace detail {
namespace {

using json::Failure;
using json::JsonValue;
using json::ParseErrors;
using json::ProblemKind;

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
  // Escaped, the text before the place is as wide as it is shown, and the
  // caret line stands under it with a tab where it has one, so that both
  // lines reach the same tab stops.
  const std::u16string before = text::EscapeForTerminal(text.substr(begin, index - begin));
  out += u"        | " + before + text::EscapeForTerminal(text.substr(index, end - index)) +
         u"\n        | ";
  for (const char16_t c : before) out += c == u'\t' ? u'\t' : u' ';
  out += u"^\n";
}

// The 0-based index of a cursor position, within the text.
std::size_t IndexOf(std::int32_t position, std::size_t text_size) {
  return std::min(static_cast<std::size_t>(std::max(position, 1)) - 1, text_size);
}

// The keys found so far, in order, each once.
struct KeyCollector {
  std::deque<std::u16string> keys;  // grows without moving its strings
  std::unordered_set<std::u16string_view> seen;

  void Add(std::u16string_view key) {
    // An empty key shows nothing a person could type.
    if (key.empty() || seen.contains(key)) return;
    seen.insert(keys.emplace_back(key));
  }
};

// Every key within a value, in the order of the text.
void CollectKeys(const JsonValue& value, KeyCollector& keys) {
  if (const json::Maybe<json::JsonObject> object = value.AsObject()) {
    for (const json::JsonMember& member : *object) {
      keys.Add(member.key());
      CollectKeys(member.value(), keys);
    }
  } else if (const json::Maybe<json::JsonArray> array = value.AsArray()) {
    for (const JsonValue& element : *array) CollectKeys(element, keys);
  }
}

// The keys of one reading of the rest, whose root and the `levels` - 1
// containers down its first members stand for the containers open at the
// stop: what those first members hold comes first in the text, then the
// rest of each container.
void CollectRestKeys(const JsonValue& level, std::size_t levels, KeyCollector& keys) {
  const bool innermost = levels <= 1;
  if (const json::Maybe<json::JsonObject> object = level.AsObject()) {
    for (const json::JsonMember& member : *object) {
      if (!innermost && &member == object->begin()) {
        CollectRestKeys(member.value(), levels - 1, keys);
      } else {
        keys.Add(member.key());
        CollectKeys(member.value(), keys);
      }
    }
  } else if (const json::Maybe<json::JsonArray> array = level.AsArray()) {
    for (const JsonValue& element : *array) {
      if (!innermost && &element == array->begin()) {
        CollectRestKeys(element, levels - 1, keys);
      } else {
        CollectKeys(element, keys);
      }
    }
  }
}

// The containers open at a failure, outermost first, as text that opens
// them again: "[" for a list, for an object "{" and, unless it is the
// innermost, an empty key whose value the next container is.
std::u16string Reopening(const ParseErrors& errors, std::size_t first_failure) {
  std::u16string opening;
  for (std::size_t i = errors.size(); i-- > first_failure;) {
    const bool object = errors[i].kind == ProblemKind::kObjectFailure;
    opening += object ? (i == first_failure ? u"{" : u"{\"\":") : u"[";
  }
  return opening;
}

// The keys after the failure errors[first_failure], the first of a reading
// of status_text.
KeysCutOff KeysAfterStop(std::u16string_view status_text, const ParseErrors& errors,
                         std::size_t first_failure) {
  // Each round reads the rest from the stop inside the containers open there,
  // which the failure's log lines name one by one, innermost first. A
  // further failure starts another round behind it; one met at the very
  // place the round began would come back at once, so that round begins a
  // character later. The openings are written into room kept in front of
  // the rest, so that no round copies the rest again.
  constexpr std::size_t kRoom = 4 * json::kMaxDepth + 1;
  constexpr int kMaxRounds = 1000;
  const std::u16string_view rest =
      status_text.substr(IndexOf(errors[first_failure].position, status_text.size()));
  std::u16string buffer(kRoom, u' ');
  buffer += rest;

  KeyCollector keys;
  KeysCutOff cut_off;
  std::u16string opening = Reopening(errors, first_failure);
  std::size_t levels = errors.size() - first_failure;
  std::size_t at = 0;  // where in the rest this round begins
  for (int round = 0;; ++round) {
    if (at >= rest.size()) break;
    if (round == kMaxRounds || opening.size() > kRoom) {
      cut_off.complete = false;
      break;
    }
    const std::size_t begin = kRoom + at - opening.size();
    std::copy(opening.begin(), opening.end(), buffer.begin() + static_cast<std::ptrdiff_t>(begin));
    const std::u16string_view text = std::u16string_view(buffer).substr(begin);
    const json::JsonDocument document = json::ReadDocument(text);
    CollectRestKeys(document.Root(), levels, keys);

    const ParseErrors& round_errors = document.Errors();
    std::size_t failure = 0;
    while (failure < round_errors.size() && !IsFailure(round_errors[failure].kind)) ++failure;
    if (failure == round_errors.size()) break;  // the containers closed, or the text ended
    // A member whose value failed is not in the tree; its key is in the log.
    if (round_errors[failure].kind == ProblemKind::kObjectFailure) {
      keys.Add(round_errors.Context(failure));
    }
    const std::size_t stop = IndexOf(round_errors[failure].position, text.size());
    const std::size_t next = stop > opening.size() ? at + (stop - opening.size()) : at;
    at = next > at ? next : at + 1;
    opening = Reopening(round_errors, failure);
    levels = round_errors.size() - failure;
  }
  cut_off.keys.assign(std::make_move_iterator(keys.keys.begin()),
                      std::make_move_iterator(keys.keys.end()));
  return cut_off;
}

}  // namespace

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
  std::size_t first_failure = 0;
  while (first_failure < errors.size() && !IsFailure(errors[first_failure].kind)) ++first_failure;
  const std::size_t shown = std::min(errors.size(), first_failure + 1);
  out += u"  the page did not read cleanly: " + Decimal(shown) +
         (shown == 1 ? u" problem\n" : u" problems\n");
  for (std::size_t i = 0; i < shown; ++i) {
    const TextPlace place = PlaceOf(status_text, errors[i].position);
    AddLine(out, u"    ",
            u"line " + Decimal(place.line) + u", column " + Decimal(place.column) + u": " +
                ProblemWords(errors, i) +
                (i == first_failure ? u"" : u" (taken, the reading went on)"));
    AddExcerpt(status_text, IndexOf(errors[i].position, status_text.size()), out);
  }
  if (first_failure == errors.size()) return outcome;

  const std::size_t stop = IndexOf(errors[first_failure].position, status_text.size());
  outcome.stopped = true;
  outcome.stop_place = PlaceOf(status_text, errors[first_failure].position);
  outcome.cut_off = KeysAfterStop(status_text, errors, first_failure);
  out += u"  the reading stopped early at line " + Decimal(outcome.stop_place.line) + u", column " +
         Decimal(outcome.stop_place.column) +
         u": that failure ends every object and list open there, and the rest of the page (" +
         Decimal(status_text.size() - stop) + u" of " + Decimal(status_text.size()) +
         u" characters) is not read\n";
  const std::vector<std::u16string>& cut_off = outcome.cut_off.keys;
  if (cut_off.empty()) {
    out += outcome.cut_off.complete
               ? u"  no field stands after that point\n"
               : u"  no field read after that point, but the rest breaks off too often to read "
                 u"it all\n";
    return outcome;
  }
  constexpr std::size_t kShownNames = 20;
  std::u16string line = u"fields cut off (they stand after that point and read as missing):";
  for (std::size_t i = 0; i < cut_off.size() && i < kShownNames; ++i) {
    line += (i == 0 ? u" " : u", ") + cut_off[i];
  }
  if (cut_off.size() > kShownNames)
    line += u" and " + Decimal(cut_off.size() - kShownNames) + u" more";
  if (!outcome.cut_off.complete)
    line += u", and perhaps more: the rest breaks off too often to read";
  AddLine(out, u"  ", line);
  return outcome;
}

}  // namespace detail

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

}  // namespace ohmlet::fields
