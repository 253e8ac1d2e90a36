// The simulated status page: its shape, and readings that follow the day.
#include "sim/page.h"

#include <gtest/gtest.h>

#include <regex>
#include <utility>

namespace ohmlet::sim {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// A day in UTC, at the given hour.
Time At(std::chrono::hours hour) { return Time(std::chrono::hours(24 * 20000) + hour); }

// The number after "name": in the n-th port (from 0) that has such a field.
double Reading(const std::string& page, const std::string& name, int n = 0) {
  // The opening quote is part of the pattern, so "Batt_V" does not match inside "Sys_Batt_V". Just
  // bare numbers after a single blank match; a field with a quoted string is passed over and does
  // not count towards n.
  const std::regex field("\"" + name + "\": (-?[0-9.]+)");
  auto match = std::sregex_iterator(page.begin(), page.end(), field);
  // Stops at the end iterator, since stepping past it is undefined; too large an n then ends up as
  // "not found".
  for (int i = 0; i < n && match != std::sregex_iterator(); ++i) ++match;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function gives a
  // double. The test is marked failed and goes on with -1e9, so the missing match is never
  // dereferenced.
  EXPECT_NE(match, std::sregex_iterator()) << name;
  return match == std::sregex_iterator() ? -1e9 : std::stod((*match)[1].str());
}

TEST(StatusPage, HasTheGatewayAndFourDevicesWithTheirFields) {
  const std::string page = StatusPage(At(12h));
  for (const char* member :
       {"\"devstatus\": {",   "\"ports\": [",    "\"Sys_Time\"",      "\"Sys_Batt_V\"",
        "\"Dev\": \"INV\"",   "\"Dev\": \"CC\"", "\"Dev\": \"BMON\"", "\"Inv_I\"",
        "\"Chg_I\"",          "\"Buy_I\"",       "\"Sell_I\"",        "\"VAC_in\"",
        "\"VAC_out\"",        "\"AC_mode\"",     "\"Out_I\"",         "\"In_I\"",
        "\"In_V\"",           "\"Out_kWh\"",     "\"CC_mode\"",       "\"SOC\"",
        "\"Shunt_A_I\"",      "\"Shunt_B_I\"",   "\"Shunt_C_I\"",     "\"Temp_C\"",
        "\"Sys_Lifetime_Wh\""}) {
    EXPECT_NE(page.find(member), std::string::npos) << member;
  }
  EXPECT_EQ(Reading(page, "Port", 0), 1);
  EXPECT_EQ(Reading(page, "Port", 2), 3);
  EXPECT_EQ(Reading(page, "Port", 3), 4);
  // Read as a double, which holds whole numbers of this size exactly; a 32-bit int would overflow.
  EXPECT_GT(Reading(page, "Sys_Lifetime_Wh"), 2147483647.0) << "beyond the 32-bit range";
  // The page must depend on the time passed in alone, with no clock or random source of its own.
  EXPECT_EQ(StatusPage(At(12h)), page) << "the same time gives the same page";
}

TEST(StatusPage, ReadingsFollowTheTimeOfDay) {
  const std::string noon = StatusPage(At(12h));
  const std::string midnight = StatusPage(At(0h));
  EXPECT_GT(Reading(noon, "Out_I"), 20.0);
  EXPECT_EQ(Reading(midnight, "Out_I"), 0.0);
  EXPECT_GT(Reading(noon, "Out_I", 1), 5.0) << "the second charge controller";
  EXPECT_EQ(Reading(midnight, "Out_I", 1), 0.0);
  EXPECT_NE(midnight.find("\"CC_mode\": \"Silent\""), std::string::npos);
  // The day's energy adds up, so the evening total exceeds the morning one even though the sun is
  // down or low by then.
  EXPECT_GT(Reading(StatusPage(At(20h)), "Out_kWh"), Reading(StatusPage(At(9h)), "Out_kWh"));
  // Before dawn the battery is low and the grid covers the load.
  EXPECT_GT(Reading(StatusPage(At(5h)), "Buy_I"), 0.0);
  for (const auto hour : {0h, 6h, 12h, 18h}) {
    const std::string page = StatusPage(At(hour));
    EXPECT_GT(Reading(page, "Batt_V"), 44.0) << hour.count();
    EXPECT_LT(Reading(page, "Batt_V"), 60.0) << hour.count();
    EXPECT_GE(Reading(page, "SOC"), 0.0);
    EXPECT_LE(Reading(page, "SOC"), 100.0);
  }
  EXPECT_NE(StatusPage(At(12h)), StatusPage(At(12h) + 1s)) << "values move second by second";
}

// The date is kept and the time of day replaced, seconds included, so the result may lie before or
// after now: 23:59:59 goes back to 12:00, and 01:00 goes forward to 23:59. One second before
// midnight still belongs to the previous date, so time 0 gives midnight - 24h.
TEST(AtTimeOfDay, GivesThatTimeOnTheSameUtcDate) {
  const Time midnight = At(0h);
  const struct Case {
    Time now;
    std::chrono::minutes time_of_day;
    Time expected;
  } cases[] = {
      {midnight, 12h, midnight + 12h},
      {midnight + 23h + 59min + 59s, 12h, midnight + 12h},
      {midnight + 12h + 30s, 12h, midnight + 12h},
      {midnight + 18h, 6h + 15min, midnight + 6h + 15min},
      {midnight + 1h, 23h + 59min, midnight + 23h + 59min},
      {midnight - 1s, 0min, midnight - 24h},
      {midnight + 24h, 0min, midnight + 24h},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AtTimeOfDay(c.now, c.time_of_day), c.expected)
        << (c.now - midnight).count() << " " << c.time_of_day.count();
  }
}

TEST(AtTimeOfDay, AMiddayClockGivesDaylightReadingsOfTheSameShapeEveryDay) {
  // Dates a long way apart, each at a time of day when the sun is down.
  const Time nights[] = {At(0h), At(23h) + 24h * 411, At(3h) - 24h * 5000};
  const std::string first = StatusPage(AtTimeOfDay(nights[0], 12h));
  for (const Time night : nights) {
    const std::string page = StatusPage(AtTimeOfDay(night, 12h));
    EXPECT_GT(Reading(page, "Out_I"), 20.0) << "the first charge controller";
    EXPECT_GT(Reading(page, "Out_I", 1), 5.0) << "the second charge controller";
    EXPECT_GT(Reading(page, "Shunt_A_I"), 25.0) << "the battery monitor's charge shunt";
    // Noon is 12 * 3600 = 43200 seconds into the UTC day, and the remainder by 86400 drops the
    // date. The cast is needed because % does not take a double.
    EXPECT_EQ(static_cast<long long>(Reading(page, "Sys_Time")) % 86400, 12 * 3600);
    // What follows the time of day alone stands the same on every date.
    const std::pair<const char*, int> shaped[] = {{"SOC", 0}, {"Out_kWh", 0}, {"Out_kWh", 1}};
    // The number picks the occurrence of the field, so both charge controllers' Out_kWh are
    // compared. Exact equality holds for these doubles, as equal texts parse to equal values.
    for (const auto& [name, n] : shaped) {
      EXPECT_EQ(Reading(page, name, n), Reading(first, name, n)) << name << " " << n;
    }
    EXPECT_NE(page.find("\"CC_mode\": \"Bulk\""), std::string::npos);
  }
}

}  // namespace
}  // namespace ohmlet::sim
