// The metric model's one writer in-process: the HELP and TYPE lines, sample
// lines with and without labels, the escapes of label values and HELP texts,
// sample values, and families without samples; and promtool reading it all;
// and the same text piece by piece.
#include "exporter/exposition.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tests/exporter/promtool.h"

namespace ohmlet::exporter {
namespace {

// Compares what ExpositionText returns with literals byte for byte, so the order of families,
// labels and samples, the blanks and the closing line feed all count. LabelValue and SampleValue
// are also called alone, since a caller may format a value before it goes into a Family. One test
// hands the text to promtool in a child process. The last one draws random families and holds
// ExpositionWriter, ExpositionSize and ExpositionText against each other, so a change in one of
// the three must be made in the others.
TEST(Exposition, WritesEachFamilyUnderItsHelpAndType) {
  const std::vector<Family> families = {
      SingleSample("ohmlet_up", "Whether it came.", MetricType::kGauge, "1"),
      {"ohmlet_requests_total",
       "Requests, by handler.",
       MetricType::kCounter,
       {{{{"handler", "index"}}, "3"}, {{{"handler", "metrics"}, {"code", "200"}}, "0"}}},
      {"ohmlet_port_batt_v",
       "A field.",
       MetricType::kGauge,
       {{{{"port", "1"}, {"dev", "CC"}, {"field", "Batt_V"}}, "53.7"}}},
  };
  // Labels come out in the order they were given, handler before code and port before dev, not
  // sorted. A sample without labels gets no braces at all.
  EXPECT_EQ(ExpositionText(families),
            "# HELP ohmlet_up Whether it came.\n"
            "# TYPE ohmlet_up gauge\n"
            "ohmlet_up 1\n"
            "# HELP ohmlet_requests_total Requests, by handler.\n"
            "# TYPE ohmlet_requests_total counter\n"
            "ohmlet_requests_total{handler=\"index\"} 3\n"
            "ohmlet_requests_total{handler=\"metrics\",code=\"200\"} 0\n"
            "# HELP ohmlet_port_batt_v A field.\n"
            "# TYPE ohmlet_port_batt_v gauge\n"
            "ohmlet_port_batt_v{port=\"1\",dev=\"CC\",field=\"Batt_V\"} 53.7\n");
}

TEST(Exposition, LeavesOutFamiliesWithoutSamples) {
  EXPECT_EQ(ExpositionText({}), "");
  // The families without samples stand before and after the one that has a sample, so a HELP or
  // TYPE line written for either would show at the start or the end of the text.
  const std::vector<Family> families = {
      {"ohmlet_empty", "Nothing.", MetricType::kCounter, {}},
      SingleSample("ohmlet_one", "One.", MetricType::kGauge, "1"),
      {"ohmlet_empty_too", "Nothing.", MetricType::kGauge, {}},
  };
  EXPECT_EQ(ExpositionText(families),
            "# HELP ohmlet_one One.\n"
            "# TYPE ohmlet_one gauge\n"
            "ohmlet_one 1\n");
  // A list that holds a family but no sample must give the same empty text as a list with no
  // family.
  const std::vector<Family> only_empty = {{"ohmlet_empty", "Nothing.", MetricType::kGauge, {}}};
  EXPECT_EQ(ExpositionText(only_empty), "");
}

TEST(Exposition, LabelValuesEscapeBackslashQuoteAndLineFeedOnly) {
  // The case of a backslash and an n shows why the backslash itself is escaped: it becomes two
  // backslashes and an n, while a real line feed becomes one backslash and an n, so a reader can
  // tell them apart.
  const struct {
    std::string text;
    const char* value;
  } cases[] = {
      {"plain", "plain"},
      {"a\\b", "a\\\\b"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"one\ntwo", "one\\ntwo"},
      {"cr\rstays", "cr\rstays"},
      {"tab\tstays", "tab\tstays"},
      {"R\xC3\xA9gulateur", "R\xC3\xA9gulateur"},
      {"\\n", "\\\\n"},  // a backslash and an n, not a line feed
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LabelValue(c.text), c.value) << c.text;
    // The writer puts the same between the quotes.
    const std::vector<Family> families = {
        {"ohmlet_x", "X.", MetricType::kGauge, {{{{"dev", c.text}}, "1"}}}};
    // The std::string around the first literal makes each + after it a string concatenation;
    // c.value is a plain pointer and could not be added to a literal.
    EXPECT_EQ(ExpositionText(families), std::string("# HELP ohmlet_x X.\n# TYPE ohmlet_x gauge\n") +
                                            "ohmlet_x{dev=\"" + c.value + "\"} 1\n")
        << c.text;
  }
}

TEST(Exposition, HelpTextsEscapeBackslashAndLineFeedButNotQuotes) {
  // A raw line feed would end the HELP line early, so it must come out as a backslash and an n.
  // Quotes may stay, as nothing encloses a HELP text.
  const std::vector<Family> families = {
      SingleSample("ohmlet_x", "a \"quoted\" c:\\dir\nsecond line", MetricType::kGauge, "1")};
  EXPECT_EQ(ExpositionText(families),
            "# HELP ohmlet_x a \"quoted\" c:\\\\dir\\nsecond line\n"
            "# TYPE ohmlet_x gauge\n"
            "ohmlet_x 1\n");
}

TEST(Exposition, SampleValuesReadBackExactly) {
  // The shortest digits that give the same double back are expected: 0.1, not 0.10000000000000001.
  EXPECT_EQ(SampleValue(0.1), "0.1");
  EXPECT_EQ(SampleValue(1e300), "1e+300");
  EXPECT_EQ(SampleValue(-2.5), "-2.5");
  EXPECT_EQ(SampleValue(0.000621906), "0.000621906");
  EXPECT_EQ(SampleValue(0), "0");
  // The format's own spellings, with the sign on +Inf. Comparing text also lets NaN be checked,
  // which as a number equals nothing, itself included.
  EXPECT_EQ(SampleValue(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(SampleValue(-std::numeric_limits<double>::infinity()), "-Inf");
  EXPECT_EQ(SampleValue(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

TEST(Exposition, PromtoolReadsWhatTheWriterWrites) {
  // The names keep to promtool's style, such as _total on the counter, because a flagged name
  // would end in exit status 3 and fail the test. The value 3E+20 is given as text, past
  // SampleValue, with the capital E that a page may hold.
  const std::vector<Family> families = {
      {"ohmlet_exporter_events_total",
       "Events \"seen\", by kind; a backslash \\ and a\nsecond line.",
       MetricType::kCounter,
       {{{{"kind", "quote \" backslash \\ line\nfeed"}}, "3"},
        {{{"kind", "R\xC3\xA9gulateur \xE2\x82\xAC"}}, "0"}}},
      {"ohmlet_exporter_empty", "Left out.", MetricType::kGauge, {}},
      {"ohmlet_exporter_level",
       "Levels.",
       MetricType::kGauge,
       {{{{"a", "1"}, {"b", ""}}, SampleValue(-std::numeric_limits<double>::infinity())},
        {{{"a", "2"}, {"b", "x"}}, SampleValue(std::numeric_limits<double>::quiet_NaN())},
        {{{"a", "3"}, {"b", "y"}}, "3E+20"}}},
  };
  const testing::ChildResult check = testing::PromtoolCheck(ExpositionText(families));
  EXPECT_EQ(check.exit_code, 0) << check.stdout_bytes << check.stderr_bytes;
}

// The writer's pieces against the plain rule of one text written whole:
// random families (some without samples) cut at random piece sizes, from a
// byte to more than the whole, join to the whole text, each a run of whole
// lines at least as long as asked, but the last.
TEST(ExpositionWriter, PiecesJoinToTheWholeTextInWholeLines) {
  // The fixed seed repeats the same families and piece sizes on each run, so a failing round can
  // be run again.
  std::mt19937 random(23);
  for (int round = 0; round < 200; ++round) {
    std::vector<Family> families;
    // From 0 to 11 families. With none, the writer must be done before the first Next, as the loop
    // below refuses an empty piece.
    const int family_count = static_cast<int>(random() % 12);
    for (int f = 0; f < family_count; ++f) {
      Family family{
          "ohmlet_f" + std::to_string(f), "Help \\ " + std::to_string(f), MetricType::kGauge, {}};
      // The range is -5 to 34, and zero or less leaves the family without samples, about one in
      // seven. The cast comes before the subtraction because random() is unsigned and would wrap
      // below zero.
      const int samples = static_cast<int>(random() % 40) - 5;
      for (int s = 0; s < samples; ++s) {
        family.samples.push_back(
            {{{"field", std::string(random() % 30, 'a' + static_cast<char>(s % 26))}},
             std::to_string(random())});
      }
      families.push_back(std::move(family));
    }
    std::string whole;
    // Each family is written alone through a span of one, so the text of a family may not depend
    // on its neighbours.
    for (const Family& family : families) whole += ExpositionText(std::span(&family, 1));
    ASSERT_EQ(ExpositionText(families), whole);
    ASSERT_EQ(ExpositionSize(families), whole.size());
    // Adding 1 keeps the size from being zero, and adding 100 keeps the divisor from being zero
    // when the whole text is empty.
    const std::size_t size = 1 + random() % (whole.size() + 100);
    ExpositionWriter writer(families);
    std::string joined;
    while (!writer.done()) {
      const std::string piece(writer.Next(size));
      ASSERT_FALSE(piece.empty());
      ASSERT_EQ(piece.back(), '\n');
      // Asked after Next, done() tells whether that piece was the last, the one piece that may be
      // shorter than size.
      if (!writer.done()) {
        ASSERT_GE(piece.size(), size);
      }
      joined += piece;
    }
    // Calling Next once more after the end gives an empty piece.
    EXPECT_TRUE(writer.Next(size).empty());
    EXPECT_EQ(joined, whole) << "round " << round << ", pieces of " << size;
  }
}

}  // namespace
}  // namespace ohmlet::exporter
