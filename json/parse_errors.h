// ParseErrors: the reader's log of the problems met in one document, and the
// failures that end open containers.
#ifndef OHMLET_JSON_PARSE_ERRORS_H_
#define OHMLET_JSON_PARSE_ERRORS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ohmlet::json {

// A failure: it ends the container reader that meets it and, through the
// pending failure, every enclosing one.
enum class Failure : std::uint8_t {
  kTypeMismatch,    // a number text that is not a number
  kOverflow,        // a number beyond its range, or a string too long to collect
  kDuplicateKey,    // an object member under a key the object already holds
  kUnexpectedEnd,   // the text ended where an array element would begin
  kInvalidValue,    // an array element that consumed no character
  kNestingTooDeep,  // a container that would open at depth 1025
};

// The failure's description, as its log lines show it: "Type mismatch",
// "Overflow", "Duplicate key", "Unexpected end of text", "Invalid value",
// "Nesting too deep".
std::u16string_view Description(Failure failure);

// What a logged line reports; each kind has its own fixed wording.
enum class ProblemKind : std::uint8_t {
  kInvalidObject,   // "Invalid Object at position P : " + the rest of the text
  kInvalidArray,    // "Invalid Array at position P : " + 20 characters
  kObjectFailure,   // description + ": " + the member's key
  kArrayFailure,    // description + ": " + 20 characters
  kInvalidKey,      // "Invalid Key at position P : " + the key read so far
  kInvalidBoolean,  // "Invalid Boolean at position P : " + the rest of the text
  kInvalidNull,     // "Invalid null value at position P : " + the rest of the text
};

// One logged problem, stored without its text: the line is rendered from
// these fields and the context on demand, so a problem costs O(1) however
// much text its line would show.
struct ParseProblem {
  ProblemKind kind;
  std::int32_t position;                     // the cursor, 1-based, where the problem was met
  Failure failure = Failure::kTypeMismatch;  // meaningful in the two failure kinds only
};

// The log of one document: one line per problem, in the order met, each
// line followed by CR LF; or, for a text that begins with neither "{" nor
// "[", the single text "Invalid JSON" without a line end.
//
// The log refers to the document text for the contexts its lines show: the
// text that was read must still be alive when a line is rendered.
class ParseErrors {
 public:
  // True when the text began with neither bracket; then there are no lines.
  bool InvalidJson() const { return invalid_json_; }

  // The number of problems logged, and each of them.
  std::size_t size() const { return problems_.size(); }
  bool empty() const { return problems_.empty() && !invalid_json_; }
  const ParseProblem& operator[](std::size_t i) const { return problems_[i].problem; }

  // The text a line shows after its fixed words: the rest of the text, the
  // characters at the cursor or a key. REQUIRES: i < size().
  std::u16string_view Context(std::size_t i) const;

  // Line i without its CR LF. REQUIRES: i < size().
  std::u16string Line(std::size_t i) const;

  // The whole log as text.
  std::u16string Text() const;

 private:
  friend class JsonReader;

  // Where a context lies: in the document text or in the log's own copy of
  // the keys it shows.
  struct Entry {
    ParseProblem problem;
    bool context_is_key;
    std::uint32_t context_begin;
    std::uint32_t context_length;
  };

  void Reset(std::u16string_view document) {
    document_ = document;
    problems_.clear();
    keys_.clear();
    invalid_json_ = false;
  }
  void SetInvalidJson() { invalid_json_ = true; }
  // The context runs from `context_begin` (0-based) for `context_length`
  // units of the document text.
  void Add(ParseProblem problem, std::size_t context_begin, std::size_t context_length) {
    problems_.push_back({problem, false, static_cast<std::uint32_t>(context_begin),
                         static_cast<std::uint32_t>(context_length)});
  }
  void AddWithKey(ParseProblem problem, std::u16string_view key) {
    problems_.push_back({problem, true, static_cast<std::uint32_t>(keys_.size()),
                         static_cast<std::uint32_t>(key.size())});
    keys_ += key;
  }
  void AppendLine(std::size_t i, std::u16string& out) const;

  std::u16string_view document_;
  std::vector<Entry> problems_;
  std::u16string keys_;
  bool invalid_json_ = false;
};

}  // namespace ohmlet::json

#endif  // OHMLET_JSON_PARSE_ERRORS_H_
