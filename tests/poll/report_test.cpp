// The report's four lines, whatever the texts hold.
#include "poll/report.h"

#include <gtest/gtest.h>

namespace ohmlet::poll {
namespace {

TEST(ReportText, EndsEachOfTheFourLinesInCrLfAndBlanksTheLineBreaksInside) {
  EXPECT_EQ(ReportText({u"18", u"0"}, u"a while", u"MATE3"), u"18\r\n0\r\na while\r\nMATE3\r\n");
  EXPECT_EQ(ReportText({u"1\r", u"\n2"}, u"\r\n", u"x"), u"1 \r\n 2\r\n  \r\nx\r\n");
}

}  // namespace
}  // namespace ohmlet::poll
