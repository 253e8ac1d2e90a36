// The exposition text of status pages, in-process: names and label values
// that must stay safe whatever a page holds, and the families a page gives.
#include "exporter/exposition.h"

#include <gtest/gtest.h>

#include <limits>

namespace ohmlet::exporter {
namespace {

TEST(Exposition, MetricNamesHoldOnlyLowerCaseLettersDigitsAndUnderscores) {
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

TEST(Exposition, LabelValuesEscapeBackslashQuoteAndLineFeedAndAreUtf8) {
  const struct {
    std::u16string text;
    const char* value;
  } cases[] = {
      {u"plain", "plain"},
      {u"a\\b", "a\\\\b"},
      {u"say \"hi\"", "say \\\"hi\\\""},
      {u"one\ntwo", "one\\ntwo"},
      {u"cr\rstays", "cr\rstays"},
      {u"R\u00E9gulateur", "R\xC3\xA9gulateur"},
      {std::u16string(1, u'\xD800'), "\xEF\xBF\xBD"},  // a lone surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(LabelValue(c.text), c.value);
}

TEST(Exposition, SampleValuesReadBackExactly) {
  EXPECT_EQ(SampleValue(0.1), "0.1");
  EXPECT_EQ(SampleValue(1e300), "1e+300");
  EXPECT_EQ(SampleValue(-2.5), "-2.5");
  EXPECT_EQ(SampleValue(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(SampleValue(-std::numeric_limits<double>::infinity()), "-Inf");
  EXPECT_EQ(SampleValue(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

TEST(Exposition, EachNumericFieldIsASampleOfItsOwnFamily) {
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
  EXPECT_EQ(reading.families,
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

TEST(Exposition, UpNeedsStatus200AndADevstatusObject) {
  const std::u16string lenient = u"{devstatus:{ports:[{X:1 Y:2}]}, bad: tru}";
  const PageReading read = ReadPage(lenient);
  EXPECT_TRUE(read.status_page);
  EXPECT_GT(read.problems, 0u);
  const PageReading not_json = ReadPage(u"<html>");
  EXPECT_FALSE(not_json.status_page);
  EXPECT_EQ(not_json.problems, 1u);

  const std::string up = ScrapeText(200, &read, 0.25);
  EXPECT_TRUE(up.starts_with("# HELP ohmlet_up ")) << up;
  EXPECT_NE(up.find("\nohmlet_up 1\n"), std::string::npos) << up;
  EXPECT_NE(up.find("\nohmlet_scrape_duration_seconds 0.25\n"), std::string::npos) << up;
  EXPECT_NE(up.find("\nohmlet_port_x{port=\"1\",dev=\"\",field=\"X\"} 1\n"), std::string::npos)
      << up;
  EXPECT_NE(ScrapeText(200, &not_json, 0.1).find("\nohmlet_up 0\n"), std::string::npos);
  const std::string failed = ScrapeText(0, nullptr, 2);
  EXPECT_NE(failed.find("\nohmlet_up 0\n"), std::string::npos);
  EXPECT_NE(failed.find("\nohmlet_http_status_code 0\n"), std::string::npos);
  EXPECT_NE(failed.find("\nohmlet_page_problems 0\n"), std::string::npos);
}

}  // namespace
}  // namespace ohmlet::exporter
