// A small model of an off-grid-with-backup solar system: the sun drives the
// charge controller, the battery follows with a lag, the household load peaks
// in the evening, and the grid covers what the battery cannot.
#include "sim/page.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ohmlet::sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSecondsPerDay = 86400.0;

// A repeatable jitter in [-0.5, 0.5) for a whole second and a channel.
double Jitter(std::int64_t second, int channel) {
  const double x = std::sin(static_cast<double>(second) * 12.9898 + channel * 78.233) * 43758.5453;
  return x - std::floor(x) - 0.5;
}

// 0 at night, rising to 1 at noon (UTC, from 06:00 to 18:00).
double Sunshine(double day_fraction) {
  const double hours = day_fraction * 24.0;
  if (hours <= 6.0 || hours >= 18.0) return 0.0;
  return std::sin(kPi * (hours - 6.0) / 12.0);
}

// Passing clouds: a slow wobble between about 0.7 and 1.
double Clouds(double t) { return 0.85 + 0.15 * std::sin(t / 97.0) * std::sin(t / 31.0); }

// The share of the day's solar energy harvested by this time of day.
double HarvestedShare(double day_fraction) {
  const double hours = std::clamp(day_fraction * 24.0, 6.0, 18.0);
  return (1.0 - std::cos(kPi * (hours - 6.0) / 12.0)) / 2.0;
}

// Household load in amps at the AC output: a base load, a morning bump and
// an evening peak.
double HouseLoad(double day_fraction) {
  const double hours = day_fraction * 24.0;
  const double morning = std::exp(-std::pow((hours - 7.5) / 1.2, 2.0));
  const double evening = std::exp(-std::pow((hours - 19.5) / 2.0, 2.0));
  return 4.0 + 6.0 * morning + 14.0 * evening;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Whole(double value) {
  return std::to_string(static_cast<long long>(std::lround(value)));
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

struct Reading {
  const char* name;
  std::string json;
};

void AppendObject(std::string& out, const char* indent, std::initializer_list<Reading> readings) {
  out += "{\n";
  bool first = true;
  for (const Reading& reading : readings) {
    if (!first) out += ",\n";
    first = false;
    out += indent;
    out += "  \"";
    out += reading.name;
    out += "\": ";
    out += reading.json;
  }
  out += "\n";
  out += indent;
  out += "}";
}

}  // namespace

std::chrono::system_clock::time_point AtTimeOfDay(std::chrono::system_clock::time_point now,
                                                  std::chrono::minutes time_of_day) {
  // The system clock counts from a UTC midnight, so whole days of it end at
  // UTC midnights, the day boundaries the page follows.
  return std::chrono::floor<std::chrono::days>(now) + time_of_day;
}

std::string StatusPage(std::chrono::system_clock::time_point now) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const double t = static_cast<double>(seconds);
  const double day = std::fmod(t, kSecondsPerDay) / kSecondsPerDay;

  // Solar side.
  const double sun = Sunshine(day) * Clouds(t);
  const double pv_voltage = sun > 0.0 ? 118.0 + 24.0 * std::sqrt(sun) + Jitter(seconds, 1) : 3.2;
  // Battery: full in the late afternoon, lowest before dawn.
  const double soc = std::clamp(65.0 + 33.0 * std::sin(2.0 * kPi * (day - 0.42)), 5.0, 100.0);
  const double charge_current = soc >= 99.0 ? 2.0 * sun : 62.0 * sun;
  // A second, smaller array on its own charge controller, shaded in the
  // morning.
  const double second_current = Sunshine(day) > 0.0 && day > 0.375 ? 0.4 * charge_current : 0.0;
  const double total_charge = charge_current + second_current;
  double batt_v = 47.6 + 0.055 * soc + 0.02 * charge_current + 0.1 * Jitter(seconds, 2);
  const double pv_current = charge_current * batt_v / std::max(pv_voltage, 1.0) * 1.04;

  // AC side: the load, and what the grid covers or takes.
  const double load = HouseLoad(day) + 1.5 * Jitter(seconds, 3);
  const double solar_ac = charge_current * batt_v / 240.0 * 0.93;
  double buy = 0.0;
  double sell = 0.0;
  double grid_charge = 0.0;
  if (soc < 40.0) {
    buy = std::max(0.0, load - solar_ac) + 6.0;  // the charger draws too
    grid_charge = 6.0;
  } else if (soc > 88.0 && solar_ac > load) {
    sell = solar_ac - load;
  }
  const double inverter_out = std::max(0.0, load - buy + grid_charge);
  const double battery_net = total_charge + grid_charge * 240.0 / batt_v -
                             inverter_out * 240.0 / batt_v - sell * 240.0 / batt_v;
  batt_v += 0.004 * battery_net;
  const bool on_grid = buy > 0.0 || sell > 0.0;

  const char* cc_mode = "Silent";
  if (sun > 0.0) cc_mode = soc >= 99.0 ? "Float" : (soc >= 92.0 ? "Absorb" : "Bulk");
  const double kwh_today = 11.4 * HarvestedShare(day);
  // A lifetime counter in Wh, past the 32-bit range as real ones soon are:
  // 3 GWh at the epoch, growing by about 14 kWh a day.
  const auto lifetime_wh = static_cast<long long>(3'000'000'000.0 + t / kSecondsPerDay * 14'000.0);

  std::string page = "{\n  \"devstatus\": {\n";
  page += "    \"Gateway_Type\": \"solar-gateway\",\n";
  page += "    \"Sys_Time\": " + std::to_string(seconds) + ",\n";
  page += "    \"Sys_Batt_V\": " + Fixed(batt_v, 1) + ",\n";
  page += "    \"Sys_Lifetime_Wh\": " + std::to_string(lifetime_wh) + ",\n";
  page += "    \"Temp_C\": " + Fixed(21.0 + 6.0 * sun + 0.4 * Jitter(seconds, 4), 1) + ",\n";
  page += "    \"ports\": [\n      ";
  AppendObject(
      page, "      ",
      {
          {"Port", "1"},
          {"Dev", Quoted("INV")},
          {"Type", Quoted("240V")},
          {"Inv_I", Whole(inverter_out)},
          {"Chg_I", Whole(grid_charge)},
          {"Buy_I", Whole(buy)},
          {"Sell_I", Whole(sell)},
          {"VAC_in", Whole(on_grid || soc < 40.0 ? 241.0 + 2.0 * Jitter(seconds, 5) : 0)},
          {"VAC_out", Whole(240.0 + Jitter(seconds, 6))},
          {"Batt_V", Fixed(batt_v, 1)},
          {"AC_mode", Quoted(on_grid ? "AC USE" : "NO GRID")},
          {"INV_mode", Quoted(sell > 0.0 ? "Selling" : (buy > 0.0 ? "Charging" : "Inverting"))},
      });
  page += ",\n      ";
  AppendObject(page, "      ",
               {
                   {"Port", "2"},
                   {"Dev", Quoted("CC")},
                   {"Type", Quoted("MPPT")},
                   {"Out_I", Fixed(charge_current, 1)},
                   {"In_I", Whole(pv_current)},
                   {"In_V", Whole(pv_voltage)},
                   {"Batt_V", Fixed(batt_v, 1)},
                   {"Out_kWh", Fixed(kwh_today, 1)},
                   {"CC_mode", Quoted(cc_mode)},
               });
  page += ",\n      ";
  AppendObject(page, "      ",
               {
                   {"Port", "3"},
                   {"Dev", Quoted("BMON")},
                   {"Type", Quoted("DC")},
                   {"SOC", Whole(soc)},
                   {"Batt_V", Fixed(batt_v, 2)},
                   {"Shunt_A_I", Fixed(total_charge, 1)},
                   {"Shunt_B_I", Fixed(-(inverter_out - grid_charge) * 240.0 / batt_v, 1)},
                   {"Shunt_C_I", Fixed(0.0, 1)},
               });
  page += ",\n      ";
  AppendObject(page, "      ",
               {
                   {"Port", "4"},
                   {"Dev", Quoted("CC")},
                   {"Type", Quoted("MPPT")},
                   {"Out_I", Fixed(second_current, 1)},
                   {"In_I", Whole(second_current * batt_v / std::max(pv_voltage, 1.0) * 1.04)},
                   {"In_V", Whole(second_current > 0.0 ? pv_voltage - 6.0 : 3.1)},
                   {"Batt_V", Fixed(batt_v - 0.1, 1)},
                   {"Out_kWh", Fixed(kwh_today * 0.35, 1)},
                   {"CC_mode", Quoted(second_current > 0.0 ? cc_mode : "Silent")},
               });
  page += "\n    ]\n  }\n}\n";
  return page;
}

}  // namespace ohmlet::sim
