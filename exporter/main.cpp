// ohmlet-exporter: answers Prometheus's scrapes of controllers. GET
// /metrics?target=HOST[:PORT] fetches that controller's status page with
// ohmlet's own fetch and reader and answers with the page's numeric fields in
// the text exposition format; GET /metrics alone gives the exporter's own
// counters. The program is the ohmlet_exporter library (options.h, server.h
// and what they use); this file is only its process boundary.
#include <memory>
#include <string>
#include <utility>

#include "console/options.h"
#include "console/process_boundary.h"
#include "console/std_in_out.h"
#include "exporter/options.h"
#include "exporter/server.h"
#include "platform/platform.h"
#include "text/utf.h"

int main(int argc, char** argv) {
  // Anything thrown outside a connection ends the exporter.
  return ohmlet::console::RunAtBoundary("ohmlet-exporter", [&] {
    // A client that leaves while we write must not end the exporter.
    ohmlet::platform::StartProcess();
    const auto [options, parsed] =
        ohmlet::exporter::ReadCommandLine(ohmlet::console::ArgsOf(argc, argv));
    if (parsed.exit_status) return ohmlet::console::EndAtCommandLine(parsed);
    // A bad web configuration stops the start, before the exporter listens.
    std::shared_ptr<const ohmlet::exporter::WebSecurity> web_security;
    if (!options.web_config_file.empty()) {
      ohmlet::exporter::WebSecurityResult loaded =
          ohmlet::exporter::LoadWebSecurity(options.web_config_file);
      if (!loaded.security) {
        ohmlet::console::WriteStdErr(
            ohmlet::text::DecodeUtf8("ohmlet-exporter: " + loaded.error + "\n"));
        return 1;
      }
      web_security = std::move(loaded.security);
    }
    if (const std::string warning = ohmlet::exporter::ExposureWarning(
            options, web_security && web_security->Authenticates());
        !warning.empty()) {
      ohmlet::console::WriteStdErr(ohmlet::text::DecodeUtf8(warning));
    }
    return ohmlet::exporter::Serve(options, std::move(web_security));
  });
}
