// The field listing against the lookup ohmlet uses: every field of a page is
// listed, and each argument the listing prints gives, through
// LookUpPortValues, the very text printed beside it, from the port it is
// listed under.
#include "fields/field_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "json/reader.h"
#include "poll/lookup.h"
#include "text/utf.h"

namespace ohmlet::fields {
namespace {

std::u16string ReadPage(const char* name) {
  std::ifstream file(std::string(OHMLET_PAGES) + "/" + name, std::ios::binary);
  return text::DecodeUtf8(std::string(std::istreambuf_iterator<char>(file), {}));
}

std::string Narrow(std::u16string_view text) { return text::EncodeUtf8(text); }

// One field's row of the listing, cut at its columns.
struct Row {
  std::u16string name;
  std::u16string text;      // the text column, its padding gone
  std::u16string argument;  // empty when the row has none
};

// The words in the argument column that are no argument.
constexpr std::u16string_view kNotLookedUp =
    u"(not looked up: too large a page to check each field)";
constexpr std::u16string_view kNoArgument[] = {
    u"(no argument reads it)", u"(not a number: no selector reads it)", kNotLookedUp};

// The sections of a listing by their titles ("devstatus", "ports[2]"), each
// with its rows. A section's texts begin two blanks after its longest name;
// an argument is the last column, two blanks or more after the text.
std::map<std::u16string, std::vector<Row>> Sections(std::u16string_view list) {
  std::map<std::u16string, std::vector<std::u16string_view>> lines;
  std::u16string title;
  while (!list.empty()) {
    const std::size_t end = list.find(u'\n');
    const std::u16string_view line = list.substr(0, end);
    list.remove_prefix(end == std::u16string_view::npos ? list.size() : end + 1);
    if (line.starts_with(u"  ")) {
      if (!title.empty()) lines[title].push_back(line.substr(2));
    } else if (line == u"devstatus" || line.starts_with(u"ports[")) {
      title = std::u16string(line.substr(0, line.find(u':')));
      lines[title];
    }
  }
  std::map<std::u16string, std::vector<Row>> sections;
  for (const auto& [section_title, section_lines] : lines) {
    std::size_t name_width = 0;
    for (const std::u16string_view line : section_lines) {
      name_width = std::max(name_width, line.find(u' '));
    }
    std::vector<Row>& rows = sections[section_title];
    for (const std::u16string_view line : section_lines) {
      Row row;
      row.name = line.substr(0, line.find(u' '));
      std::u16string_view rest = line.substr(std::min(line.size(), name_width + 2));
      const auto ends_with_note = [&](std::u16string_view note) { return rest.ends_with(note); };
      if (const auto* note =
              std::find_if(std::begin(kNoArgument), std::end(kNoArgument), ends_with_note);
          note != std::end(kNoArgument)) {
        row.argument = *note;
        rest.remove_suffix(note->size());
      } else if (!rest.starts_with(u"(") && rest.rfind(u"  ") != std::u16string_view::npos) {
        const std::size_t gap = rest.rfind(u"  ");
        row.argument = rest.substr(gap + 2);
        rest = rest.substr(0, gap);
      }
      // A text may end in blanks: the test pages hold none that do, but one
      // of blanks only, which is taken whole.
      const std::size_t last = rest.find_last_not_of(u' ');
      row.text = last == std::u16string_view::npos ? std::u16string(rest.substr(0, 2))
                                                   : std::u16string(rest.substr(0, last + 1));
      rows.push_back(std::move(row));
    }
  }
  return sections;
}

void ExpectArgumentsGiveTheirTexts(const char* page_name, std::u16string_view separator) {
  const std::u16string page = ReadPage(page_name);
  ASSERT_FALSE(page.empty()) << page_name;
  const std::optional<std::u16string> list = FieldList(page, separator);
  ASSERT_TRUE(list) << page_name;
  const std::map<std::u16string, std::vector<Row>> sections = Sections(*list);

  const json::JsonDocument document = json::ReadDocument(page);
  const json::Maybe<json::JsonArray> ports = poll::PortList(document.Root());
  ASSERT_TRUE(ports);
  // Every field is listed: each port section holds a row per field of the
  // port, the devstatus section one per field but the list of ports.
  std::size_t sections_expected = 1;
  ASSERT_TRUE(sections.contains(u"devstatus"));
  EXPECT_EQ(sections.at(u"devstatus").size(),
            static_cast<std::size_t>(document.Root().Item(u"devstatus")->AsObject()->Count() - 1));
  for (std::int32_t number = 1; number <= ports->Count(); ++number) {
    const std::u16string title = u"ports[" + text::DecodeUtf8(std::to_string(number)) + u"]";
    ASSERT_TRUE(sections.contains(title)) << Narrow(title);
    ++sections_expected;
    const json::Maybe<json::JsonObject> fields = ports->Element(number).AsObject();
    EXPECT_EQ(sections.at(title).size(), fields ? static_cast<std::size_t>(fields->Count()) : 0u)
        << Narrow(title);
  }
  EXPECT_EQ(sections.size(), sections_expected);

  std::size_t arguments = 0;
  for (const auto& [title, rows] : sections) {
    for (const Row& row : rows) {
      const std::string what =
          page_name + std::string(" ") + Narrow(title) + " " + Narrow(row.name);
      if (row.argument.empty() || row.argument.starts_with(u"(")) continue;
      ++arguments;
      const poll::PortValues values =
          poll::LookUpPortValues(page, {row.argument, std::nullopt}, separator);
      EXPECT_EQ(Narrow(values.value1), Narrow(row.text)) << what << " by " << Narrow(row.argument);
      // And from the place it is listed under.
      const poll::FieldLookup lookup = poll::LookUpField(document.Root(), row.argument, separator);
      if (title == u"devstatus") {
        EXPECT_EQ(lookup.source, poll::ValueSource::kDevstatus) << what;
      } else {
        ASSERT_TRUE(lookup.port) << what;
        EXPECT_EQ(u"ports[" + text::DecodeUtf8(std::to_string(lookup.port->position)) + u"]", title)
            << what;
      }
    }
  }
  EXPECT_GT(arguments, 20u) << page_name;
}

TEST(FieldList, EachArgumentGivesTheTextPrintedBesideItOnTheRealisticPage) {
  ExpectArgumentsGiveTheirTexts("realistic.json", u".");
  ExpectArgumentsGiveTheirTexts("realistic.json", u",");
}

TEST(FieldList, EachArgumentGivesTheTextPrintedBesideItOnALenientPage) {
  ExpectArgumentsGiveTheirTexts("lenient.json", u".");
  ExpectArgumentsGiveTheirTexts("lenient.json", u",");
}

// Where the lookup takes a value from a port that a re-derived rule would
// not name, the listing follows the lookup.
TEST(FieldList, NamesTheArgumentTheLookupReadsTheFieldBy) {
  const std::u16string page =
      uR"({"devstatus":{"V":1,"ports":[
        {"Port":4.0,"Dev":"CC","A":"","B":5},
        {"Port":"4","A":2,"B":6},
        {"Port":"05","Dev":"CC","A":3,"V@devstatus":null}]}})";
  const std::optional<std::u16string> list = FieldList(page, u".");
  ASSERT_TRUE(list);
  const std::map<std::u16string, std::vector<Row>> sections = Sections(*list);
  const struct {
    const char16_t* section;
    std::u16string_view name;
    std::u16string_view argument;
  } cases[] = {
      // A key that a port holds, even without a text, makes the selector
      // a plain name.
      {u"devstatus", u"V", u"(no argument reads it)"},
      {u"ports[1]", u"Port", u"Port"},
      {u"ports[1]", u"B", u"B"},
      // "A" is passed over in port 1, so the plain name reads port 2.
      {u"ports[2]", u"A", u"A"},
      {u"ports[2]", u"B", u"(no argument reads it)"},  // port 1 is port 4 too
      {u"ports[3]", u"Port", u"Port@5"},               // "05" is read as 5
      {u"ports[3]", u"Dev", u"(not a number: no selector reads it)"},
      {u"ports[3]", u"A", u"A@5"},
  };
  for (const auto& c : cases) {
    const std::vector<Row>& rows = sections.at(c.section);
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.name == c.name; });
    ASSERT_NE(row, rows.end()) << Narrow(c.section) << " " << Narrow(c.name);
    EXPECT_EQ(Narrow(row->argument), Narrow(c.argument))
        << Narrow(c.section) << " " << Narrow(c.name);
  }
}

// Every empty container of a page is one shared record, so the list of
// ports is told from the other fields of devstatus by its key: an empty
// list beside it is listed, and the empty ports list is not.
TEST(FieldList, ListsEveryOtherEmptyContainerBesideAnEmptyPortList) {
  const std::u16string page =
      uR"({"devstatus":{"Warn":[],"ports":[],"Error":{},"V":5,"Shutdown":[]}})";
  const std::optional<std::u16string> list = FieldList(page, u".");
  ASSERT_TRUE(list);
  const std::map<std::u16string, std::vector<Row>> sections = Sections(*list);
  ASSERT_TRUE(sections.contains(u"devstatus"));
  std::vector<std::string> names;
  for (const Row& row : sections.at(u"devstatus")) names.push_back(Narrow(row.name));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Error", "Shutdown", "V", "Warn"}));
}

// A page of many ports, each with a field of its own, would cost a lookup
// walking the ports for every field: the listing stops looking up at its
// bound and says so, and what it did look up stays right.
TEST(FieldList, StopsLookingUpOnAPageOfManyPortsAndSaysSo) {
  constexpr int kPorts = 60'000;
  std::u16string page = u"{\"devstatus\":{\"ports\":[";
  for (int i = 1; i <= kPorts; ++i) {
    const std::u16string number = text::DecodeUtf8(std::to_string(i));
    page += (i > 1 ? u",{\"Port\":" : u"{\"Port\":") + number + u",\"F" + number + u"\":7}";
  }
  page += u"]}}";
  const std::optional<std::u16string> list = FieldList(page, u".");
  ASSERT_TRUE(list);
  const std::map<std::u16string, std::vector<Row>> sections = Sections(*list);
  ASSERT_EQ(sections.size(), kPorts + 1u);
  EXPECT_EQ(Narrow(sections.at(u"ports[1]").at(1).argument), "F1");
  const Row& last = sections.at(u"ports[60000]").at(1);
  EXPECT_EQ(Narrow(last.name), "F60000");
  EXPECT_EQ(Narrow(last.text), "7");
  EXPECT_EQ(last.argument, kNotLookedUp);
}

}  // namespace
}  // namespace ohmlet::fields
