// The names the explanation suggests for a name no port has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fields/explain_parts.h"
#include "json/reader.h"
#include "text/utf.h"

namespace ohmlet::fields::detail {
namespace {

TEST(Suggestions, OffersNearNamesByTheRulesOfLengthAndLetterCase) {
  const std::u16string page =
      uR"({"devstatus":{"ports":[
        {"Out":1,"Batt_V":2,"Buy_I":3,"Sell_I":4},
        {"batt_v":5,"Batt_W":6,"Bat_V":7,"Batt_VV":8,"Buy_A":9,"Buy_In":10,"Bay_I":11,"Bux_I":12}]}})";
  const json::JsonDocument document = json::ReadDocument(page);
  const json::Maybe<json::JsonArray> ports =
      document.Root().Item(u"devstatus")->Item(u"ports")->AsArray();
  ASSERT_TRUE(ports);
  const struct {
    std::u16string_view name;
    std::vector<std::u16string> suggested;
  } cases[] = {
      // A three-letter name allows one edit only: "Out" is two away from "Oxx".
      {u"Oxx", {}},
      {u"Oux", {u"Out"}},
      // Letter case and one letter wrong at once still find the field.
      {u"sELL_x", {u"Sell_I"}},
      // A match in letter case alone is not drowned in near spellings: the
      // page's other spellings of the name stay out.
      {u"BATT_V", {u"Batt_V", u"batt_v"}},
      // At most three, the nearest first.
      {u"Buy_Q", {u"Buy_I", u"Buy_A", u"Buy_In"}},
      {u"Sell_I", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Suggestions(c.name, *ports), c.suggested) << text::EncodeUtf8(c.name);
  }
}

}  // namespace
}  // namespace ohmlet::fields::detail
