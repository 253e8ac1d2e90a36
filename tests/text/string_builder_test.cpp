// cStringBuilder: chunk-rounded room, positions, search and errors.
#include "text/string_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "text/error.h"

namespace ohmlet {
namespace {

// n characters cycling through the small letters, so that a lost or shifted
// character shows in the text.
std::u16string Letters(std::int32_t n) {
  std::u16string text;
  for (std::int32_t i = 0; i < n; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  return text;
}

void AppendOneByOne(cStringBuilder& b, const std::u16string& text) {
  for (char16_t c : text) b.Append(std::u16string_view(&c, 1));
}

struct Row {
  const char* what;
  // Acts on a new builder; returns a figure to check (a Find result, say).
  std::function<std::int32_t(cStringBuilder&)> act;
  std::int32_t result;
  std::u16string text;
  std::int32_t capacity;
  std::int32_t error;  // the number act throws, 0 for none
};

TEST(StringBuilder, EveryMemberKeepsTextAndRoomExact) {
  using B = cStringBuilder;
  const Row rows[] = {
      // what, act, result, text, capacity, error
      {"new builder", [](B& b) { return b.ChunkSize(); }, 8192, u"", 0, 0},
      {"first character takes one chunk", [](B& b) { return b.Append(u"x"), b.Length(); }, 1, u"x",
       8192, 0},
      {"8192 characters fill one chunk", [](B& b) { return AppendOneByOne(b, Letters(8192)), 0; },
       0, Letters(8192), 8192, 0},
      {"the 8193rd character adds a chunk",
       [](B& b) { return AppendOneByOne(b, Letters(8193)), 0; }, 0, Letters(8193), 16384, 0},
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
         return b.Append(u"\u00c9COLE \u0178 \u0141\u00d3D\u0179 \u041c\u0418\u0420"),
                b.Find(u"\u00e9cole \u00ff \u0142\u00f3d\u017a \u043c\u0438\u0440");
       },
       1, u"\u00c9COLE \u0178 \u0141\u00d3D\u0179 \u041c\u0418\u0420", 8192, 0},
      {"Find, exact tells Latin-1 cases apart",
       [](B& b) { return b.Append(u"\u00c9"), b.Find(u"\u00e9", 1, 0); }, 0, u"\u00c9", 8192, 0},
      {"Find, case-blind leaves signs apart",
       [](B& b) {
         b.Append(u"@[\u00d7");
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
      {"after HeapMinimize the text goes on growing",
       [](B& b) {
         AppendOneByOne(b, Letters(40960));
         b.Remove(100, 40860);
         b.HeapMinimize();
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
         other.Append(u"d");
         B moved(std::move(other));
         b.Append(moved.toString());
         return other.Length();
       },
       0, u"abcabcd", 8192, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    cStringBuilder b;
    std::int32_t result = 0;
    std::int32_t error = 0;
    try {
      result = row.act(b);
    } catch (const Error& e) {
      error = e.number();
    }
    EXPECT_EQ(error, row.error);
    if (row.error == 0) {
      EXPECT_EQ(result, row.result);
    }
    EXPECT_EQ(b.toString(), row.text);
    EXPECT_EQ(b.Length(), static_cast<std::int32_t>(row.text.size()));
    EXPECT_EQ(b.Capacity(), row.capacity);
  }
}

TEST(StringBuilder, FailedChunkSizeKeepsTheOldOne) {
  cStringBuilder b;
  b.ChunkSize(100);
  for (std::int32_t bad : {0, -1, 1073741824}) {
    EXPECT_THROW(b.ChunkSize(bad), Error);
    EXPECT_EQ(b.ChunkSize(), 100) << bad;
  }
}

}  // namespace
}  // namespace ohmlet
