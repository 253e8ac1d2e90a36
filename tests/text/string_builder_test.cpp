// cStringBuilder: chunk-rounded room, positions, search and errors.
#include "text/string_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "text/error.h"

namespace ohmlet::text {
namespace {

// n characters cycling through the small letters, so that a lost or shifted
// character shows in the text.
std::u16string Letters(std::int32_t n) {
  std::u16string text;
  // The letter depends on the position alone. 8192 % 26 is 2, so a character taken from a default
  // chunk's length away is a different letter: Letters(8193) ends in 'c', while position 0 holds
  // 'a'.
  for (std::int32_t i = 0; i < n; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  return text;
}

void AppendOneByOne(cStringBuilder& b, const std::u16string& text) {
  // The view covers the loop variable, which lives for one turn only. Append has to have copied
  // the character by the time it returns, or the text compared later would be wrong.
  for (char16_t c : text) b.Append(std::u16string_view(&c, 1));
}

// One scenario with the state it must leave. Text and capacity are checked after a throw too, so a
// failing row also states what the builder still has to hold.
struct Row {
  const char* what;
  // Acts on a new builder; returns a figure to check (a Find result, say).
  std::function<std::int32_t(cStringBuilder&)> act;
  // Checked only where error is 0; a throwing act returns nothing, and the 0 in such a row is a
  // filler.
  std::int32_t result;
  std::u16string text;
  // In characters, not bytes: with ChunkSize(4), five characters take two chunks and give 8.
  std::int32_t capacity;
  std::int32_t error;  // the number act throws, 0 for none
};

TEST(StringBuilder, EveryMemberKeepsTextAndRoomExact) {
  using B = cStringBuilder;
  // Each act chains its calls with the comma operator: they run left to right, a throw skips the
  // rest, and a closing 0 gives the lambda a number to return. Capacities are whole chunks: two
  // million characters need 245 chunks of 8192, which is 2,007,040, as 244 hold only 1,998,848.
  const Row rows[] = {
      // what, act, result, text, capacity, error
      {"new builder", [](B& b) { return b.ChunkSize(); }, 8192, u"", 0, 0},
      {"one chunk's worth at once takes one chunk", [](B& b) { return b.Append(Letters(8192)), 0; },
       0, Letters(8192), 8192, 0},
      {"first character takes one chunk", [](B& b) { return b.Append(u"x"), b.Length(); }, 1, u"x",
       8192, 0},
      {"8192 characters fill one chunk", [](B& b) { return AppendOneByOne(b, Letters(8192)), 0; },
       0, Letters(8192), 8192, 0},
      {"the 8193rd character adds a chunk",
       [](B& b) { return AppendOneByOne(b, Letters(8193)), 0; }, 0, Letters(8193), 16384, 0},
      {"a piece that fits the memory held still adds a chunk",
       [](B& b) { return b.ChunkSize(4), b.Append(u"abcd"), b.Append(u"e"), 0; }, 0, u"abcde", 8,
       0},
      {"a chunk of one character grows one character at a time",
       [](B& b) { return b.ChunkSize(1), AppendOneByOne(b, Letters(10)), 0; }, 0, Letters(10), 10,
       0},
      {"one at a time past three chunks", [](B& b) { return AppendOneByOne(b, Letters(24577)), 0; },
       0, Letters(24577), 32768, 0},
      {"one at a time to two million",
       [](B& b) { return AppendOneByOne(b, Letters(2'000'000)), 0; }, 0, Letters(2'000'000),
       2'007'040, 0},
      {"one long append takes three chunks at once",
       [](B& b) { return b.Append(Letters(20000)), 0; }, 0, Letters(20000), 24576, 0},
      {"empty append takes no room", [](B& b) { return b.AppendByVal(u""), 0; }, 0, u"", 0, 0},
      {"AppendNL adds CR LF", [](B& b) { return b.AppendNL(u"x"), b.Length(); }, 3, u"x\r\n", 8192,
       0},
      {"Append rounds to a set chunk",
       [](B& b) { return b.ChunkSize(100), b.Append(Letters(150)), 0; }, 0, Letters(150), 200, 0},
      {"TheString rounds to a set chunk",
       [](B& b) { return b.ChunkSize(100), b.TheString(Letters(150)), 0; }, 0, Letters(150), 200,
       0},
      {"TheString of a shorter text keeps the room",
       [](B& b) { return b.Append(Letters(20000)), b.TheString(u"XY"), 0; }, 0, u"XY", 24576, 0},
      {"TheString of the empty text gives up the room",
       [](B& b) { return b.Append(u"abc"), b.TheString(u""), 0; }, 0, u"", 0, 0},
      {"Clear gives up the room and keeps the chunk size",
       [](B& b) { return b.ChunkSize(100), b.Append(u"abc"), b.Clear(), b.ChunkSize(); }, 100, u"",
       0, 0},

      {"Insert at 0 puts in front", [](B& b) { return b.Append(u"abc"), b.Insert(0, u"XY"), 0; }, 0,
       u"XYabc", 8192, 0},
      {"Insert in the middle", [](B& b) { return b.Append(u"abc"), b.InsertByVal(2, u"XY"), 0; }, 0,
       u"abXYc", 8192, 0},
      {"Insert at Length appends", [](B& b) { return b.Append(u"abc"), b.Insert(3, u"XY"), 0; }, 0,
       u"abcXY", 8192, 0},
      {"Insert that grows keeps the text",
       [](B& b) { return b.Append(Letters(8190)), b.Insert(1, u"XYZ"), 0; }, 0,
       Letters(8190).insert(1, u"XYZ"), 16384, 0},
      {"Insert behind Length", [](B& b) { return b.Append(u"abc"), b.Insert(4, u"XY"), 0; }, 0,
       u"abc", 8192, 9},
      {"Insert at a negative index", [](B& b) { return b.Append(u"abc"), b.Insert(-1, u"XY"), 0; },
       0, u"abc", 8192, 9},
      {"Insert at an index whose byte offset overflows",
       [](B& b) { return b.Append(u"abc"), b.Insert(1073741824, u"XY"), 0; }, 0, u"abc", 8192, 6},

      {"Remove of all keeps the room", [](B& b) { return b.Append(u"abcdef"), b.Remove(0, 6), 0; },
       0, u"", 8192, 0},
      {"Remove of none at the end", [](B& b) { return b.Append(u"abcdef"), b.Remove(6, 0), 0; }, 0,
       u"abcdef", 8192, 0},
      {"Remove from the middle", [](B& b) { return b.Append(u"abcdef"), b.Remove(1, 3), 0; }, 0,
       u"aef", 8192, 0},
      {"Remove past the end", [](B& b) { return b.Append(u"abcdef"), b.Remove(2, 5), 0; }, 0,
       u"abcdef", 8192, 9},
      {"Remove at a negative index", [](B& b) { return b.Append(u"abcdef"), b.Remove(-1, 2), 0; },
       0, u"abcdef", 8192, 9},
      {"Remove of a negative count", [](B& b) { return b.Append(u"abcdef"), b.Remove(3, -2), 0; },
       0, u"abcdef", 8192, 9},
      {"Remove whose end overflows in bytes",
       [](B& b) { return b.Append(u"abcdef"), b.Remove(1, 1073741823), 0; }, 0, u"abcdef", 8192, 6},
      {"what Remove leaves behind stays out of the text",
       [](B& b) { return b.Append(u"abcdef"), b.Remove(2, 4), b.Append(u"X"), b.Find(u"cd"); }, 0,
       u"abX", 8192, 0},

      {"Find, case-blind by default", [](B& b) { return b.Append(u"ABCabc"), b.Find(u"bc"); }, 2,
       u"ABCabc", 8192, 0},
      {"Find, exact", [](B& b) { return b.Append(u"ABCabc"), b.Find(u"bc", 1, 0); }, 5, u"ABCabc",
       8192, 0},
      {"Find from a start", [](B& b) { return b.Append(u"ABCabc"), b.Find(u"bc", 3); }, 5,
       u"ABCabc", 8192, 0},
      {"Find from 0 starts at the first",
       [](B& b) { return b.Append(u"ABCabc"), b.Find(u"bc", 0); }, 2, u"ABCabc", 8192, 0},
      {"Find from a negative start starts at the first",
       [](B& b) { return b.Append(u"ABCabc"), b.Find(u"bc", -5); }, 2, u"ABCabc", 8192, 0},
      {"Find from behind the end", [](B& b) { return b.Append(u"ABCabc"), b.Find(u"c", 7); }, 0,
       u"ABCabc", 8192, 0},
      {"Find reports a hit at the last character",
       [](B& b) { return b.Append(u"ABCabc"), b.Find(u"c", 1, 0); }, 6, u"ABCabc", 8192, 0},
      {"Find skips a hit that runs on behind the text",
       [](B& b) { return b.Append(u"abcdef"), b.Remove(4, 2), b.Find(u"de"); }, 0, u"abcd", 8192,
       0},
      {"Find of the empty text within the text",
       [](B& b) { return b.Append(u"abc"), b.Find(u"", 3); }, 3, u"abc", 8192, 0},
      {"Find of the empty text behind the text",
       [](B& b) { return b.Append(u"abc"), b.Find(u"", 4); }, 0, u"abc", 8192, 0},
      {"Find in a new builder", [](B& b) { return b.Find(u""); }, 0, u"", 0, 0},
      {"Find, any other compare is case-blind",
       [](B& b) { return b.Append(u"xABC"), b.Find(u"abc", 1, -7); }, 2, u"xABC", 8192, 0},
      {"Find, case-blind over Latin-1 and beyond",
       [](B& b) {
         // The pairs are not all a fixed distance apart: U+00C9 and U+00E9 differ by 0x20, but
         // U+0178 pairs with U+00FF, which lies across the Latin-1 border. Folding by adding 0x20
         // would miss it.
         return b.Append(u"\u00c9COLE \u0178 \u0141\u00d3D\u0179 \u041c\u0418\u0420"),
                b.Find(u"\u00e9cole \u00ff \u0142\u00f3d\u017a \u043c\u0438\u0440");
       },
       1, u"\u00c9COLE \u0178 \u0141\u00d3D\u0179 \u041c\u0418\u0420", 8192, 0},
      {"Find, case-blind at the ends of the Latin-1 letters",
       [](B& b) { return b.Append(u"\u00c0\u00de"), b.Find(u"\u00e0\u00fe"); }, 1, u"\u00c0\u00de",
       8192, 0},
      {"Find, case-blind leaves the signs and letters beside them apart",
       [](B& b) {
         b.Append(u"\u00d7\u00df\u00bf");
         // U+00F7 and U+00FF lie 0x20 above the first two characters without being their small
         // forms, so both searches must give 0. The exact search finds U+00DF at position 2, times
         // 10 is 20; a false hit would raise the sum to 21 or more.
         return b.Find(u"\u00f7") + b.Find(u"\u00ff") + b.Find(u"\u00df", 1, 0) * 10;
       },
       20, u"\u00d7\u00df\u00bf", 8192, 0},
      {"Find, exact tells Latin-1 cases apart",
       [](B& b) { return b.Append(u"\u00c9"), b.Find(u"\u00e9", 1, 0); }, 0, u"\u00c9", 8192, 0},
      {"Find, case-blind leaves signs apart",
       [](B& b) {
         b.Append(u"@[\u00d7");
         // Each character sought is 0x20 above one in the text, as a capital and its small letter
         // are. Hits count from 1 and a miss is 0, so the sum is 0 only if all three miss.
         return b.Find(u"`") + b.Find(u"{") + b.Find(u"\u00f7");
       },
       0, u"@[\u00d7", 8192, 0},

      {"HeapMinimize down to one chunk",
       [](B& b) { return b.Append(Letters(40960)), b.Remove(100, 40860), b.HeapMinimize(), 0; }, 0,
       Letters(100), 8192, 0},
      {"HeapMinimize with exactly one chunk spare",
       [](B& b) { return b.Append(Letters(16384)), b.Remove(8192, 8192), b.HeapMinimize(), 0; }, 0,
       Letters(8192), 16384, 0},
      {"HeapMinimize with one character more than a chunk spare",
       [](B& b) { return b.Append(Letters(16384)), b.Remove(8191, 8193), b.HeapMinimize(), 0; }, 0,
       Letters(8191), 8192, 0},
      {"HeapMinimize keeps the last chunk of an empty text",
       [](B& b) { return b.Append(Letters(16384)), b.Remove(0, 16384), b.HeapMinimize(), 0; }, 0,
       u"", 8192, 0},
      {"HeapMinimize after two million one at a time keeps it all",
       [](B& b) { return AppendOneByOne(b, Letters(2'000'000)), b.HeapMinimize(), 0; }, 0,
       Letters(2'000'000), 2'007'040, 0},
      {"HeapMinimize after two million one at a time, most of it removed",
       [](B& b) {
         AppendOneByOne(b, Letters(2'000'000));
         b.Remove(100, 1'999'900);
         // From 2,007,040 the room falls a chunk at a time. At 16384 the spare is 16284, more than
         // a chunk, so one more goes; at 8192 the spare is 8092 and it stops.
         b.HeapMinimize();
         return 0;
       },
       0, Letters(100), 8192, 0},
      {"HeapMinimize after a small chunk's inline appends",
       [](B& b) { return b.ChunkSize(4), b.Append(u"abcd"), b.Append(u"e"), b.HeapMinimize(), 0; },
       0, u"abcde", 8, 0},
      {"after HeapMinimize the text goes on growing",
       [](B& b) {
         AppendOneByOne(b, Letters(40960));
         b.Remove(100, 40860);
         b.HeapMinimize();
         // The room is back at one chunk here, so 100 + 9000 characters need a second one, 16384.
         // The new letters start at 'a' again, hence the two separate runs in the expected text.
         AppendOneByOne(b, Letters(9000));
         return 0;
       },
       0, Letters(100) + Letters(9000), 16384, 0},

      {"ChunkSize below one", [](B& b) { return b.ChunkSize(0), 0; }, 0, u"", 0, 5},
      {"ChunkSize negative", [](B& b) { return b.ChunkSize(-1), 0; }, 0, u"", 0, 5},
      {"ChunkSize too large", [](B& b) { return b.ChunkSize(1073741824), 0; }, 0, u"", 0, 6},
      {"the largest ChunkSize gives the largest room",
       [](B& b) { return b.ChunkSize(1073741823), b.Append(u"x"), b.Length(); }, 1, u"x",
       1073741823, 0},
      {"growth past the largest room",
       [](B& b) { return b.Append(u"x"), b.ChunkSize(1073741823), b.Append(Letters(8192)), 0; }, 0,
       u"x", 8192, 6},
      {"AppendNL whose CR LF would pass the largest room appends nothing",
       [](B& b) { return b.Append(Letters(8190)), b.ChunkSize(1073741823), b.AppendNL(u"ab"), 0; },
       0, Letters(8190), 8192, 6},
      {"copies and moves are independent builders",
       [](B& b) {
         B other;
         other.Append(u"abc");
         b = other;
         // Made after the assignment, this change must not reach b, which still holds "abc". The
         // moved builder then carries "abcd", so b ends as "abcabcd".
         other.Append(u"d");
         B moved(std::move(other));
         b.Append(moved.toString());
         // The source of a move is read on purpose: it must be left as an empty builder, with
         // Length 0.
         return other.Length();
       },
       0, u"abcabcd", 8192, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new builder for each row, so that neither text, room nor chunk size carries over and rows
    // may stand in any order.
    cStringBuilder b;
    std::int32_t result = 0;
    std::int32_t error = 0;
    try {
      result = row.act(b);
    } catch (const Error& e) {
      // Only the library's Error is turned into a number. An exception of another type leaves the
      // loop and fails the test, and the rows after it do not run.
      error = e.number();
    }
    EXPECT_EQ(error, row.error);
    if (row.error == 0) {
      EXPECT_EQ(result, row.result);
    }
    // Compared without printing: some of these texts are megabytes long.
    EXPECT_TRUE(b.toString() == row.text) << b.Length() << " characters";
    // View and toString are two ways to read the same text, so each is compared for itself.
    EXPECT_TRUE(b.View() == row.text);
    EXPECT_EQ(b.Length(), static_cast<std::int32_t>(row.text.size()));
    EXPECT_EQ(b.Capacity(), row.capacity);
  }
}

// The builder's rules the plain way: the text as a std::u16string, the room
// grown a chunk at a time, each error number checked where the rules name it.
// Counts are bytes, as the rules state them.
class PlainBuilder {
 public:
  // The limit is in bytes: 1073741823 characters are 2147483646 bytes and fit, one character more
  // is 2147483648 and does not. The 64-bit type lets sums pass the limit and be compared instead
  // of wrapping.
  static constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

  const std::u16string& text() const { return text_; }
  // Bytes to characters. Chunks are an even number of bytes, so the division is exact.
  std::int64_t capacity() const { return capacity_ / 2; }

  // Sets the step for later growth only; room already held stays as it is and need not be a
  // multiple of the new chunk. The old chunk survives both errors.
  int ChunkSize(std::int32_t chars) {
    if (chars < 1) return Error::kInvalidCall;
    if (std::int64_t{chars} * 2 > kMax) return Error::kOverflow;
    chunk_ = std::int64_t{chars} * 2;
    return 0;
  }
  int TheString(const std::u16string& s) {
    if (s.empty()) return Clear();
    // Grows for the new text alone, as the old one is replaced. Room is never reduced here: "XY"
    // after 20000 characters keeps 24576. On an error the old text stays.
    if (const int error = Grow(Bytes(s))) return error;
    text_ = s;
    return 0;
  }
  // Gives up text and room but keeps chunk_, so the next growth uses the size set before.
  int Clear() {
    text_.clear();
    capacity_ = 0;
    return 0;
  }
  int Append(const std::u16string& s) {
    // Leaves before Grow, so a builder without room stays without it.
    if (s.empty()) return 0;
    if (const int error = Grow(Bytes(text_) + Bytes(s))) return error;
    text_ += s;
    return 0;
  }
  // Both pieces or neither.
  int AppendNL(const std::u16string& s) {
    // The 4 is CR LF in bytes. Asking for everything first means the two Appends below find their
    // room and cannot fail halfway. With 8190 characters held, "ab" would still fit 8192, but the
    // line end would not; the error then comes before anything is added.
    if (const int error = Grow(Bytes(text_) + Bytes(s) + 4)) return error;
    return Append(s), Append(u"\r\n");
  }
  int Insert(std::int32_t index, const std::u16string& s) {
    if (index < 0) return Error::kSubscriptOutOfRange;
    // The order decides the number. An index of 1073741824 is behind any text, yet its byte offset
    // overflows, so it gives 6; index 4 in "abc" gets past this line and gives 9.
    if (std::int64_t{index} * 2 > kMax) return Error::kOverflow;
    if (static_cast<std::size_t>(index) > text_.size()) return Error::kSubscriptOutOfRange;
    // Comes after the index checks, so inserting the empty text at a bad index is still an error.
    if (s.empty()) return 0;
    if (const int error = Grow(Bytes(text_) + Bytes(s))) return error;
    text_.insert(static_cast<std::size_t>(index), s);
    return 0;
  }
  int Remove(std::int32_t index, std::int32_t count) {
    if (index < 0 || count < 0) return Error::kSubscriptOutOfRange;
    if (std::int64_t{index} * 2 > kMax) return Error::kOverflow;
    if (static_cast<std::size_t>(index) > text_.size()) return Error::kSubscriptOutOfRange;
    // Catches an end that overflows although index and count are each in range: Remove(1,
    // 1073741823) ends at byte 2147483648 and gives 6. Remove(2, 5) on six characters passes here
    // and gives 9 below.
    if ((std::int64_t{index} + count) * 2 > kMax) return Error::kOverflow;
    if (static_cast<std::size_t>(index) + count > text_.size()) return Error::kSubscriptOutOfRange;
    text_.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
    return 0;
  }
  // Drops chunks while more than one is spare. Exactly one spare chunk stays: 8192 characters in a
  // room of 16384 keep it, 8191 do not. As the spare exceeds what is taken off, the room never
  // falls below the text.
  int HeapMinimize() {
    while (capacity_ - Bytes(text_) > chunk_) capacity_ -= chunk_;
    return 0;
  }
  // Letter case is blind for the letters the random texts are made of.
  std::int32_t Find(const std::u16string& s, std::int32_t start, std::int32_t compare) const {
    const auto fold = [compare](char16_t c) -> char16_t {
      if (compare == 0) return c;
      if (c == u'A' || c == u'B') return static_cast<char16_t>(c + 0x20);
      return c == u'\u00c9' ? u'\u00e9' : c;
    };
    // start counts from 1, and zero or less means the first character. The test against size()
    // matters for an empty s: in "abc" start 3 gives 3, while start 4 begins at offset 3 and gives
    // 0.
    for (std::size_t at = start > 0 ? static_cast<std::size_t>(start - 1) : 0;
         at < text_.size() && at + s.size() <= text_.size(); ++at) {
      std::size_t same = 0;
      while (same < s.size() && fold(text_[at + same]) == fold(s[same])) ++same;
      // An empty s matches at once, with no character compared.
      if (same == s.size()) return static_cast<std::int32_t>(at + 1);
    }
    return 0;
  }

 private:
  static std::int64_t Bytes(const std::u16string& s) {
    return static_cast<std::int64_t>(s.size()) * 2;
  }
  // Adds whole chunks until need bytes fit. The sum is kept in a local and stored only if it is
  // within the limit, so a failed growth changes nothing. The limit applies to the rounded room,
  // not to need: 8193 characters are few, but 8192 held plus a chunk of 1073741823 is too much.
  int Grow(std::int64_t need) {
    std::int64_t capacity = capacity_;
    while (capacity < need) capacity += chunk_;
    if (capacity > kMax) return Error::kOverflow;
    capacity_ = capacity;
    return 0;
  }

  std::u16string text_;
  std::int64_t capacity_ = 0;
  // In bytes: the default chunk of 8192 characters.
  std::int64_t chunk_ = 16384;
};

// The error number a member threw, 0 for none.
int ErrorOf(const std::function<void()>& act) {
  try {
    act();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

// Runs random steps of every member on a builder and on the plain model,
// side by side, and compares text, Length, Capacity and error numbers after
// each. Most steps append, mostly one character at a time as a text is
// collected from its characters, so that the text passes many growth steps
// of the memory.
void RunAgainstModel(std::uint32_t seed, int steps, std::int32_t first_chunk,
                     std::int32_t largest_chunk) {
  // A seed fixes the whole run of steps for a given standard library, so the seed and step in a
  // failure message are enough to repeat it.
  std::mt19937 random(seed);
  // A number from 0 to n - 1; n must be at least 1.
  const auto below = [&random](std::int64_t n) {
    return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(0, n - 1)(random));
  };
  const auto piece = [&]() {
    const int kind = below(100);
    // 65 in 100 pieces are one character, 30 have 2 to 64, and 5 have 65 to 3064. None is empty.
    const std::int32_t length = kind < 65 ? 1 : kind < 95 ? 2 + below(63) : 65 + below(3000);
    static constexpr char16_t kLetters[] = u"aAbB\u00e9\u00c9 ";
    std::u16string s;
    // Draws from the seven letters and leaves out the literal's closing null.
    for (std::int32_t i = 0; i < length; ++i) s += kLetters[below(7)];
    return s;
  };
  // Mostly within the text, sometimes just outside it, now and then far off.
  const auto position = [&](std::size_t length) {
    const int kind = below(40);
    // Gives 1073741823 to 1073741826, on both sides of the byte limit: the first still fits and is
    // merely out of range, the others overflow.
    if (kind == 0) return std::numeric_limits<std::int32_t>::max() / 2 + below(4);
    if (kind == 1) return -1 - below(3);
    // Reaches up to two behind the end; the end itself is a valid place to insert.
    return below(static_cast<std::int64_t>(length) + 3);
  };

  cStringBuilder b;
  PlainBuilder model;
  ASSERT_EQ(ErrorOf([&] { b.ChunkSize(first_chunk); }), model.ChunkSize(first_chunk));
  for (int step = 0; step < steps; ++step) {
    const int kind = below(1000);
    std::string what;
    // Find and the copy step leave both numbers at 0, so for them the checks below show that the
    // builder still matches an unchanged model.
    int expected = 0;
    int error = 0;
    if (kind < 700) {
      const std::u16string s = piece();
      what = "Append";
      expected = model.Append(s);
      // The parity of the draw picks one of two members that must behave alike.
      error = ErrorOf([&] { kind % 2 ? b.Append(s) : b.AppendByVal(s); });
    } else if (kind < 740) {
      const std::u16string s = piece();
      what = "AppendNL";
      expected = model.AppendNL(s);
      error = ErrorOf([&] { b.AppendNL(s); });
    } else if (kind < 820) {
      const std::u16string s = piece();
      const std::int32_t at = position(model.text().size());
      what = "Insert at " + std::to_string(at);
      expected = model.Insert(at, s);
      error = ErrorOf([&] { kind % 2 ? b.Insert(at, s) : b.InsertByVal(at, s); });
    } else if (kind < 860) {
      const std::int32_t at = position(model.text().size());
      // One count in ten may be negative or huge; the rest are 0 to 39, so that removals seldom
      // outweigh the appends.
      const std::int32_t count = below(10) == 0 ? position(model.text().size()) : below(40);
      what = "Remove " + std::to_string(count) + " at " + std::to_string(at);
      expected = model.Remove(at, count);
      error = ErrorOf([&] { b.Remove(at, count); });
    } else if (kind < 900) {
      what = "HeapMinimize";
      expected = model.HeapMinimize();
      error = ErrorOf([&] { b.HeapMinimize(); });
    } else if (kind < 950) {
      // At most two characters, so that hits are common and the empty text is sought often.
      const std::u16string s = piece().substr(0, below(3));
      const std::int32_t start = position(model.text().size());
      const std::int32_t compare = below(2);
      what = "Find";
      EXPECT_EQ(b.Find(s, start, compare), model.Find(s, start, compare))
          << "seed " << seed << ", step " << step;
    } else if (kind < 975) {
      // One time in five the size is -1, 0 or 1, so refused sizes come up between valid ones.
      const std::int32_t chunk = below(5) == 0 ? below(3) - 1 : 1 + below(largest_chunk);
      what = "ChunkSize " + std::to_string(chunk);
      expected = model.ChunkSize(chunk);
      error = ErrorOf([&] { b.ChunkSize(chunk); });
    } else if (kind < 993) {
      what = "copy and move";
      cStringBuilder copy(b);
      // The model is left alone, so text and room must survive the round trip. A lost chunk size
      // would show later, when the room next grows.
      b = std::move(copy);
    } else if (kind < 997) {
      const std::u16string s = below(4) == 0 ? u"" : piece();
      what = "TheString";
      expected = model.TheString(s);
      error = ErrorOf([&] { b.TheString(s); });
    } else {
      what = "Clear";
      expected = model.Clear();
      b.Clear();
    }
    // ASSERT leaves this function at the first difference, since every later step would only
    // repeat it. The caller still goes on to its next run.
    ASSERT_EQ(error, expected) << what << ", seed " << seed << ", step " << step;
    ASSERT_EQ(b.Length(), static_cast<std::int32_t>(model.text().size()))
        << what << ", seed " << seed << ", step " << step;
    ASSERT_EQ(b.Capacity(), model.capacity()) << what << ", seed " << seed << ", step " << step;
    ASSERT_LE(b.Length(), b.Capacity()) << what << ", seed " << seed << ", step " << step;
    ASSERT_TRUE(b.View() == model.text()) << what << ", seed " << seed << ", step " << step;
  }
  EXPECT_TRUE(b.toString() == model.text()) << "seed " << seed;
}

TEST(StringBuilder, FollowsThePlainRulesOverRandomSteps) {
  // Small chunks, so that inline appends cross many of them; then the default
  // chunk, over texts long enough to pass many doublings of the memory.
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    // Starts with chunks of 2 to 5 characters and later picks up to 16.
    RunAgainstModel(seed, 3000, /*first_chunk=*/1 + static_cast<std::int32_t>(seed), 16);
    RunAgainstModel(100 + seed, 8000, /*first_chunk=*/8192, 8192);
  }
}

TEST(StringBuilder, FailedChunkSizeKeepsTheOldOne) {
  cStringBuilder b;
  // Differs from the default 8192, so a failed call that reset the size would show as well.
  b.ChunkSize(100);
  // The first two are below one; the third is the smallest size whose bytes pass the 32-bit limit.
  for (std::int32_t bad : {0, -1, 1073741824}) {
    EXPECT_THROW(b.ChunkSize(bad), Error);
    EXPECT_EQ(b.ChunkSize(), 100) << bad;
  }
}

}  // namespace
}  // namespace ohmlet::text
