// Strings read by the reader beside the plain rule applied one unit at a
// time: the fast ways through escape-free runs and the collecting of strings
// with escapes must give the same text and leave the cursor in the same
// place, wherever the runs, escapes and ends fall.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader_internal.h"
#include "json/tolerances.h"

namespace ohmlet::json {
namespace {

// The rule: from the opening quote at `at` (0-based) to the same quote again
// or the end of the text; an escape's letter gives its unit, an unknown
// letter stays to be read as an ordinary character. `at` ends behind the
// string, possibly beyond the end after a cut "u" escape.
std::u16string PlainString(std::u16string_view text, std::size_t& at) {
  const char16_t closing = text[at++];
  std::u16string out;
  while (at < text.size()) {
    const char16_t c = text[at];
    if (c == closing) {
      ++at;
      break;
    }
    if (c != u'\\') {
      out += c;
      ++at;
      continue;
    }
    if (++at >= text.size()) break;
    const int meaning = detail::EscapeMeaning(text[at]);
    if (meaning == detail::kKeepUnknownEscape) continue;
    ++at;
    char16_t unit = static_cast<char16_t>(meaning);
    if (meaning == detail::kUnicodeEscape) {
      unit = detail::UnicodeEscapeUnit(text.substr(std::min(at, text.size())));
      at += detail::kUnicodeEscapeLength;
    }
    out += unit;
  }
  return out;
}

// A random string in one of the two quotes: runs of every length (within
// and across eight-unit steps), both quotes, control and non-ASCII units,
// and escapes of every kind, cut ones among them.
std::u16string RandomString(std::mt19937& random, std::size_t pieces) {
  static const std::u16string_view kUnits = u"ab z\"'\t\x01\x7F\u00E9\u20AC\xD83D\uFFFF:,{}";
  static const std::u16string_view kEscapes[] = {
      u"\\n", u"\\t",     u"\\\"",    u"\\'",  u"\\\\",  u"\\/", u"\\b",   u"\\f",
      u"\\r", u"\\u00e9", u"\\u20AC", u"\\u4", u"\\uzz", u"\\q", u"\\x41", u"\\\u00E9"};
  const auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  std::u16string text(1, below(2) ? u'"' : u'\'');
  for (std::size_t p = 0; p < pieces; ++p) {
    if (below(3) == 0) {
      text += kEscapes[below(std::size(kEscapes))];
      continue;
    }
    const std::size_t length = below(5) == 0 ? below(300) : below(20);
    for (std::size_t k = 0; k < length; ++k) {
      // Mostly letters, so that runs are long enough to cross the steps.
      text += below(4) ? u'a' + static_cast<char16_t>(below(26)) : kUnits[below(kUnits.size())];
    }
  }
  return text;
}

TEST(ReadString, GivesWhatThePlainRuleGivesWhereverRunsAndEscapesFall) {
  std::mt19937 random(20261224);
  for (int round = 0; round < 400; ++round) {
    // Several strings in one text, so that the reader collects one after the
    // other in the same room; each ends where the rule ends it, and the text
    // may end in the middle of the last.
    std::u16string text;
    std::vector<std::size_t> starts;
    const int strings = 1 + round % 5;
    for (int k = 0; k < strings; ++k) {
      text += u"  ";
      starts.push_back(text.size());
      text += RandomString(random, 1 + random() % (round % 7 == 0 ? 200 : 12));
      if (random() % 8 != 0) text += text[starts.back()];  // a closing quote
    }
    if (random() % 6 == 0) text += u"\\";
    JsonReader reader(text);
    std::size_t at = 0;
    for (int k = 0; k < strings; ++k) {
      // The rule reads from the next quote the reader would start from.
      while (at < text.size() && detail::IsFillerOrMark(text[at])) ++at;
      if (at >= text.size()) break;
      const std::u16string expected = PlainString(text, at);
      ASSERT_EQ(reader.ReadString(), expected) << "round " << round << ", string " << k;
      ASSERT_EQ(static_cast<std::size_t>(reader.Cursor()), at + 1)
          << "round " << round << ", string " << k;
    }
  }
}

}  // namespace
}  // namespace ohmlet::json
