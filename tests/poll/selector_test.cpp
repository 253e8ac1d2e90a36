// The selector grammar: each form, and every near miss, which stays a plain
// name.
#include "poll/selector.h"

#include <gtest/gtest.h>

#include <string>

namespace ohmlet::poll {
namespace {

using Scope = Selector::Scope;

// What a near miss must give: the whole argument, any "@" included, stands as the name, with no
// device and port 0, so nothing of a half-read form is left behind.
Selector Plain(std::u16string_view argument) { return {Scope::kPlain, argument, {}, 0}; }

TEST(ParseSelector, ReadsEachFormAndTakesEverythingElseAsAPlainName) {
  // Fields that a form does not use stay empty or 0, so the scope alone tells "Out_I@0" from the
  // plain name "Out_I". Neighbouring rows mark the borders: 999999999 is the largest port and
  // 1000000000 makes a plain name; "0" is a port but "04" is not; "devstatus" counts in lower
  // case, while "Devstatus" reads as a device.
  const struct {
    std::u16string_view argument;
    Selector selector;
  } cases[] = {
      // The forms.
      {u"Out_I@4", {Scope::kPortNumber, u"Out_I", {}, 4}},
      {u"Out_I@0", {Scope::kPortNumber, u"Out_I", {}, 0}},
      {u"Out_I@999999999", {Scope::kPortNumber, u"Out_I", {}, kMaxSelectorPort}},
      {u"Batt_V@BMON", {Scope::kDevice, u"Batt_V", u"BMON", 0}},
      {u"Batt_V@fx-2_b", {Scope::kDevice, u"Batt_V", u"fx-2_b", 0}},
      {u"Out_I@CC+", {Scope::kDeviceSum, u"Out_I", u"CC", 0}},
      {u"Sys_Batt_V@devstatus", {Scope::kDevstatus, u"Sys_Batt_V", {}, 0}},
      {u"Devstatus@Devstatus", {Scope::kDevice, u"Devstatus", u"Devstatus", 0}},
      {u"a b\u00e9@CC", {Scope::kDevice, u"a b\u00e9", u"CC", 0}},
      {u" @1", {Scope::kPortNumber, u" ", {}, 1}},
      // Plain names: no "@", an empty side, a second "@", an unknown place.
      {u"Buy_I", Plain(u"Buy_I")},
      {u"", Plain(u"")},
      {u"@", Plain(u"@")},
      {u"Out_I@", Plain(u"Out_I@")},
      {u"@3", Plain(u"@3")},
      {u"@CC+", Plain(u"@CC+")},
      {u"Out_I@4@5", Plain(u"Out_I@4@5")},
      {u"Out_I@@4", Plain(u"Out_I@@4")},
      {u"Out_I@04", Plain(u"Out_I@04")},
      {u"Out_I@-4", Plain(u"Out_I@-4")},
      {u"Out_I@+4", Plain(u"Out_I@+4")},
      {u"Out_I@4+", Plain(u"Out_I@4+")},
      {u"Out_I@1000000000", Plain(u"Out_I@1000000000")},
      {u"Out_I@4.0", Plain(u"Out_I@4.0")},
      {u"Out_I@ 4", Plain(u"Out_I@ 4")},
      {u"Out_I@CC ", Plain(u"Out_I@CC ")},
      {u"Out_I@+", Plain(u"Out_I@+")},
      {u"Out_I@CC++", Plain(u"Out_I@CC++")},
      {u"Out_I@_CC", Plain(u"Out_I@_CC")},
      {u"Out_I@2CC", Plain(u"Out_I@2CC")},
      {u"Out_I@C\u00c9", Plain(u"Out_I@C\u00c9")},
      {u"X@devstatus+", Plain(u"X@devstatus+")},
      {u"Out_I@\uff14", Plain(u"Out_I@\uff14")},  // a full-width digit
  };
  for (const auto& c : cases) {
    const Selector selector = ParseSelector(c.argument);
    // The label narrows each UTF-16 unit to one char, so rows with characters beyond ASCII print
    // garbled in a failure message; the comparison itself uses the full units.
    EXPECT_EQ(selector, c.selector) << std::string(c.argument.begin(), c.argument.end());
  }
}

}  // namespace
}  // namespace ohmlet::poll
