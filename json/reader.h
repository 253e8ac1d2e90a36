// The JSON module's reader: ReadDocument turns a text into a value tree and a
// log of the problems met, leniently and without ever failing to its caller.
//
//   JSON::JsonDocument document = JSON::ReadDocument(status_text);
//   const JSON::JsonValue* ports = document.Root().Item(u"devstatus");
//   if (ports != nullptr) ports = ports->Item(u"ports");
//   if (const JSON::JsonArray* list = ports ? ports->AsArray() : nullptr) ...
//
// The text is read where it lies and never copied; positions, the cursor and
// lengths count 16-bit units from 1. The tolerances beyond standard JSON are
// listed in json/tolerances.h.
#ifndef OHMLET_JSON_READER_H_
#define OHMLET_JSON_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/arena.h"
#include "json/parse_errors.h"
#include "json/tolerances.h"
#include "json/value.h"

namespace ohmlet {
class cStringBuilder;
}

namespace ohmlet::JSON {

// The result of reading one document: the root of the value tree and the
// log. Owns every string and container of the tree; values taken from it
// live as long as the document. Move-only; moving keeps them valid.
class JsonDocument {
 public:
  JsonDocument() = default;
  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;

  // A JsonObject or a JsonArray, as far as it was read; Empty when the text
  // began, after filler, with neither "{" nor "[".
  const JsonValue& Root() const { return root_; }

  // The problems met, in order. Rendering its lines needs the document text
  // that was read.
  const ParseErrors& Errors() const { return errors_; }

 private:
  friend class JsonReader;

  detail::Arena arena_;
  JsonValue root_;
  ParseErrors errors_;
};

// Reads a whole text: skips filler, then reads an object or an array; text
// after that root is not looked at. Never fails. A text longer than
// kMaxTextLength is read as far as that length.
JsonDocument ReadDocument(std::u16string_view text);

namespace detail {
template <typename T>
concept TemporaryText =
    std::is_same_v<std::remove_cvref_t<T>, std::u16string> && !std::is_lvalue_reference_v<T>;
}  // namespace detail

// The log refers to the text it was read from, so a text that dies at the
// end of the call is refused when compiling.
template <detail::TemporaryText Text>
JsonDocument ReadDocument(Text&& text) = delete;

// The longest text read, so that every cursor fits in 32 bits.
inline constexpr std::int32_t kMaxTextLength = INT32_MAX - 8;

// Containers nest at most this deep; the root is at depth 1.
inline constexpr std::int32_t kMaxDepth = 1024;

// The number of the failure raised for a container that would open deeper
// than kMaxDepth ("Nesting too deep"); the number conversions raise
// Error::kTypeMismatch (13) and Error::kOverflow (6).
inline constexpr std::int32_t kNestingTooDeepError = 28;

// The readers for one document text, sharing its cursor, log and pending
// failure. ReadDocument is the entry; the other readers are public so that
// each can be called on its own, with the cursor where the last call left it
// (1 at the start).
//
// Cursor rules: the cursor only grows. The character at the cursor is the
// empty text once the cursor is past the end; a "u" escape at the end of
// the text can carry the cursor a few units beyond length + 1.
//
// The values a reader returns live in the reader until ReadDocument hands
// them to the document.
class JsonReader {
 public:
  // REQUIRES: `text` outlives the reader and the log it produces.
  explicit JsonReader(std::u16string_view text);
  template <detail::TemporaryText Text>
  explicit JsonReader(Text&& text) = delete;
  ~JsonReader();
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // Empties the log, clears the pending failure, sets the cursor to 1 and
  // reads the root. REQUIRES: called at most once; afterwards the reader
  // holds no values any more.
  JsonDocument ReadDocument();

  // One value of any kind, chosen by the character at the cursor after
  // filler: "{" ReadObject, "[" ReadArray, a quote ReadString, "t" or "f"
  // ReadBoolean, "n" ReadNull, anything else and the end ReadNumber.
  // Throws ohmlet::Error when ReadNumber does, and Error
  // kNestingTooDeepError instead of opening a container deeper than
  // kMaxDepth (the cursor stays on the bracket).
  JsonValue ReadValue();

  // An object, as far as it could be read: never fails. After a failure it
  // stops with the failure pending and one line logged, the closing bracket
  // not consumed. Without "{" at the cursor after filler it logs "Invalid
  // Object at position ..." and returns an empty object.
  JsonValue ReadObject();

  // An array, like ReadObject. It also stops, with the failure pending, when
  // the text has ended where an element would begin ("Unexpected end of
  // text", nothing appended), and after an element that consumed no
  // character ("Invalid value", the element appended once).
  JsonValue ReadArray();

  // Moves the cursor over blanks, tabs, line ends, parentheses and comments,
  // onto the first other character or past the end of the text.
  void SkipFiller() {
    // Most calls stand on a token already.
    if (AtEnd() || !detail::IsFillerOrMark(Current())) return;
    SkipFillerFrom();
  }

  // The key of an object member, read up to and including its colon. After
  // a closing quote that filler and a colon do not follow, it logs "Invalid
  // Key at position ..." and leaves the cursor on the character found. The
  // view (into the text, or into the reader) is valid until the next call of
  // a reader.
  std::u16string_view ReadKey();

  // A string in either kind of quotes, from the quote at the cursor (after
  // filler) to the same quote again or the end of the text; escapes
  // resolved. Never fails, never logs.
  std::u16string ReadString();

  // The run of number characters ("+-0123456789.eE") at the cursor,
  // converted: a Double when it holds ".", "e" or "E", an Integer otherwise.
  // Empty when the text has ended. Throws Error 13 (type mismatch) for a run
  // that is not a number, the empty run included, and Error 6 (overflow) for
  // one beyond its type's range. The cursor stays behind the run.
  JsonValue ReadNumber();

  // true for "true", false for "false"; otherwise logs "Invalid Boolean at
  // position ..." and gives false with the cursor unmoved.
  bool ReadBoolean();

  // Null for "null"; otherwise logs "Invalid null value at position ..." and
  // gives Empty with the cursor unmoved.
  JsonValue ReadNull();

  std::int32_t Cursor() const { return cursor_; }
  const ParseErrors& Errors() const { return errors_; }
  std::optional<Failure> PendingFailure() const { return pending_; }

 private:
  bool AtEnd() const { return cursor_ > length_; }
  // REQUIRES: !AtEnd().
  char16_t Current() const { return text_[static_cast<std::size_t>(cursor_) - 1]; }
  bool CurrentIs(char16_t c) const { return !AtEnd() && Current() == c; }
  // Whether the characters at the cursor are exactly `word`.
  bool AtWord(std::u16string_view word) const;
  // The position behind the run of characters from `from` on for which
  // `in_run` holds; the end of the text ends every run.
  template <typename InRun>
  std::int32_t RunEnd(std::int32_t from, InRun in_run) const {
    if (from > length_) return from;
    const char16_t* next = text_.data() + (from - 1);
    const char16_t* const end = text_.data() + length_;
    while (next != end && in_run(*next)) ++next;
    return static_cast<std::int32_t>(next - text_.data()) + 1;
  }

  void SkipFillerFrom();
  void SkipOptionalComma();
  void AppendEscape(cStringBuilder& builder);
  JsonValue StoreString(std::u16string_view text);

  void OpenContainer();
  bool AddMember(std::size_t base, const JsonMember& member);
  JsonValue FinishObject(std::size_t base);
  JsonValue FinishArray(std::size_t base);

  // Log lines whose context is the rest of the text, or at most `limit`
  // characters of it, from the cursor.
  void LogAtCursor(ProblemKind kind, std::size_t limit, Failure failure = {});

  std::u16string_view text_;
  std::int32_t length_;
  std::int32_t cursor_ = 1;
  std::int32_t depth_ = 0;
  std::optional<Failure> pending_;
  ParseErrors errors_;
  detail::Arena arena_;

  // The open containers' members and elements, innermost on top; each
  // container moves its own into the arena in one piece when it ends.
  std::vector<JsonMember> members_;
  std::vector<JsonValue> elements_;
  // The hash index of the open object at each depth, once it is large.
  std::vector<std::vector<std::uint32_t>> indexes_;
  // A key that is not one run of the text is collected here.
  std::u16string key_;
  // ReadString collects in this builder, made on first use and emptied
  // (keeping its room) after every string.
  std::unique_ptr<cStringBuilder> builder_;
};

}  // namespace ohmlet::JSON

#endif  // OHMLET_JSON_READER_H_
