// The command-line splitter: blanks and tabs separate, quotes group, ten at most.
#include "console/cmd_line_parser.h"

#include <gtest/gtest.h>

namespace ohmlet::console {
namespace {

// One row of the table: splitting text with maximum must give expected, whose element 0 is the
// count of words as text and whose other elements are the words in order. With maximum 0 the limit
// is ten, so twelve letters give "10" and then a to j.
struct SplitCase {
  std::u16string text;
  std::int32_t maximum;
  ArgList expected;
};

TEST(ParseCommandLine, SplitsByTheTable) {
  const SplitCase cases[] = {
      {u"", 0, {u"0"}},
      {u"   ", 0, {u"0"}},
      {u"\t\t", 0, {u"0"}},
      {u"  a   b  ", 0, {u"2", u"a", u"b"}},
      {u"a\tb", 0, {u"2", u"a", u"b"}},
      {u"a \t b", 0, {u"2", u"a", u"b"}},
      {u"h x y \"a while\" dev", 0, {u"5", u"h", u"x", u"y", u"a while", u"dev"}},
      {u"ab\"c d\"e", 0, {u"1", u"abc de"}},
      {u"a \"\" b", 0, {u"3", u"a", u"", u"b"}},
      {u"\"\"", 0, {u"1", u""}},
      {u"a \"b c", 0, {u"2", u"a", u"b c"}},
      {u"\"a\"\"b\"", 0, {u"1", u"ab"}},
      {u"\"a\tb\"", 0, {u"1", u"a\tb"}},
      {u"a b c d e f g h i j k l",
       0,
       {u"10", u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"}},
      {u"a b c d e f g h i j\" k\" l",
       0,
       {u"10", u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j k"}},
      {u"a b", 1, {u"1", u"a"}},
      // Only blank and tab separate; other white space belongs to the word.
      {u"a\r\nb\vc", 0, {u"1", u"a\r\nb\vc"}},
      // A quote beyond the maximum is ignored with the rest of the text.
      {u"a \"b c\"", 1, {u"1", u"a"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.text, c.maximum), c.expected)
        << "text of " << c.text.size() << " characters, maximum " << c.maximum;
  }
}

// Words that come already split are not parsed again, so the blank in one, an empty one and
// literal quote characters stay as they are.
TEST(ArgListFromWords, TakesEachWordAsItStandsUpToTheMaximum) {
  EXPECT_EQ(ArgListFromWords({}), (ArgList{u"0"}));
  EXPECT_EQ(ArgListFromWords({u"a while", u"", u"\"q\""}),
            (ArgList{u"3", u"a while", u"", u"\"q\""}));
  // Eleven words meet the default limit of ten, so the list has 11 elements: the count and ten
  // words. The size is asserted first because the next check indexes the list.
  const std::vector<std::u16string> eleven(11, u"w");
  const ArgList taken = ArgListFromWords(eleven);
  ASSERT_EQ(taken.size(), 11u);
  EXPECT_EQ(taken[0], u"10");
  EXPECT_EQ(ArgListFromWords(eleven, 2), (ArgList{u"2", u"w", u"w"}));
}

// The already_split flag chooses the form. The same characters give two words when they are parsed
// as text and one when they arrive as a ready word.
TEST(ParseCommandLine, UsesTheFormThePlatformGives) {
  platform::CommandLine unsplit;
  unsplit.text = u"a \"b c\"";
  EXPECT_EQ(ParseCommandLine(unsplit), (ArgList{u"2", u"a", u"b c"}));
  platform::CommandLine split;
  split.already_split = true;
  split.words = {u"a \"b c\""};
  EXPECT_EQ(ParseCommandLine(split), (ArgList{u"1", u"a \"b c\""}));
}

}  // namespace
}  // namespace ohmlet::console
