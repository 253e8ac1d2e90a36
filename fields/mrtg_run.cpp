// ohmlet-fields --mrtg: finding ohmlet and the page, then writing the
// configuration, each failure said on standard error.
#include "console/std_in_out.h"
#include "fields/mrtg_config.h"
#include "fields/page_text.h"
#include "platform/platform.h"
#include "text/utf.h"

namespace ohmlet::fields {
namespace {

void SayWhy(std::u16string_view why) {
  console::WriteStdErr(u"ohmlet-fields: " + std::u16string(why) + u"\n");
}

// MRTG runs the Target's command from its own working folder, so only an
// absolute path names one program wherever it runs: "/..." on POSIX, a
// drive's "C:\..." or a share's "\\..." on Windows.
bool IsAbsolutePath(std::u16string_view path) {
  if (path.starts_with(u"/") || path.starts_with(u"\\\\")) return true;
  return path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
}

}  // namespace

int WriteMrtgConfig(const MrtgRequest& request) {
  MrtgSettings settings{request.host, request.work_dir, request.ohmlet_path.value_or(u"")};
  if (request.ohmlet_path) {
    if (!IsAbsolutePath(settings.ohmlet_path)) {
      SayWhy(u"--ohmlet needs an absolute path: MRTG runs it from its own folder");
      return 2;
    }
  } else {
    settings.ohmlet_path = platform::ProgramBesideThisOne(u"ohmlet").value_or(u"");
  }
  if (const std::optional<std::u16string> fault = MrtgSettingsFault(settings)) {
    SayWhy(*fault);
    return 2;
  }
  if (!platform::IsRunnableFile(settings.ohmlet_path)) {
    SayWhy(u"no runnable ohmlet at " + settings.ohmlet_path +
           u"; name the program with --ohmlet PATH");
    return 1;
  }
  const PageText page = FetchPageText(settings.host);
  if (!page.text) {
    SayWhy(page.why);
    return 1;
  }
  const std::optional<std::u16string> config = MrtgConfigText(*page.text, settings);
  if (!config) {
    SayWhy(
        u"the page has no \"devstatus\" object with a non-empty \"ports\" list; "
        u"there is nothing to graph");
    return 1;
  }
  console::WriteStdOut(*config);
  return 0;
}

}  // namespace ohmlet::fields
