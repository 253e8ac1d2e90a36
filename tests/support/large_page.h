// Large status pages made on the spot, so that tests and benchmarks of big
// replies need no big files in the repository.
#ifndef OHMLET_TESTS_SUPPORT_LARGE_PAGE_H_
#define OHMLET_TESTS_SUPPORT_LARGE_PAGE_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace ohmlet::testing {

// A status page of a large site: "devstatus" with a few gateway fields and a
// "ports" list of devices of about 520 bytes each, as many as make the page
// at least `min_bytes` long, then one last port whose members are
// `last_port_members` (for instance "\"Site\": \"far end\""). The devices
// carry the usual fields (Buy_I, Sell_I, Batt_V, ...), so a field that only
// the last port has can be found only by reading the whole page. The same
// arguments give the same page.
inline std::string LargeStatusPage(std::size_t min_bytes, std::string_view last_port_members) {
  static const char* const kDevices[] = {"GS", "FX", "CC", "FNDC"};
  static const char* const kModes[] = {"AC USE", "DROP", "NO GR", "Charging", "Inverting"};
  std::string page =
      "{\"devstatus\": {\r\n\"Gateway_Type\": \"Hub\",\r\n\"Name\": \"50956\",\r\n"
      "\"Poll_time\": 1485345078,\r\n\"Sys_Batt_V\": 51.2,\r\n\"ports\": [\r\n";
  page.reserve(min_bytes + 1024);
  for (unsigned port = 1; page.size() < min_bytes; ++port) {
    const std::string n = std::to_string(port);
    const std::string small = std::to_string(port % 30);
    page += "{ \"Port\": " + n + ", \"Dev\": \"" + kDevices[port % 4] +
            "\", \"Type\": \"60Hz\", \"Inv_I\": " + small + ", \"Chg_I\": " + small +
            ", \"Buy_I\": " + small + ", \"Sell_I\": " + small + ", \"VAC1_in\": 2" + small +
            ", \"VAC2_in\": 0, \"VAC_out\": 240, \"AC_Input\": \"Grid\", \"Batt_V\": 5" + small +
            ".4, \"Out_kWh\": " + n + ".5, \"In_kWh\": 12.5, \"Buy_kW\": 0.125" +
            ", \"Sell_kW\": 0.000, \"Charge_kW\": 1.250, \"Mode_text\": \"" + kModes[port % 5] +
            " since 12:34\", \"AC_mode\": \"" + kModes[(port + 1) % 5] + "\", \"INV_mode\": \"" +
            kModes[(port + 2) % 5] +
            "\", \"Warn\": [\"none\"], \"Error\": [\"none\"], \"Shutdown\": [\"none\"]"
            ", \"AUX\": \"disabled\", \"RELAY\": \"disabled\", \"Batt_temp\": \"###\""
            ", \"Firmware\": \"001.005.030\", \"Serial\": \"1" +
            std::string(8 - std::min<std::size_t>(8, n.size()), '0') + n + "\" },\r\n";
  }
  page += "{ ";
  page += last_port_members;
  page += " }\r\n]}}\r\n";
  return page;
}

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_SUPPORT_LARGE_PAGE_H_
