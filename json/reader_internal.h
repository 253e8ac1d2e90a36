// Internal to json/: the readers of one document text, one by one, for
// reader.cpp and for the tests and the fuzz target, which call them singly.
// Everything else reads documents through json/reader.h.
#ifndef OHMLET_JSON_READER_INTERNAL_H_
#define OHMLET_JSON_READER_INTERNAL_H_

#include <algorithm>
#include <array>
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
#include "json/reader.h"
#include "json/tolerances.h"
#include "json/value.h"

namespace ohmlet::json {

// The readers for one document text, sharing its cursor, log and pending
// failure. ReadDocument is the entry; the other readers are public so that
// each can be called on its own, with the cursor where the last call left it
// (1 at the start).
//
// Failures are values: a reader of a value that fails leaves the failure
// pending (PendingFailure) and returns, never raising anything, as
// RapidJSON's reader keeps its ParseResult. The value it returns is then the
// container as far as it was read, which still goes into its own container
// before that one ends too, or Empty when nothing was read (a number that
// failed, a container refused for its depth), which goes nowhere. The
// failure stays in the reader, and not in the value returned, because the
// value comes back in two registers on the hot path.
//
// Cursor rules: the cursor only grows. The character at the cursor is the
// empty text once the cursor is past the end; a "u" escape at the end of
// the text can carry the cursor a few units beyond length + 1.
//
// The values a reader returns live in the reader until ReadDocument hands
// them to the document.
class JsonReader {
 public:
  // Whether the readers take their fast ways through the usual shapes of a
  // page, or read everything by the plain rules alone: filler, keys and
  // strings one unit at a time, every number by the full rules (json/number.h),
  // literals as the characters at the cursor, each value chosen in the order
  // of the rules, and a duplicate key found by comparing it with every key of
  // its object. The results are the same; the tests compare the two.
  enum class Ways : std::uint8_t { kFast, kPlainOnly };

  // REQUIRES: `text` outlives the reader and the document it produces.
  explicit JsonReader(std::u16string_view text, Ways ways = Ways::kFast);
  // A temporary text would be gone before the reader is done with it. Only
  // temporaries match (the concept says so), never a reader to move.
  template <detail::TemporaryText Text>
  explicit JsonReader(Text&& text) = delete;  // NOLINT(bugprone-forwarding-reference-overload)
  ~JsonReader();
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // Empties the log, clears the pending failure, sets the cursor to 1 and
  // reads the root. REQUIRES: called at most once; afterwards the reader
  // holds no values any more.
  JsonDocument ReadDocument();

  // One value of any kind, chosen by the character at the cursor after
  // filler: "{" ReadObject, "[" ReadArray, a quote a string as ReadString
  // reads it, "t" or "f" ReadBoolean, "n" ReadNull, anything else and the
  // end ReadNumber. Clears the pending failure first. Fails as ReadNumber
  // does; with Failure::kOverflow for a string too long to collect; and with
  // Failure::kNestingTooDeep instead of opening a container deeper than
  // kMaxDepth (the cursor stays on the bracket).
  JsonValue ReadValue();

  // An object, as far as it could be read. After a failure it stops with
  // the failure pending and one line logged, the closing bracket not
  // consumed. Without "{" at the cursor after filler it logs "Invalid Object
  // at position ..." and returns an empty object.
  JsonValue ReadObject();

  // An array, like ReadObject. It also stops, with the failure pending, when
  // the text has ended where an element would begin ("Unexpected end of
  // text", nothing appended), and after an element that consumed no
  // character ("Invalid value", the element appended once).
  JsonValue ReadArray();

  // Moves the cursor over blanks, tabs, line ends, parentheses and comments,
  // onto the first other character or past the end of the text.
  void SkipFiller();

  // The key of an object member, read up to and including its colon. After
  // a closing quote that filler and a colon do not follow, it logs "Invalid
  // Key at position ..." and leaves the cursor on the character found. The
  // view (into the text, or into the reader) is valid until the next call of
  // a reader.
  std::u16string_view ReadKey();

  // A string in either kind of quotes, from the quote at the cursor (after
  // filler) to the same quote again or the end of the text; escapes
  // resolved. Never logs. A string with an escape that would collect more
  // than kMaxCollectedLength units ends where collecting it stopped.
  std::u16string ReadString();

  // The run of number characters at the cursor, converted as
  // ReadNumberRun (json/number.h) converts it: an Integer or a Double, or
  // Empty with its failure pending. Empty without a failure when the text
  // has ended. The cursor stays behind the run.
  JsonValue ReadNumber();

  // true for "true", false for "false"; otherwise logs "Invalid Boolean at
  // position ..." and gives false with the cursor unmoved.
  bool ReadBoolean();

  // Null for "null"; otherwise logs "Invalid null value at position ..." and
  // gives Empty with the cursor unmoved.
  JsonValue ReadNull();

  // The most units a string with escapes collects, a little under 2^30:
  // the bytes of such a string fit a signed 32-bit count with a block of
  // 8192 units to spare. A string without escapes is a view of the text and
  // has no such bound.
  static constexpr std::size_t kMaxCollectedLength = (std::size_t{1} << 30) - 8192;

  std::int32_t Cursor() const { return cursor_; }
  const ParseErrors& Errors() const { return errors_; }
  std::optional<Failure> PendingFailure() const { return pending_; }

 private:
  bool AtEnd() const { return cursor_ > length_; }
  // REQUIRES: !AtEnd().
  char16_t Current() const { return text_[static_cast<std::size_t>(cursor_) - 1]; }
  bool CurrentIs(char16_t c) const { return !AtEnd() && Current() == c; }
  // The `count` characters at the cursor: fewer near the end of the text,
  // none past it.
  std::u16string_view CharactersAtCursor(std::size_t count) const {
    return text_.substr(std::min<std::size_t>(static_cast<std::size_t>(cursor_) - 1, text_.size()),
                        count);
  }
  // Whether the characters at the cursor are exactly `word`: compared where
  // they stand on the fast ways.
  template <Ways kWays>
  bool AtWord(std::u16string_view word) const {
    if constexpr (kWays == Ways::kPlainOnly) {
      return CharactersAtCursor(word.size()) == word;
    } else {
      if (AtEnd() || static_cast<std::size_t>(length_ - cursor_) + 1 < word.size()) return false;
      const char16_t* const at = text_.data() + (cursor_ - 1);
      for (std::size_t i = 0; i < word.size(); ++i) {
        if (at[i] != word[i]) return false;
      }
      return true;
    }
  }
  // The position behind the run of characters from `from` on for which
  // `in_run` holds; the end of the text ends every run.
  // `skip_ahead`, where given, passes quickly over a stretch that certainly
  // lies in the run: it takes the first unit and the end of the text and
  // gives a place at most as far as the first unit outside the run.
  template <typename InRun, typename SkipAhead = std::nullptr_t>
  std::int32_t RunEnd(std::int32_t from, InRun in_run, SkipAhead skip_ahead = nullptr) const {
    if (from > length_) return from;
    const char16_t* next = text_.data() + (from - 1);
    const char16_t* const end = text_.data() + length_;
    if constexpr (!std::is_null_pointer_v<SkipAhead>) next = skip_ahead(next, end);
    while (next != end && in_run(*next)) ++next;
    return static_cast<std::int32_t>(next - text_.data()) + 1;
  }

  // A key or a string as read: a view of the document text where it stands
  // there as one piece, otherwise of the reader's own buffer (valid until the
  // next call of a reader). `overflow`: a string too long to collect, cut
  // where collecting it stopped.
  struct ReadText {
    std::u16string_view text;
    bool in_document;
    bool overflow = false;
  };

  // The readers themselves, each for both Ways as a template argument, so
  // that the fast ways pay for no test of which ways they take; the public
  // readers above choose once by ways_, and from there every reader calls
  // the others for the same ways.
  template <Ways kWays>
  JsonValue ReadRoot();
  template <Ways kWays>
  JsonValue ReadObjectBy();
  template <Ways kWays>
  JsonValue ReadArrayBy();
  // The readers that the member and element loops call, in line with them.
  template <Ways kWays>
  [[gnu::always_inline]] inline JsonValue ReadValueBy();
  template <Ways kWays>
  [[gnu::always_inline]] inline ReadText ScanKeyBy();
  template <Ways kWays>
  [[gnu::always_inline]] inline ReadText ScanStringBy();
  template <Ways kWays>
  inline void SkipFillerBy();
  // ScanKeyBy for every key but the usual one, from the cursor; kept out of
  // line so that the usual key's way stays short.
  template <Ways kWays>
  [[gnu::noinline]] ReadText ScanKeyTheWholeWay();
  // The rest of a string from the backslash at the cursor on, behind its
  // first run: collected in collected_, escapes resolved.
  template <Ways kWays>
  ReadText CollectString(std::u16string_view first_run, char16_t closing);
  // The filler table from the cursor on; on the fast ways only where
  // SkipFillerBy found filler or a mark at the cursor.
  template <Ways kWays>
  void SkipFillerFrom();
  template <Ways kWays>
  JsonValue ReadNumberBy();
  template <Ways kWays>
  bool ReadBooleanBy();
  template <Ways kWays>
  JsonValue ReadNullBy();
  // ReadNumber on a character that is not filler. REQUIRES: !AtEnd().
  template <Ways kWays>
  JsonValue ReadNumberRunAtCursor();
  template <Ways kWays>
  void SkipOptionalComma();
  // After a number element, on the fast ways only: the further elements of
  // a list of numbers, each a comma, at most one blank and a number run that
  // converts, read as the element loop reads them but in one tight loop.
  // Stops in front of anything else, which the element loop reads.
  [[gnu::flatten]] void ReadFurtherNumbers(detail::WorkList<JsonValue>& elements);
  // The text where it stays: the view itself where it lies in the document
  // text, a copy in the tree's memory otherwise.
  std::u16string_view KeepText(ReadText read);
  // A String value of text that stays where it is.
  JsonValue StringOf(std::u16string_view kept);
  JsonValue StoreString(ReadText read) { return StringOf(KeepText(read)); }

  // Whether a value that ReadValue returned goes into its container: always
  // without a pending failure, and after one only when something was read.
  bool HasValue(const JsonValue& value) const { return !pending_ || !value.IsEmpty(); }

  // The fast ways look a key up by hash from this many members on, in an
  // index of kFirstIndexSlots slots at first, at most three quarters full.
  static constexpr std::size_t kFirstIndexCount = 8;
  static constexpr std::size_t kFirstIndexSlots = 64;

  // The working lists of the container open at one depth.
  struct OpenLevel {
    detail::WorkList<JsonMember> members;
    detail::WorkList<JsonValue> elements;
    // The object's hash index, once it has kFirstIndexCount members: while
    // it is read, to find a duplicate key, and in the tree once it has
    // detail::kIndexedCount. Its slots are as wide as detail::WithSlots
    // takes them.
    detail::WorkList<std::uint8_t> index;
    std::size_t index_slots = 0;
    // The hash of each member's key (detail::HashKey) once the object has
    // an index, while it is read: the tree does not keep them. Those of the
    // first members wait in first_hashes until then.
    detail::WorkList<std::uint32_t> hashes;
    std::uint32_t first_hashes[kFirstIndexCount];
  };

  // The level of a container opened one deeper; it stays where it is while
  // deeper ones open.
  OpenLevel& OpenContainer() {
    ++depth_;
    if (levels_.size() <= static_cast<std::size_t>(depth_)) AddLevel();
    return *levels_[static_cast<std::size_t>(depth_)];
  }
  // The first container at a new depth: a level for it.
  void AddLevel();
  // Adds a member to the object open at `level`; false, adding nothing, when
  // the object holds the key already. `key` lies where it stays, in the text
  // or in the arena; `hash` is its hash on the fast ways. The value comes
  // first, so that it is handed over in registers. The fast ways find a
  // duplicate through the hash index as the object grows; the plain rules
  // compare the key with every member's, and leave the index to
  // EnterEveryMember when the object ends.
  template <Ways kWays>
  [[gnu::always_inline]] inline bool AddMember(OpenLevel& level, JsonValue value,
                                               std::u16string_view key, std::uint32_t hash);
  // Empties the level's index, gives it `size` slots (a power of two, more
  // than its members) and enters every member in it by its hash.
  static void RebuildIndex(OpenLevel& level, std::size_t size);
  // The index of an object that the plain rules read, built once it ends
  // where the tree keeps one: as large as the fast ways leave it.
  static void EnterEveryMember(OpenLevel& level);
  // The container made of the level's lists, which are left empty; with
  // nullptr, for a container whose bracket was missing, an empty one.
  JsonValue FinishObject(OpenLevel* level);
  JsonValue FinishArray(OpenLevel* level);

  // Log lines whose context is the rest of the text, or at most `limit`
  // characters of it, from the cursor.
  void LogAtCursor(ProblemKind kind, std::size_t limit, Failure failure = {});

  std::u16string_view text_;
  std::int32_t length_;
  std::int32_t cursor_ = 1;
  std::int32_t depth_ = 0;
  Ways ways_;
  std::optional<Failure> pending_;
  ParseErrors errors_;
  detail::Arena arena_;

  // The open containers' lists, one level to each depth (levels_[depth_] is
  // the innermost); each container moves its own into the arena in one
  // piece when it ends.
  std::vector<std::unique_ptr<OpenLevel>> levels_;
  // A key that is not one run of the text is collected here.
  std::u16string key_;
  // Containers of one entry made before, by the hash of that entry: one of
  // the same bits shares the record, as every empty container shares none,
  // so that a page of the same small container over and over costs little
  // more than its values. The records live in the arena.
  static constexpr int kSharedSlotBits = 4;
  std::array<const JsonValue*, 1 << kSharedSlotBits> shared_elements_{};
  std::array<const JsonMember*, 1 << kSharedSlotBits> shared_members_{};
  // The record of a container whose one entry is `entry`: one made before
  // with the same bits, or a copy of the level's list.
  template <typename Entry>
  const Entry* SharedRecord(detail::WorkList<Entry>& list,
                            std::array<const Entry*, 1 << kSharedSlotBits>& shared);
  // A string with escapes is collected here, emptied (keeping its room)
  // before every such string.
  detail::WorkList<char16_t> collected_;
};

}  // namespace ohmlet::json

#endif  // OHMLET_JSON_READER_INTERNAL_H_
