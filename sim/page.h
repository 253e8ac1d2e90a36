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

}  // namespace ohmlet::sim

#endif  // OHMLET_SIM_PAGE_H_
