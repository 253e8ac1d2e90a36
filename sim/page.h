// The simulator's live status page: a solar-power system whose readings
// follow the time of day, so that a graph of them shows a day's course.
#ifndef OHMLET_SIM_PAGE_H_
#define OHMLET_SIM_PAGE_H_

#include <chrono>
#include <string>

namespace ohmlet::sim {

// The status page as the controller would serve it at the given time: a JSON
// object whose "devstatus" member holds the gateway's own readings and a
// "ports" list of an inverter/charger (port 1), a charge controller (2), a
// battery monitor (3) and a second charge controller (4). The same time
// gives the same page.
std::string StatusPage(std::chrono::system_clock::time_point now);

// The time on the day of `now` (UTC, the day the page follows) at
// `time_of_day`, second 0: the time a page stands at when its clock is set.
// REQUIRES: 0 <= time_of_day < 24h.
std::chrono::system_clock::time_point AtTimeOfDay(std::chrono::system_clock::time_point now,
                                                  std::chrono::minutes time_of_day);

}  // namespace ohmlet::sim

#endif  // OHMLET_SIM_PAGE_H_
