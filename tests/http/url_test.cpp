// URL parsing: which texts make a request, and what goes into it.
#include <gtest/gtest.h>

#include "http/client.h"

namespace ohmlet::http {
namespace {

TEST(ParseHttpUrl, SplitsHostPortHostHeaderAndTarget) {
  struct Case {
    std::string_view url;
    std::string host, port, authority, target;
  } cases[] = {
      {"http://192.168.1.50/Dev_status.cgi?Port=0", "192.168.1.50", "80", "192.168.1.50",
       "/Dev_status.cgi?Port=0"},
      {"http://controller.lan:8080/Dev_status.cgi?Port=0", "controller.lan", "8080",
       "controller.lan:8080", "/Dev_status.cgi?Port=0"},
      {"HTTP://Example.COM", "Example.COM", "80", "Example.COM", "/"},
      {"http://[::1]:8780/a", "::1", "8780", "[::1]:8780", "/a"},
      {"http://[fe80::1%25eth0]/", "fe80::1%25eth0", "80", "[fe80::1%25eth0]", "/"},
      {"http://h:/x", "h", "80", "h", "/x"},
      {"http://h:08080/x", "h", "8080", "h:08080", "/x"},
      {"http://h?q=1", "h", "80", "h", "/?q=1"},
      {"http://h/a#frag", "h", "80", "h", "/a"},
      // A host text with a path of its own keeps it; the rest follows.
      {"http://h/sub/Dev_status.cgi?Port=0", "h", "80", "h", "/sub/Dev_status.cgi?Port=0"},
  };
  for (const Case& c : cases) {
    const std::optional<HttpUrl> url = ParseHttpUrl(c.url);
    // Stops the test here on an empty result, since the lines below dereference it.
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(url->host, c.host) << c.url;
    EXPECT_EQ(url->port, c.port) << c.url;
    EXPECT_EQ(url->authority, c.authority) << c.url;
    EXPECT_EQ(url->target, c.target) << c.url;
    EXPECT_EQ(CheckHttpUrl(c.url), UrlFault::kNone) << c.url;
  }
}

TEST(ParseHttpUrl, RefusesTextsThatMakeNoSafeRequest) {
  const std::string_view refused[] = {
      "",
      "http://",
      "http:///Dev_status.cgi",
      "http://:80/",
      "https://h/",
      "ftp://h/",
      "h/Dev_status.cgi",
      "http://h x/",
      "http://h\r\nX-Injected: 1/",
      "http://h/\r\nX-Injected: 1",
      "http://h\t/",
      "http://h\x7F/",
      std::string_view("http://h\0/", 10),
      "http://h\xC3\xA9/",  // outside ASCII
      "http://user:secret@h/",
      "http://h:0/",
      "http://h:65536/",
      "http://h:8o/",
      "http://h:80:80/",
      "http://[::1/",
      "http://[::1]x/",
      "http://[]/",
  };
  for (const std::string_view url : refused) {
    EXPECT_FALSE(ParseHttpUrl(url)) << url;
    // Any fault will do; which one is not pinned down here.
    EXPECT_NE(CheckHttpUrl(url), UrlFault::kNone) << url;
  }
}

}  // namespace
}  // namespace ohmlet::http
