// The readers one by one, then whole documents with their trees and logs.
#include "json/reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "json/reader_internal.h"
#include "tests/json/describe.h"

namespace ohmlet::json {
namespace {

// Every table below holds for the fast ways and for the plain rules alone.
constexpr JsonReader::Ways kBothWays[] = {JsonReader::Ways::kFast, JsonReader::Ways::kPlainOnly};

std::string Shown(const std::u16string& text, JsonReader::Ways ways) {
  return ::testing::PrintToString(text) +
         (ways == JsonReader::Ways::kFast ? "" : " by the plain rules");
}

TEST(SkipFiller, StopsOnTheFirstCharacterOutsideFillerAndComments) {
  struct Case {
    std::u16string text;
    std::int32_t stops_at;
  } cases[] = {
      {u"  x", 3},
      {u"(\t)x", 4},     // parentheses are filler
      {u"// c\nx", 6},   // line comment
      {u"/* c */x", 8},  // block comment
      {u"/**/x", 5},
      {u"/* c\n*/x", 8},    // a block comment spans lines
      {u"/* a*b */x", 11},  // the second star after the opening: never closed
      {u"/***/x", 7},
      {u"/x", 2},  // a lone slash is filler
      {u"*x", 2},
      {u"/ /c\nx", 6},       // a blank does not separate the marks
      {u"/\n/x", 4},         // a line end does
      {u"*/ c\nx", 6},       // "*/" opens a line comment
      {u"** c */x", 8},      // "**" opens a block comment
      {u"// a/b\nx", 6},     // the slash ended the line comment
      {u"// a//b\nx", 9},    // the second slash continued it
      {u"// a*b/c\nx", 10},  // after the star, the slash only continued it
      {u"// a*b*c\nx", 11},  // the second star opened a block comment
      {u"", 1},
      {u"// only", 8},
      {u"\r\n\t x", 5},
      {u"x", 1},
  };
  for (const Case& c : cases) {
    for (const JsonReader::Ways ways : kBothWays) {
      JsonReader reader(c.text, ways);
      reader.SkipFiller();
      EXPECT_EQ(reader.Cursor(), c.stops_at) << Shown(c.text, ways);
    }
  }
}

TEST(ReadKey, ReadsQuotedAndUnquotedKeysUpToTheColon) {
  struct Case {
    std::u16string text;
    std::u16string key;
    std::int32_t cursor;
    std::u16string log;
  } cases[] = {
      {u"\"name\": 1", u"name", 8, u""},
      {u"'name':1", u"name", 8, u""},
      {u"name : 1", u"name", 7, u""},
      {u"\"my key\" : 1", u"mykey", 11, u""},
      {u"\"a:b\":1", u"a:b", 7, u""},
      {u"\"a\" /*c*/ : 1", u"a", 12, u""},
      {u"\"k\"\n:1", u"k", 6, u""},
      {u"(x)/*c*/:1", u"x)/*c*/", 10, u""},
      {u":1", u"", 2, u""},
      {u"\"\":1", u"", 4, u""},
      {u"\"a\" 1", u"a", 5, u"Invalid Key at position 5 : a\r\n"},
      {u"\"a\"", u"a", 4, u"Invalid Key at position 4 : a\r\n"},
      {u"\"a\"\"b\":1", u"a", 4, u"Invalid Key at position 4 : a\r\n"},
      {u"'a\"b\"c':1", u"ab", 6, u"Invalid Key at position 6 : ab\r\n"},
      {u"\"a\\\"b\":1", u"a\\", 5, u"Invalid Key at position 5 : a\\\r\n"},
      {u"abc", u"abc", 4, u""},
      {u"\"a'b\":1", u"ab:1", 8, u""},  // the apostrophe opened a quoting that never closes
      {u"", u"", 1, u""},
      {u"\"a\tb\r\nc\":1", u"abc", 10, u""},
  };
  for (const Case& c : cases) {
    for (const JsonReader::Ways ways : kBothWays) {
      JsonReader reader(c.text, ways);
      EXPECT_EQ(reader.ReadKey(), c.key) << Shown(c.text, ways);
      EXPECT_EQ(reader.Cursor(), c.cursor) << Shown(c.text, ways);
      EXPECT_EQ(reader.Errors().Text(), c.log) << Shown(c.text, ways);
    }
  }
}

TEST(ReadString, ResolvesEscapesAndEndsAtTheOpeningQuote) {
  struct Case {
    std::u16string text;
    std::u16string result;
    std::int32_t cursor;
  } cases[] = {
      {u"\"abc\"", u"abc", 6},
      {u"'abc'", u"abc", 6},
      {u"'it\"s'", u"it\"s", 7},
      {u"\"a\\\"b\"", u"a\"b", 7},
      {u"\"\\/\\\\\\'\"", u"/\\'", 9},
      {u"\"a\\u0041b\"", u"aAb", 11},
      {u"\"\\u00e9\"", u"\u00e9", 9},
      {u"\"\\uFFFF\"", u"\uFFFF", 9},
      {u"\"\\u41\"x\"", u"A", 9},  // the quote after "41" went with the four characters
      {u"\"\\uZZZZ\"", std::u16string(1, u'\0'), 9},
      {u"\"\\q\"", u"q", 5},  // an unknown escape keeps its character
      {u"\"\\N\"", u"N", 5},
      {u"\"\"", u"", 3},
      {u"\"abc", u"abc", 5},  // cut off by the end of the text
      {u"\"a\\", u"a", 4},
      {u"\"\\u41", u"A", 8},  // the four characters run past the end
      {u"\"\\b\\f\\n\\r\\t\"", u"\b\f\n\r\t", 13},
      {u"\"\\uD83D\\uDE00\"", u"\U0001F600", 15},  // two units, not combined
      {u"\"a\r\n\tb'\"", u"a\r\n\tb'", 9},
      {u"  \"x\"", u"x", 6},
  };
  for (const Case& c : cases) {
    for (const JsonReader::Ways ways : kBothWays) {
      JsonReader reader(c.text, ways);
      EXPECT_EQ(reader.ReadString(), c.result) << Shown(c.text, ways);
      EXPECT_EQ(reader.Cursor(), c.cursor) << Shown(c.text, ways);
      EXPECT_TRUE(reader.Errors().empty());
    }
  }
}

TEST(ReadString, CollectsLongTextsAndReusesItsBuilder) {
  const std::u16string long_text(100'000, u'x');
  const std::u16string text = u"\"" + long_text + u"\\n\" 'y'";
  JsonReader reader(text);
  EXPECT_EQ(reader.ReadString(), long_text + u"\n");
  EXPECT_EQ(reader.ReadString(), u"y");
}

// The reader's part in a number: filler before it, the end of the text, and
// the cursor behind the run; the run itself is json/number's (number_test).
TEST(ReadNumber, SkipsFillerAndLeavesTheCursorBehindTheRun) {
  struct Case {
    std::u16string text;
    std::u16string value;  // Describe() of the result
    std::optional<Failure> failure;
    std::int32_t cursor;
  } cases[] = {
      {u"12,", u"12", std::nullopt, 3},
      {u" /**/ -3.5]", u"-3.5d", std::nullopt, 11},
      // A sign in front, and a point with no digits behind it.
      {u"+5,", u"5", std::nullopt, 3},
      {u"5.]", u"5d", std::nullopt, 3},
      {u"2147483648,", u"2147483648d", std::nullopt, 11},
      {u"1e400,", u"empty", Failure::kOverflow, 6},
      {u"1-2,", u"empty", Failure::kTypeMismatch, 4},
      {u"x", u"empty", Failure::kTypeMismatch, 1},
      {u"", u"empty", std::nullopt, 1},
      {u"  ", u"empty", std::nullopt, 3},
  };
  for (const Case& c : cases) {
    for (const JsonReader::Ways ways : kBothWays) {
      JsonReader reader(c.text, ways);
      EXPECT_EQ(Describe(reader.ReadNumber()), c.value) << Shown(c.text, ways);
      EXPECT_EQ(reader.PendingFailure(), c.failure) << Shown(c.text, ways);
      EXPECT_EQ(reader.Cursor(), c.cursor) << Shown(c.text, ways);
    }
  }
}

TEST(ReadBooleanAndReadNull, ReadTheLiteralOrLogItsAbsence) {
  struct Case {
    bool boolean;  // ReadBoolean, or else ReadNull
    std::u16string text;
    std::u16string value;
    std::int32_t cursor;
    std::u16string log;
  } cases[] = {
      {true, u"true", u"true", 5, u""},
      {true, u"false,", u"false", 6, u""},
      {true, u"trueish", u"true", 5, u""},
      {true, u"trUe", u"false", 1, u"Invalid Boolean at position 1 : trUe\r\n"},
      {true, u"tru", u"false", 1, u"Invalid Boolean at position 1 : tru\r\n"},
      {true, u" /**/fals", u"false", 6, u"Invalid Boolean at position 6 : fals\r\n"},
      {false, u"null", u"null", 5, u""},
      {false, u"nul", u"empty", 1, u"Invalid null value at position 1 : nul\r\n"},
      {false, u"nil", u"empty", 1, u"Invalid null value at position 1 : nil\r\n"},
      {false, u"", u"empty", 1, u"Invalid null value at position 1 : \r\n"},
  };
  for (const Case& c : cases) {
    for (const JsonReader::Ways ways : kBothWays) {
      JsonReader reader(c.text, ways);
      const JsonValue value =
          c.boolean ? JsonValue::Boolean(reader.ReadBoolean()) : reader.ReadNull();
      EXPECT_EQ(Describe(value), c.value) << Shown(c.text, ways);
      EXPECT_EQ(reader.Cursor(), c.cursor) << Shown(c.text, ways);
      EXPECT_EQ(reader.Errors().Text(), c.log) << Shown(c.text, ways);
    }
  }
}

struct DocumentCase {
  std::u16string text;
  std::u16string tree;  // Describe() of the root
  std::u16string log;
};

void ExpectDocuments(const std::vector<DocumentCase>& cases) {
  for (const DocumentCase& c : cases) {
    const JsonDocument document = ReadDocument(c.text);
    EXPECT_EQ(Describe(document.Root()), c.tree) << ::testing::PrintToString(c.text);
    EXPECT_EQ(document.Errors().Text(), c.log) << ::testing::PrintToString(c.text);
    const JsonDocument plain = JsonReader(c.text, JsonReader::Ways::kPlainOnly).ReadDocument();
    EXPECT_EQ(Describe(plain.Root()), c.tree) << Shown(c.text, JsonReader::Ways::kPlainOnly);
    EXPECT_EQ(plain.Errors().Text(), c.log) << Shown(c.text, JsonReader::Ways::kPlainOnly);
  }
}

TEST(ReadDocument, ReadsTreesAndLogsTheirProblems) {
  ExpectDocuments({
      {u"{\"a\":1,\"b\":[true,null]}", u"{\"a\":1,\"b\":[true,null]}", u""},
      {u"", u"empty", u"Invalid JSON"},
      {u"  \r\n ", u"empty", u"Invalid JSON"},
      {u"x[1]", u"empty", u"Invalid JSON"},
      {u"\"abc\"", u"empty", u"Invalid JSON"},
      {u"{\"a\":1}xyz", u"{\"a\":1}", u""},
      {u"[1,]", u"[1]", u"Type mismatch: ]\r\n"},
      {u"[1,,2]", u"[1]", u"Type mismatch: ,2]\r\n"},
      {u"[1,}", u"[1]", u"Type mismatch: }\r\n"},
      {u"[True]", u"[]", u"Type mismatch: True]\r\n"},
      {u"{\"a\":-}", u"{}", u"Type mismatch: a\r\n"},
      {u"{\"a\":1e400}", u"{}", u"Overflow: a\r\n"},
      {u"{\"a\":1,\"a\":2,\"b\":3}", u"{\"a\":1}", u"Duplicate key: a\r\n"},
      {u"{\"\":1,\"\":2}", u"{\"\":1}", u"Duplicate key: \r\n"},
      {u"{\"a\":1,\"A\":2}", u"{\"a\":1,\"A\":2}", u""},
      {u"{\"a\":[1,x],\"b\":2}", u"{\"a\":[1]}",
       u"Type mismatch: x],\"b\":2}\r\nType mismatch: a\r\n"},
      {u"{\"a\":{\"b\":1,\"b\":2},\"c\":3}", u"{\"a\":{\"b\":1}}",
       u"Duplicate key: b\r\nDuplicate key: a\r\n"},
      // A duplicate key raised after a nested failure takes its place.
      {u"{\"a\":1,\"a\":[x]}", u"{\"a\":1}", u"Type mismatch: x]}\r\nDuplicate key: a\r\n"},
      {u"{\"a\":true", u"{\"a\":true,\"\":empty}", u"Duplicate key: \r\n"},
      {u"{\"a\":1,\"b\":2,}", u"{\"a\":1,\"b\":2,\"}\":empty,\"\":empty}", u"Duplicate key: \r\n"},
      {u"{\"a\":tru,\"b\":1}", u"{\"a\":false,\"tru,b\":1}",
       u"Invalid Boolean at position 6 : tru,\"b\":1}\r\n"},
      {u"{\"x\":nul}", u"{\"x\":empty,\"nul}\":empty,\"\":empty}",
       u"Invalid null value at position 6 : nul}\r\nDuplicate key: \r\n"},
      {u"{\"a\" 1}", u"{\"a\":1}", u"Invalid Key at position 6 : a\r\n"},
      {u"{\"a\":[],\"b\":{},\"c\":[{}]}", u"{\"a\":[],\"b\":{},\"c\":[{}]}", u""},
      {u"[\"a\\tb\",'c',-1.5e3,0,\"\\u00e9\"]", u"['a\tb','c',-1500d,0,'\u00e9']", u""},
      // Numbers that begin or end unlike JSON's.
      {u"[+5, 5., .5, -.5e1]", u"[5,5d,0.5d,-5d]", u""},
  });
}

TEST(ReadDocument, ToleratesFillerCommentsQuotingAndCommas) {
  ExpectDocuments({
      {u"( {\"a\":1} )", u"{\"a\":1}", u""},              // parentheses
      {u"/* c */ {\"a\":1}", u"{\"a\":1}", u""},          // block comment
      {u"// c\n[1 // d\n, 2]", u"[1,2]", u""},            // line comments
      {u"{\"a\":1 \"b\":2}", u"{\"a\":1,\"b\":2}", u""},  // missing comma
      {u"[1 2]", u"[1,2]", u""},
      {u"[,1]", u"[1]", u""},  // leading comma
      {u"{,\"a\":1}", u"{\"a\":1}", u""},
      {u"{\"a\":1,,\"b\":2}", u"{\"a\":1,\",b\":2}", u""},  // the second comma begins a key
      {u"{a:1, 'b c':'x'}", u"{\"a\":1,\"bc\":'x'}", u""},  // unquoted and single-quoted keys
      {u"[\"\\q\\N\"]", u"['qN']", u""},                    // unknown escapes keep their character
      // Keys and strings put together in the reader's buffers keep their own
      // texts once the next ones are read.
      {u"{\"a b\":\"x\\ty\",\"c d\":\"\\u0041\"}", u"{\"ab\":'x\ty',\"cd\":'A'}", u""},
  });
}

// An array ends where its elements would never end: at the end of the text,
// and after an element that consumed nothing.
TEST(ReadDocument, ArraysEndAtTheEndOfTheTextAndOnElementsThatConsumeNothing) {
  ExpectDocuments({
      {u"[1,2", u"[1,2]", u"Unexpected end of text: \r\n"},
      {u"[1,", u"[1]", u"Unexpected end of text: \r\n"},
      {u"[", u"[]", u"Unexpected end of text: \r\n"},
      {u"[1, /* open", u"[1]", u"Unexpected end of text: \r\n"},
      {u"{\"a\":[", u"{\"a\":[]}", u"Unexpected end of text: \r\nUnexpected end of text: a\r\n"},
      {u"[\"\\u41", u"['A']", u"Unexpected end of text: \r\n"},  // the escape ran past the end
      {u"[tru]", u"[false]", u"Invalid Boolean at position 2 : tru]\r\nInvalid value: tru]\r\n"},
      {u"[1,nul,2]", u"[1,empty]",
       u"Invalid null value at position 4 : nul,2]\r\nInvalid value: nul,2]\r\n"},
      {u"{\"a\":[fals]}", u"{\"a\":[false]}",
       u"Invalid Boolean at position 7 : fals]}\r\nInvalid value: fals]}\r\nInvalid value: a\r\n"},
  });
}

TEST(ReadDocument, OneFailureEndsEveryOpenContainerOfTheStatusPage) {
  const std::u16string text = u"{\"devstatus\":{\"ports\":[{\"a\":1,\"x\":1e999}]}}";
  const JsonDocument document = ReadDocument(text);
  EXPECT_EQ(Describe(document.Root()), u"{\"devstatus\":{\"ports\":[{\"a\":1}]}}");
  EXPECT_EQ(document.Errors().Text(),
            u"Overflow: x\r\nOverflow: }]}}\r\nOverflow: ports\r\nOverflow: devstatus\r\n");
  const ParseErrors& log = document.Errors();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].kind, ProblemKind::kArrayFailure);
  EXPECT_EQ(log[1].failure, Failure::kOverflow);
  EXPECT_EQ(log.Context(1), u"}]}}");
  EXPECT_EQ(log.Line(3), u"Overflow: devstatus");
}

TEST(ReadDocument, NestsContainersTo1024Levels) {
  for (const bool arrays : {true, false}) {
    const std::u16string open = arrays ? u"[" : u"{\"k\":";
    const std::u16string close = arrays ? u"]" : u"}";
    std::u16string deepest = arrays ? u"[]" : u"{}";
    for (int i = 1; i < 1024; ++i) deepest = open + deepest + close;
    const JsonDocument fits = ReadDocument(deepest);
    EXPECT_TRUE(fits.Errors().empty());
    int depth = 0;
    for (const JsonValue* v = &fits.Root(); v->kind() != Kind::kEmpty; ++depth) {
      if (arrays) {
        v = v->AsArray()->Count() == 0 ? &kEmptyValue : &v->AsArray()->Element(1);
      } else {
        v = v->Item(u"k");
      }
    }
    EXPECT_EQ(depth, 1024);

    // One level more: the innermost container is not read, and every
    // enclosing one stops.
    const std::u16string deeper = open + deepest + close;
    const JsonDocument too_deep = ReadDocument(deeper);
    const ParseErrors& log = too_deep.Errors();
    ASSERT_EQ(log.size(), 1024u);
    for (std::size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].failure, Failure::kNestingTooDeep);
      EXPECT_EQ(log.Line(i), arrays ? u"Nesting too deep: [" + std::u16string(19, u']')
                                    : u"Nesting too deep: k");
    }
  }
}

TEST(ReadObjectAndReadArray, CalledDirectlyCheckTheirBracket) {
  {
    JsonReader reader(u"x{");
    EXPECT_EQ(Describe(reader.ReadObject()), u"{}");
    EXPECT_EQ(reader.Cursor(), 1);
    EXPECT_EQ(reader.Errors().Text(), u"Invalid Object at position 1 : x{\r\n");
  }
  {
    JsonReader reader(u"abcdefghijklmnopqrstuvwxyzABCD");
    EXPECT_EQ(Describe(reader.ReadArray()), u"[]");
    EXPECT_EQ(reader.Cursor(), 1);
    EXPECT_EQ(reader.Errors().Text(), u"Invalid Array at position 1 : abcdefghijklmnopqrst\r\n");
  }
  {
    // A failure leaves the closing bracket unread and stays pending.
    JsonReader reader(u"{\"a\":-}");
    EXPECT_EQ(Describe(reader.ReadObject()), u"{}");
    EXPECT_EQ(reader.Cursor(), 7);
    EXPECT_EQ(reader.PendingFailure(), Failure::kTypeMismatch);
  }
  {
    JsonReader reader(u" [1, 2] ");
    EXPECT_EQ(Describe(reader.ReadArray()), u"[1,2]");
    EXPECT_EQ(reader.Cursor(), 8);
    EXPECT_EQ(reader.PendingFailure(), std::nullopt);
  }
}

TEST(ReadDocument, LargeObjectsFindEveryKeyAndEveryDuplicate) {
  std::u16string text = u"{";
  for (int i = 0; i < 1000; ++i) {
    const std::string key = "key" + std::to_string(i);
    text.append(u"\"").append(key.begin(), key.end()).append(u"\":");
    text.append(key.begin() + 3, key.end()).append(u",");
  }
  text += u"\"key500\":0}";
  const JsonDocument document = ReadDocument(text);
  EXPECT_EQ(document.Errors().Text(), u"Duplicate key: key500\r\n");
  const JsonObject& object = *document.Root().AsObject();
  EXPECT_EQ(object.Count(), 1000);
  for (int i = 0; i < 1000; ++i) {
    const std::string key = "key" + std::to_string(i);
    const JsonValue& value = object.Item(std::u16string(key.begin(), key.end()));
    ASSERT_EQ(value.kind(), Kind::kInteger) << key;
    EXPECT_EQ(value.AsInteger(), i);
  }
  EXPECT_EQ(&object.Item(u"key1000"), &kEmptyValue);
  EXPECT_EQ(&object.Item(u"Key1"), &kEmptyValue);
}

// Objects on both sides of every step of their layout: the count held in
// the value and in a head, the index built while reading, kept in the tree,
// and its slots of one, two and four bytes. Keys of every length, the empty
// one and long ones among them; a duplicate at the end keeps the first
// entry, as the plain rules do where they are quick enough to run.
TEST(ReadDocument, ObjectsOfEverySizeFindEveryKeyAndKeepTheFirstOfADuplicate) {
  const auto key_of = [](std::size_t i) {
    if (i == 0) return std::u16string();
    std::u16string key = u"k" + std::u16string(i % 5, u'_');
    for (std::size_t rest = i; rest != 0; rest /= 36) {
      key += static_cast<char16_t>("0123456789abcdefghijklmnopqrstuvwxyz"[rest % 36]);
    }
    if (i % 97 == 0) key += u"_a_key_too_long_to_be_held_in_its_value";
    return key;
  };
  for (const std::size_t size : {1,   2,   7,   8,   15,  16,    47,    48,    49,    127,  128,
                                 129, 191, 192, 193, 600, 12288, 12289, 49152, 49153, 70000}) {
    std::u16string text = u"{";
    for (std::size_t i = 0; i < size; ++i) {
      text += u"\"" + key_of(i) + u"\":" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
              u",";
    }
    text += u"\"" + key_of(size / 2) + u"\":\"again\"}";
    const JsonDocument document = ReadDocument(text);
    ASSERT_EQ(document.Errors().size(), 1u) << size;
    const JsonObject object = *document.Root().AsObject();
    ASSERT_EQ(object.Count(), static_cast<std::int32_t>(size));
    for (std::size_t i = 0; i < size; ++i) {
      const JsonMember& member = object.begin()[i];
      ASSERT_EQ(member.key(), key_of(i)) << size;
      ASSERT_EQ(&object.Item(key_of(i)), &member.value()) << size << " " << i;
      ASSERT_EQ(member.value().AsInteger(), static_cast<std::int32_t>(i % 10));
      ASSERT_EQ(&object.Item(key_of(i) + u"x"), &kEmptyValue) << size << " " << i;
    }
    EXPECT_EQ(&object.Item(key_of(size)), &kEmptyValue) << size;
    if (size <= 600) {
      const JsonDocument plain = JsonReader(text, JsonReader::Ways::kPlainOnly).ReadDocument();
      EXPECT_EQ(Describe(plain.Root()), Describe(document.Root())) << size;
      EXPECT_EQ(plain.Errors().Text(), document.Errors().Text()) << size;
    }
  }
}

// Containers of one entry of the same bits share one record, in whatever
// order they come, so that a page of them over and over costs little more
// than their values; the tree reads the same.
TEST(ReadDocument, OneEntryContainersOfTheSameEntryShareTheirRecord) {
  std::u16string text = u"[";
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    const char16_t digit = static_cast<char16_t>(u'0' + random() % 10);
    text += i % 2 == 0 ? std::u16string(u"{:") + digit + u"}" : std::u16string(u"[") + digit + u"]";
  }
  text += u"]";
  const JsonDocument document = ReadDocument(text);
  ASSERT_TRUE(document.Errors().empty());
  std::set<const void*> records;
  std::u16string described;
  for (const JsonValue& element : *document.Root().AsArray()) {
    if (const Maybe<JsonObject> object = element.AsObject()) {
      records.insert(object->begin());
      described += u"{:" + *object->begin()->value().TextForm(u".") + u"}";
    } else {
      records.insert(element.AsArray()->begin());
      described += u"[" + *element.AsArray()->Element(1).TextForm(u".") + u"]";
    }
  }
  EXPECT_EQ(described, text.substr(1, text.size() - 2));
  EXPECT_LE(records.size(), 20u);
}

// A random tree as text and as the description its reading must give: the
// plain model of what the containers' working lists must hand to the tree,
// whether a list is copied or, when long, given over as it stands.
class RandomTree {
 public:
  explicit RandomTree(unsigned seed) : random_(seed) {}

  // Appends a container of at most `depth` levels to `text` and `model`.
  void Container(int depth, bool object, std::u16string& text, std::u16string& model) {
    const std::size_t size = Size();
    text += object ? u"{" : u"[";
    model += object ? u"{" : u"[";
    std::vector<std::u16string> keys;
    for (std::size_t i = 0; i < size; ++i) {
      if (i > 0) text += u",", model += u",";
      if (object) {
        keys.push_back(u"k" + Widen(std::to_string(i)) + u"_" +
                       Widen(std::to_string(random_() % 100)));
        text += u"\"" + keys.back() + u"\":";
        model += u"\"" + keys.back() + u"\":";
      }
      // Long containers hold only scalars, so that the test stays quick.
      Value(size > 40 ? 0 : depth - 1, text, model);
    }
    text += object ? u"}" : u"]";
    model += object ? u"}" : u"]";
    keys_ += keys.size();
  }

  // The number of keys of all objects made.
  std::size_t keys() const { return keys_; }

 private:
  // One value of at most `depth` levels.
  void Value(int depth, std::u16string& text, std::u16string& model) {
    const unsigned pick = random_() % 10;
    if (depth > 0 && pick < 2) return Container(depth, true, text, model);
    if (depth > 0 && pick < 4) return Container(depth, false, text, model);
    const std::u16string number = Widen(std::to_string(static_cast<int>(random_() % 2001) - 1000));
    if (pick < 7) {
      text += number;
      model += number;
    } else {
      text += u"\"s" + number + u"\"";
      model += u"'s" + number + u"'";
    }
  }

  static std::u16string Widen(const std::string& narrow) { return {narrow.begin(), narrow.end()}; }

  // Mostly small containers, now and then one long enough that its list
  // grows many times and is given to the tree as it stands (objects up to
  // beyond 4,096 members, whose index is then as long as well).
  std::size_t Size() {
    const unsigned pick = random_() % 12;
    if (pick == 0) return random_() % 9000;
    if (pick < 3) return random_() % 40;
    return random_() % 9;
  }

  std::mt19937 random_;
  std::size_t keys_ = 0;
};

// Every key of an object, found through its lookup: the index of a large
// object must cover all of them, wherever its members were kept. Counts the
// keys and the containers of more than 4,096 entries.
void ExpectEveryKeyFound(const JsonValue& value, std::size_t& keys, int& long_ones) {
  if (const Maybe<JsonObject> object = value.AsObject()) {
    long_ones += object->Count() > 4096;
    for (const JsonMember& member : *object) {
      ASSERT_EQ(&object->Item(member.key()), &member.value());
      ++keys;
      ExpectEveryKeyFound(member.value(), keys, long_ones);
    }
    EXPECT_EQ(&object->Item(u"no such key"), &kEmptyValue);
  } else if (const Maybe<JsonArray> array = value.AsArray()) {
    long_ones += array->Count() > 4096;
    for (const JsonValue& element : *array) ExpectEveryKeyFound(element, keys, long_ones);
  }
}

TEST(ReadDocument, TreesOfEverySizeAreWhatThePlainModelSays) {
  int long_ones = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    RandomTree tree(seed);
    std::u16string text;
    std::u16string model;
    tree.Container(5, seed % 2 == 0, text, model);
    const JsonDocument document = ReadDocument(text);
    ASSERT_TRUE(document.Errors().empty()) << seed;
    ASSERT_EQ(Describe(document.Root()), model) << seed;
    std::size_t keys = 0;
    ExpectEveryKeyFound(document.Root(), keys, long_ones);
    EXPECT_EQ(keys, tree.keys()) << seed;
  }
  // The seeds make long containers of both kinds, whose lists go to the
  // tree as they stand.
  EXPECT_GE(long_ones, 10);
}

}  // namespace
}  // namespace ohmlet::json
