// Rendering of the log lines from their stored problems.
#include "json/parse_errors.h"

#include "text/decimal.h"

namespace ohmlet::json {
namespace {

// The words in front of the position, for the lines that show one; the
// failure lines show the description instead.
std::u16string_view LeadingWords(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kInvalidObject:
      return u"Invalid Object at position ";
    case ProblemKind::kInvalidArray:
      return u"Invalid Array at position ";
    case ProblemKind::kInvalidKey:
      return u"Invalid Key at position ";
    case ProblemKind::kInvalidBoolean:
      return u"Invalid Boolean at position ";
    case ProblemKind::kInvalidNull:
      return u"Invalid null value at position ";
    // These two kinds have no position wording and fall through to the empty view; AppendLine
    // never asks for it, since it tests IsFailureLine first.
    case ProblemKind::kObjectFailure:
    case ProblemKind::kArrayFailure:
      break;
  }
  return {};
}

bool IsFailureLine(ProblemKind kind) {
  return kind == ProblemKind::kObjectFailure || kind == ProblemKind::kArrayFailure;
}

}  // namespace

std::u16string_view Description(Failure failure) {
  switch (failure) {
    case Failure::kTypeMismatch:
      return u"Type mismatch";
    case Failure::kOverflow:
      return u"Overflow";
    case Failure::kDuplicateKey:
      return u"Duplicate key";
    case Failure::kUnexpectedEnd:
      return u"Unexpected end of text";
    case Failure::kInvalidValue:
      return u"Invalid value";
    case Failure::kNestingTooDeep:
      return u"Nesting too deep";
  }
  return {};
}

std::u16string_view ParseErrors::Context(std::size_t i) const {
  const Entry& entry = problems_[i];
  // Keys lie end to end in keys_, so an entry holds an offset, which stays good when keys_
  // reallocates: after "ab", the key "cde" has begin 2 and length 3. The view returned for a key
  // points into this log and must not outlive it.
  const std::u16string_view source = entry.context_is_key ? std::u16string_view(keys_) : document_;
  // A begin equal to the source's size gives an empty context; one beyond it would make substr
  // throw.
  return source.substr(entry.context_begin, entry.context_length);
}

void ParseErrors::AppendLine(std::size_t i, std::u16string& out) const {
  const ParseProblem& problem = problems_[i].problem;
  if (IsFailureLine(problem.kind)) {
    // The failure lines separate with colon and blank, the others with
    // blank, colon and blank.
    out += Description(problem.failure);
    out += u": ";
  } else {
    out += LeadingWords(problem.kind);
    // The position is 1-based, whereas context_begin is 0-based.
    text::AppendDecimal(problem.position, out);
    out += u" : ";
  }
  out += Context(i);
}

std::u16string ParseErrors::Line(std::size_t i) const {
  std::u16string line;
  AppendLine(i, line);
  return line;
}

std::u16string ParseErrors::Text() const {
  if (invalid_json_) return u"Invalid JSON";
  std::size_t length = 0;
  // 48 covers a line's fixed part: at most 31 units of leading words, 10 digits, 3 for the
  // separator and 2 for CR LF make 46.
  for (std::size_t i = 0; i < problems_.size(); ++i) length += 48 + problems_[i].context_length;
  std::u16string text;
  text.reserve(length);
  for (std::size_t i = 0; i < problems_.size(); ++i) {
    AppendLine(i, text);
    // The last line gets its CR LF too, and a log without problems gives an empty text.
    text += u"\r\n";
  }
  return text;
}

}  // namespace ohmlet::json
