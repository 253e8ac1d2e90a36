// ohmlet-sim: a stand-in for the controller's web server. It serves the
// status page over HTTP on loopback, live or from a file, and can misbehave
// in the ways a real network does, so that tests, the demo and people
// checking their grapher can see what ohmlet does then.
#include "console/options.h"
#include "console/process_boundary.h"
#include "platform/platform.h"
#include "sim/options.h"
#include "sim/server.h"

int main(int argc, char** argv) {
  // Anything thrown outside a connection ends the simulator.
  return ohmlet::console::RunAtBoundary("ohmlet-sim", [&] {
    // A client that leaves while we write must not end the simulator.
    ohmlet::platform::StartProcess();
    const auto [options, parsed] =
        ohmlet::sim::ReadCommandLine(ohmlet::console::ArgsOf(argc, argv));
    if (parsed.exit_status) return ohmlet::console::EndAtCommandLine(parsed);
    return ohmlet::sim::Serve(options);
  });
}
