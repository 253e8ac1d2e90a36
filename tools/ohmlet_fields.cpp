// ohmlet-fields: lists the fields of a controller's status page, port by
// port, with the text ohmlet would write for each, so that a person setting
// up a grapher can pick field names without reading JSON.
#include <exception>
#include <new>
#include <string>

#include "console/cmd_line_parser.h"
#include "console/std_in_out.h"
#include "driver/fetch.h"
#include "platform/platform.h"
#include "text/decimal.h"
#include "text/utf.h"
#include "tools/field_list.h"

namespace ohmlet {
namespace {

constexpr std::u16string_view kUsage =
    u"Usage: ohmlet-fields [host/ip]\n"
    u"Lists the fields of the controller's status page, port by port, with the text\n"
    u"ohmlet would write for each.\n";

std::u16string Widen(std::string_view narrow) { return text::DecodeUtf8(narrow); }

// Fetches and lists; the exit status tells people's scripts what happened.
int ListFields(const console::ArgList& arg_list) {
  if (arg_list.size() != 2) {
    console::WriteStdErr(kUsage);
    return 2;
  }
  const std::u16string& host = arg_list[1];
  const platform::HttpResult result = FetchStatusReply(host);
  if (!result.ok()) {
    console::WriteStdErr(u"ohmlet-fields: " + Widen(StatusUrl(host)) + u": " +
                         Widen(platform::HttpFailureText(result.failure)) + u"\n");
    return 1;
  }
  const std::optional<std::u16string> status_text = StatusTextOf(result);
  if (!status_text) {
    console::WriteStdErr(u"ohmlet-fields: " + Widen(StatusUrl(host)) + u": status " +
                         text::DecimalText(result.reply.status) + u", not 200\n");
    return 1;
  }
  const std::optional<std::u16string> list = FieldList(*status_text, platform::DecimalSeparator());
  if (!list) {
    console::WriteStdErr(
        u"ohmlet-fields: the page has no \"devstatus\" object with a "
        u"\"ports\" list; ohmlet would write 0 for every field\n");
    return 1;
  }
  console::WriteStdOut(*list);
  return 0;
}

}  // namespace
}  // namespace ohmlet

int main(int argc, char** argv) {
  // Anything thrown on the way ends the run as a failure to list, with one
  // line that says so, never with an abort.
  try {
    ohmlet::platform::StartProcess();
    return ohmlet::ListFields(
        ohmlet::console::ParseCommandLine(ohmlet::platform::ProcessCommandLine(argc, argv)));
  } catch (const std::bad_alloc&) {
    ohmlet::console::WriteStdErr(u"ohmlet-fields: out of memory\n");
  } catch (const std::exception& error) {
    ohmlet::console::WriteStdErr(u"ohmlet-fields: " + ohmlet::Widen(error.what()) + u"\n");
  } catch (...) {
    ohmlet::console::WriteStdErr(u"ohmlet-fields: an unexpected failure\n");
  }
  return 1;
}
