// The realistic status page cut off at every position, as a connection that
// breaks mid-body would leave it were the body not refused: the lookup must
// give, for every field, what the reading rules give for that cut.
//
// The expected value is worked out from where the field's value stands in
// the whole page, not by reading the cut page: everything before the cut is
// read as it stands, a string cut off ends at the cut, a number cut off is
// the number its digits so far make ("53." is 53), and a lone "-" does not
// convert, which stops the reading. Nothing after the cut exists.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "poll/lookup.h"
#include "text/utf.h"

namespace ohmlet::poll {
namespace {

// Where one field's value stands in the page: [begin, end) of its token.
struct ValueToken {
  std::size_t begin;
  std::size_t end;
  bool is_string;
};

std::string ReadPage() {
  std::ifstream file(OHMLET_PAGES "/realistic.json", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The page is plain JSON with one blank after each colon; the ports follow
// the "ports" key.
std::vector<ValueToken> ValueTokens(const std::string& page, const std::string& name) {
  std::vector<ValueToken> tokens;
  const std::string key = "\"" + name + "\": ";
  for (std::size_t at = page.find(key, page.find("\"ports\"")); at != std::string::npos;
       at = page.find(key, at + 1)) {
    const std::size_t begin = at + key.size();
    const bool is_string = page[begin] == '"';
    const std::size_t end =
        is_string ? page.find('"', begin + 1) + 1 : page.find_first_of(",\n }", begin);
    tokens.push_back({begin, end, is_string});
  }
  return tokens;
}

// The field names of the ports.
std::set<std::string> PortFieldNames(const std::string& page) {
  std::set<std::string> names;
  for (std::size_t at = page.find("\"ports\"");
       (at = page.find("\": ", at + 1)) != std::string::npos;) {
    const std::size_t open = page.rfind('"', at - 1);
    names.insert(page.substr(open + 1, at - open - 1));
  }
  names.erase("ports");
  return names;
}

// The text form of a number text as the page writes them: integers as they
// stand, decimals without trailing zeros or point ("0.0" is 0).
std::string NumberText(std::string text) {
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

// The value the page cut after `length` bytes gives for the field.
std::string ExpectedValue(const std::string& page, const std::string& name, std::size_t length) {
  for (const ValueToken& token : ValueTokens(page, name)) {
    // Not reached: this field, and every later one, is cut away.
    if (length <= token.begin) return "0";
    const std::string text = page.substr(token.begin, std::min(length, token.end) - token.begin);
    if (token.is_string) {
      // The opening quote, then the characters up to the closing one or the cut.
      const std::string inside = text.substr(1, text.size() - (length >= token.end ? 2 : 1));
      if (length < token.end && inside.empty()) return "0";  // nothing read after it
      if (!inside.empty()) return inside;
    } else {
      if (text == "-") return "0";  // does not convert: the reading stops there
      return NumberText(text);
    }
  }
  return "0";
}

TEST(LookUpPortValues, GivesWhatTheRulesGiveForTheRealisticPageCutAnywhere) {
  const std::string page = ReadPage();
  ASSERT_GT(page.size(), 500u);
  const std::set<std::string> names = PortFieldNames(page);
  ASSERT_GT(names.size(), 20u);
  for (std::size_t length = 0; length <= page.size(); ++length) {
    const std::u16string cut = text::DecodeUtf8(std::string_view(page).substr(0, length));
    // Each name once as the first field, beside the next name as the second.
    for (auto name = names.begin(); name != names.end(); ++name) {
      const std::string& other = std::next(name) != names.end() ? *std::next(name) : *names.begin();
      const std::u16string name1 = text::DecodeUtf8(*name);
      const std::u16string name2 = text::DecodeUtf8(other);
      const PortValues values = LookUpPortValues(cut, {name1, name2}, u".");
      ASSERT_EQ(text::EncodeUtf8(values.value1), ExpectedValue(page, *name, length))
          << *name << " with the page cut after " << length << " bytes";
      ASSERT_EQ(text::EncodeUtf8(values.value2), ExpectedValue(page, other, length))
          << other << " with the page cut after " << length << " bytes";
    }
  }
}

}  // namespace
}  // namespace ohmlet::poll
