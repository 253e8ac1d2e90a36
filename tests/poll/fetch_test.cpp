// The status fetch in-process: the URL it asks for, and the text a reply
// becomes, with real replies from the simulator.
#include "poll/fetch.h"

#include <gtest/gtest.h>

#include "tests/support/sim_server.h"
#include "text/utf.h"

namespace ohmlet::poll {
namespace {

using ohmlet::testing::SimServer;
using ohmlet::testing::TempFile;

TEST(StatusUrl, PutsTheHostTextBetweenSchemeAndPathUnchanged) {
  EXPECT_EQ(StatusUrl(u"192.168.1.50"), "http://192.168.1.50/Dev_status.cgi?Port=0");
  EXPECT_EQ(StatusUrl(u"[::1]:8780"), "http://[::1]:8780/Dev_status.cgi?Port=0");
  EXPECT_EQ(StatusUrl(u"Ctl.lan"), "http://Ctl.lan/Dev_status.cgi?Port=0");
}

TEST(StatusTextOf, TakesOnlyTheBodyOfAWhole200Reply) {
  http::HttpResult result;
  result.reply = {200, "text/plain; charset=latin1", "\xE9"};
  EXPECT_EQ(StatusTextOf(result), u"\u00e9");
  result.reply = {200, "", ""};
  EXPECT_EQ(StatusTextOf(result), u"");
  result.reply = {404, "", "not found"};
  EXPECT_EQ(StatusTextOf(result), std::nullopt);
  result.reply = {200, "", "partial"};
  result.failure = http::HttpFailure::kConnectionBroken;
  EXPECT_EQ(StatusTextOf(result), std::nullopt);
}

// A host text that would end the host early (and so ask for another page)
// makes no URL: nothing is sent, though the text before it names the server.
TEST(FetchStatusReply, RefusesAHostTextWithAPathQueryFragmentOrBackslash) {
  SimServer server;
  const std::string host = server.host();
  for (const std::string& bad :
       {host + "#x", host + "?x", host + "/../x", host + "/", host + "/Dev_status.cgi?Port=0#",
        host + "\\x", "127.0.0.1\\x:" + server.port()}) {
    EXPECT_EQ(FetchStatusReply(text::DecodeUtf8(bad)).failure, http::HttpFailure::kInvalidUrl)
        << bad;
    EXPECT_EQ(FetchStatus(text::DecodeUtf8(bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(server.requests(), "");
  // The host text as it stands still reaches the server.
  EXPECT_TRUE(FetchStatusReply(text::DecodeUtf8(host)).ok());
}

// Why a host text makes no URL, by the checks the fetch makes: the
// characters that would end the host first, then the URL's own.
TEST(CheckHostText, SaysWhyAHostTextMakesNoUrl) {
  using http::UrlFault;
  const struct {
    std::u16string_view host;
    char16_t character;
    UrlFault url;
  } cases[] = {
      {u"192.168.1.50", 0, UrlFault::kNone},
      {u"Ctl.lan:8080", 0, UrlFault::kNone},
      {u"[::1]:8780", 0, UrlFault::kNone},
      {u"h/x", u'/', UrlFault::kNone},
      {u"h?x", u'?', UrlFault::kNone},
      {u"h#x", u'#', UrlFault::kNone},
      {u"h\\x", u'\\', UrlFault::kNone},
      {u"a b@c?d/e", u'?', UrlFault::kNone},  // the first of them, before any other fault
      {u"", 0, UrlFault::kEmptyHost},
      {u":80", 0, UrlFault::kEmptyHost},
      {u"[]", 0, UrlFault::kEmptyHost},
      {u"a b", 0, UrlFault::kBlankOrControl},
      {u"a@b c", 0, UrlFault::kBlankOrControl},  // the URL checks its bytes first
      {u"h\t", 0, UrlFault::kBlankOrControl},
      {u"h\x7F", 0, UrlFault::kBlankOrControl},
      {u"\u00e9t\u00e9.lan", 0, UrlFault::kNotAscii},
      {u"user@h", 0, UrlFault::kUserInfo},
      {u"[::1", 0, UrlFault::kUnclosedBracket},
      {u"[::1]x", 0, UrlFault::kAfterBracket},
      {u"h:0", 0, UrlFault::kBadPort},
      {u"h:65536", 0, UrlFault::kBadPort},
      {u"h:8o", 0, UrlFault::kBadPort},
      {u"h:80:80", 0, UrlFault::kBadPort},
  };
  for (const auto& c : cases) {
    const std::string what = text::EncodeUtf8(c.host);
    const HostFault fault = CheckHostText(c.host);
    EXPECT_EQ(fault.character, c.character) << what;
    EXPECT_EQ(fault.url, c.url) << what;
    // The same verdict as the check made before a fetch.
    EXPECT_EQ(fault.ok(), StatusUrlParts(c.host).has_value()) << what;
    if (!fault.ok()) {
      EXPECT_EQ(FetchStatusReply(c.host).failure, http::HttpFailure::kInvalidUrl) << what;
    }
  }
}

// A 200 body reaches the status text unchanged, in every framing and in each
// charset the reply may name.
TEST(FetchStatus, ReplyBodiesArriveAsText) {
  const std::string long_page = "{\"devstatus\":{\"ports\":[" + std::string(3000, ' ') + "]}}";
  struct Case {
    const char* what;
    std::string page;
    std::vector<std::string> options;
    std::u16string text;
  } cases[] = {
      {"UTF-8 beyond ASCII",
       "{\"Dev\":\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}",
       {},
       u"{\"Dev\":\"\u00e9t\u00e9 \u20ac \U0001F600\"}"},
      {"UTF-16LE with a mark", std::string("\xFF\xFE{\0\xE9\0}\0", 8), {}, u"{\u00e9}"},
      {"latin1 by charset",
       "{\"Dev\":\"\xE9t\xE9\"}",
       {"--content-type", "text/plain; charset=ISO-8859-1"},
       u"{\"Dev\":\"\u00e9t\u00e9\"}"},
      {"invalid UTF-8", "{\"a\":\"\xE2\x82\xC0\xFF\"}", {}, u"{\"a\":\"\uFFFD\uFFFD\uFFFD\"}"},
      {"chunked", long_page, {"--chunked"}, std::u16string(long_page.begin(), long_page.end())},
      {"close-delimited",
       long_page,
       {"--close-delimited"},
       std::u16string(long_page.begin(), long_page.end())},
      {"empty", "", {}, u""},
      {"empty and chunked", "", {"--chunked"}, u""},
  };
  for (const Case& c : cases) {
    const TempFile page("page", c.page);
    std::vector<std::string> options = {"--page", page.path()};
    options.insert(options.end(), c.options.begin(), c.options.end());
    SimServer server(options);
    const http::HttpResult result = http::HttpGet(StatusUrl(text::DecodeUtf8(server.host())));
    ASSERT_TRUE(result.ok()) << c.what << ": " << http::HttpFailureText(result.failure);
    EXPECT_EQ(result.reply.body, c.page) << c.what;
    EXPECT_EQ(StatusTextOf(result), c.text) << c.what;
    EXPECT_EQ(FetchStatus(text::DecodeUtf8(server.host())), c.text) << c.what;
  }
}

}  // namespace
}  // namespace ohmlet::poll
