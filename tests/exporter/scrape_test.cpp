// A status page as a scrape's families, in-process: names and label values
// that must stay safe whatever a page holds, the families a page gives, and
// the whole answer to a scrape, failed or not.
#include "exporter/scrape.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/exporter/promtool.h"

namespace ohmlet::exporter {
namespace {

std::string ScrapeText(int http_status, std::optional<PageReading> reading, double seconds) {
  return ExpositionText(ScrapeFamilies(http_status, std::move(reading), seconds));
}

TEST(Scrape, MetricNamesHoldOnlyLowerCaseLettersDigitsAndUnderscores) {
  const struct {
    std::u16string field;
    const char* name;
  } cases[] = {
      {u"Batt_V", "ohmlet_port_batt_v"},
      {u"Out_kWh", "ohmlet_port_out_kwh"},
      {u"AC mode", "ohmlet_port_ac_mode"},
      {u"a:b-c.d", "ohmlet_port_a_b_c_d"},
      {u"9lives", "ohmlet_port_9lives"},
      {u"", "ohmlet_port_"},
      {u"Temp\u00E9", "ohmlet_port_temp_"},
      {u"\U0001F600", "ohmlet_port___"},  // two units, two underscores
      {u"x\ny\"z\\", "ohmlet_port_x_y_z_"},
  };
  for (const auto& c : cases) EXPECT_EQ(MetricName("ohmlet_port_", c.field), c.name);
}

TEST(Scrape, EachNumericFieldIsASampleOfItsOwnFamily) {
  // Names that differ only in what MetricName changes share a family, with
  // one HELP and TYPE, and stay apart by their field label; text fields,
  // nulls, containers and ports that are no objects give nothing.
  const std::u16string page =
      uR"({"devstatus":{"Sys_V":12,"Name":"x","Nested":{"A":1},"ports":[
          {"Dev":"CC","Batt-V":1.5,"batt_v":2,"On":false,"Mode":"Float","Gone":null,"L":[1]},
          7,
          {"Batt_V":3e20,"Dev":"say \"a\"\nb"}]}})";
  const PageReading reading = ReadPage(page);
  EXPECT_TRUE(reading.status_page);
  EXPECT_EQ(reading.problems, 0u);
  EXPECT_EQ(ExpositionText(reading.families),
            "# HELP ohmlet_port_batt_v A numeric field of each port of the status page; the "
            "field label holds its name.\n"
            "# TYPE ohmlet_port_batt_v gauge\n"
            "ohmlet_port_batt_v{port=\"1\",dev=\"CC\",field=\"Batt-V\"} 1.5\n"
            "ohmlet_port_batt_v{port=\"1\",dev=\"CC\",field=\"batt_v\"} 2\n"
            "ohmlet_port_batt_v{port=\"3\",dev=\"say \\\"a\\\" b\",field=\"Batt_V\"} 3E+20\n"
            "# HELP ohmlet_port_on A numeric field of each port of the status page; the field "
            "label holds its name.\n"
            "# TYPE ohmlet_port_on gauge\n"
            "ohmlet_port_on{port=\"1\",dev=\"CC\",field=\"On\"} 0\n"
            "# HELP ohmlet_devstatus_sys_v A numeric field of the status page's devstatus "
            "object; the field label holds its name.\n"
            "# TYPE ohmlet_devstatus_sys_v gauge\n"
            "ohmlet_devstatus_sys_v{field=\"Sys_V\"} 12\n");
}

TEST(Scrape, LabelValuesAreUtf8WithLoneSurrogatesReplaced) {
  // "Régulateur" as the device and "Réglé" as a field name; a lone
  // surrogate in a device name, and a backslash, a quote and a line feed.
  const PageReading reading = ReadPage(
      u"{\"devstatus\":{\"ports\":[{\"Dev\":\"R\u00E9gulateur\",\"R\u00E9gl\u00E9\":1},"
      u"{\"Dev\":\"x\\uD800y \\\\ \\\" \\n\",\"Out_V\":2}]}}");
  ASSERT_TRUE(reading.status_page);
  EXPECT_EQ(reading.problems, 0u);
  const std::string text = ExpositionText(reading.families);
  EXPECT_NE(text.find("\nohmlet_port_r_gl_{port=\"1\",dev=\"R\xC3\xA9gulateur\","
                      "field=\"R\xC3\xA9gl\xC3\xA9\"} 1\n"),
            std::string::npos)
      << text;
  // The line feed reaches the label as a blank, as ohmlet's report blanks it.
  EXPECT_NE(text.find("\nohmlet_port_out_v{port=\"2\",dev=\"x\xEF\xBF\xBDy \\\\ \\\"  \","
                      "field=\"Out_V\"} 2\n"),
            std::string::npos)
      << text;
  const testing::ChildResult check = testing::PromtoolCheck(text);
  EXPECT_EQ(check.exit_code, 0) << check.stdout_bytes << check.stderr_bytes;
}

TEST(Scrape, UpNeedsStatus200AndADevstatusObject) {
  const std::u16string lenient = u"{devstatus:{ports:[{X:1 Y:2}]}, bad: tru}";
  const PageReading read = ReadPage(lenient);
  EXPECT_TRUE(read.status_page);
  EXPECT_GT(read.problems, 0u);
  const PageReading not_json = ReadPage(u"<html>");
  EXPECT_FALSE(not_json.status_page);
  EXPECT_EQ(not_json.problems, 1u);
  EXPECT_TRUE(not_json.families.empty());

  const std::string up = ScrapeText(200, read, 0.25);
  EXPECT_TRUE(up.starts_with("# HELP ohmlet_up ")) << up;
  EXPECT_NE(up.find("\nohmlet_up 1\n"), std::string::npos) << up;
  EXPECT_NE(up.find("\nohmlet_scrape_duration_seconds 0.25\n"), std::string::npos) << up;
  EXPECT_NE(up.find("\nohmlet_port_x{port=\"1\",dev=\"\",field=\"X\"} 1\n"), std::string::npos)
      << up;
  EXPECT_NE(ScrapeText(200, not_json, 0.1).find("\nohmlet_up 0\n"), std::string::npos);
  // A status page that came with another status is not up either.
  EXPECT_NE(ScrapeText(500, read, 0.1).find("\nohmlet_up 0\n"), std::string::npos);
  const std::string failed = ScrapeText(0, std::nullopt, 2);
  EXPECT_NE(failed.find("\nohmlet_up 0\n"), std::string::npos);
  EXPECT_NE(failed.find("\nohmlet_http_status_code 0\n"), std::string::npos);
  EXPECT_NE(failed.find("\nohmlet_page_problems 0\n"), std::string::npos);
}

TEST(Scrape, AFailedScrapeIsItsFourGaugesAlone) {
  // Byte for byte what Prometheus has always been answered for a target that
  // gave no page.
  const std::string failed = ScrapeText(0, std::nullopt, 2.0625);
  EXPECT_EQ(failed,
            "# HELP ohmlet_up Whether the status page came with status 200 and holds a devstatus "
            "object.\n"
            "# TYPE ohmlet_up gauge\n"
            "ohmlet_up 0\n"
            "# HELP ohmlet_scrape_duration_seconds How long the fetch and the reading of the "
            "status page took.\n"
            "# TYPE ohmlet_scrape_duration_seconds gauge\n"
            "ohmlet_scrape_duration_seconds 2.0625\n"
            "# HELP ohmlet_http_status_code The status code of the controller's reply; 0 when no "
            "reply came.\n"
            "# TYPE ohmlet_http_status_code gauge\n"
            "ohmlet_http_status_code 0\n"
            "# HELP ohmlet_page_problems The problems the lenient reader met on the page; 0 for "
            "strict JSON.\n"
            "# TYPE ohmlet_page_problems gauge\n"
            "ohmlet_page_problems 0\n");
  const testing::ChildResult check = testing::PromtoolCheck(failed);
  EXPECT_EQ(check.exit_code, 0) << check.stdout_bytes << check.stderr_bytes;
  // A page that is no status page adds its problems and nothing else.
  const std::string html = ScrapeText(200, ReadPage(u"<html>"), 2.0625);
  EXPECT_EQ(html.size(), failed.size() + 2);
  EXPECT_TRUE(html.ends_with("ohmlet_page_problems 1\n")) << html;
  EXPECT_NE(html.find("\nohmlet_http_status_code 200\n"), std::string::npos) << html;
}

TEST(Scrape, APageBeyondItsSamplesIsNoPartialAnswer) {
  // Four samples: three of the port, one of devstatus.
  const std::u16string page =
      uR"({"devstatus":{"Sys_V":12,"ports":[{"Dev":"CC","A":1,"B":2,"C":true}]}})";
  const struct {
    std::size_t max_samples;
    bool too_many;
    std::size_t families;
  } cases[] = {{4, false, 4}, {100, false, 4}, {3, true, 0}, {1, true, 0}};
  for (const auto& c : cases) {
    const PageReading reading = ReadPage(page, c.max_samples);
    EXPECT_TRUE(reading.status_page);
    EXPECT_EQ(reading.too_many_samples, c.too_many) << c.max_samples;
    EXPECT_EQ(reading.families.size(), c.families) << c.max_samples;
    EXPECT_EQ(reading.family_bytes == 0, c.too_many) << c.max_samples;
    const std::string text = ScrapeText(200, reading, 0.5);
    EXPECT_NE(text.find(c.too_many ? "\nohmlet_up 0\n" : "\nohmlet_up 1\n"), std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace ohmlet::exporter
