// The simulator's replies, in-process and read back as a client reads them:
// the framing, the content coding, the faults, the status line and which
// requests get the page.
#include "sim/reply.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/zlib_coding.h"

namespace ohmlet::sim {
namespace {

using namespace std::chrono_literals;

// This is a complete request head, ended by its blank line, that asks for the status page. The
// tests that vary only the options share it, so a difference between two of their replies comes
// from the options alone.
constexpr std::string_view kGet = "GET /Dev_status.cgi?Port=0 HTTP/1.1\r\nHost: sim\r\n\r\n";
constexpr unsigned short kPort = 4321;

// A page of `size` bytes that compresses, but not to nothing.
std::string Page(std::size_t size) {
  std::string page;
  // The squares make the pieces differ from one another, so a dropped, doubled or swapped chunk
  // changes the page. The loop overshoots and the resize cuts: for size 1 the first piece, nine
  // bytes long, is cut to "{", and for size 0 the loop never runs.
  for (int n = 0; page.size() < size; ++n) page += "{\"n\": " + std::to_string(n * n) + "},";
  page.resize(size);
  return page;
}

Options With(Framing framing, Fault fault = Fault::kNone, std::string coding = "") {
  Options options;
  options.framing = framing;
  options.fault = fault;
  options.content_encoding = std::move(coding);
  return options;
}

std::string StatusLine(std::string_view head) {
  // A head without a CR LF comes back entire, since find then gives npos and substr takes
  // everything.
  return std::string(head.substr(0, head.find("\r\n")));
}

// The value of the header `name`, or nothing.
std::optional<std::string> Header(std::string_view head, std::string_view name) {
  // The leading CR LF ties the name to the start of a line, so "Length" does not match inside
  // "Content-Length" and the status line is never taken for a header. The match is exact in letter
  // case and wants one blank after the colon.
  const std::string key = "\r\n" + std::string(name) + ": ";
  const std::size_t at = head.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t from = at + key.size();
  return std::string(head.substr(from, head.find("\r\n", from) - from));
}

// A body as a client takes it from the wire, and whether it came whole.
struct ReadBody {
  std::string body;
  // Stays false on each early return of Unchunk, while body keeps what had arrived by then.
  bool whole = false;
};

// Takes one chunk per turn: a size line in hex, that many bytes, then CR LF, until a chunk of size
// 0. A body that stops early yields the data so far with whole left false, which the truncation
// test depends on.
ReadBody Unchunk(std::string_view wire) {
  ReadBody read;
  for (;;) {
    const std::size_t line_end = wire.find("\r\n");
    if (line_end == std::string_view::npos) return read;
    // The base is 16, so a line "2c" announces 44 bytes. std::stoul throws when the line does not
    // start with a number, which fails the test that is running.
    const std::size_t size = std::stoul(std::string(wire.substr(0, line_end)), nullptr, 16);
    wire.remove_prefix(line_end + 2);
    if (size == 0) {
      // After the last chunk exactly one CR LF may remain; trailer fields or stray bytes count as
      // not whole.
      read.whole = wire == "\r\n";
      return read;
    }
    // The data is taken before the check below, and substr stops at the end of the wire, so a
    // chunk that was cut still adds the bytes that came.
    read.body += wire.substr(0, size);
    // The length test has to come first, because substr throws when size lies past the end of what
    // is left.
    if (wire.size() < size + 2 || wire.substr(size, 2) != "\r\n") return read;
    wire.remove_prefix(size + 2);
  }
}

// The body by the framing the head announces.
ReadBody Read(const Reply& reply) {
  // Content-Length is looked at first, so a reply that carried both headers would be read by its
  // length.
  if (const auto length = Header(reply.head, "Content-Length")) {
    const std::size_t promised = std::stoul(*length);
    // Only an exact match is whole. A body that is too short fails, and so does one with extra
    // bytes, which substr keeps out of the result.
    return {reply.body.substr(0, promised), reply.body.size() == promised};
  }
  if (Header(reply.head, "Transfer-Encoding") == "chunked") return Unchunk(reply.body);
  return {reply.body, true};
}

// What `coded` inflates to with zlib's `wrapper`, or nothing when it is no
// whole stream of that wrapper.
std::optional<std::string> Inflate(std::string_view coded, int wrapper) {
  // Zeroed fields give zlib its default allocator and an empty input, which inflateInit2 expects
  // to find set before the call.
  z_stream stream{};
  if (inflateInit2(&stream, wrapper) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
  stream.avail_in = static_cast<uInt>(coded.size());
  std::string out;
  int result = Z_OK;
  // Each turn unpacks up to 4096 bytes. The end of the stream gives Z_STREAM_END, a wrong wrapper
  // a data error, and input that runs out early Z_BUF_ERROR once no progress is possible, so the
  // loop ends on cut input too.
  while (result == Z_OK) {
    char piece[4096];
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(piece, sizeof piece - stream.avail_out);
  }
  // Bytes left over after the end of the stream also make it not whole, so junk behind a good
  // stream is caught.
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!whole) return std::nullopt;
  return out;
}

// Runs each framing over the page sizes where chunking changes shape, and reads every reply back
// through Read. An empty page must still come out whole, which for chunks means a body of just the
// last chunk.
TEST(SimReply, EachFramingDeliversThePageWholeAndSaysHow) {
  const struct Case {
    Framing framing;
    const char* version;
    const char* length_header;  // nullptr: none
    const char* transfer_encoding;
  } cases[] = {
      {Framing::kLength, "HTTP/1.1", "Content-Length", nullptr},
      {Framing::kChunked, "HTTP/1.1", nullptr, "chunked"},
      {Framing::kCloseDelimited, "HTTP/1.0", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Empty, one byte, one whole chunk, and chunks with a short last one.
    for (const std::size_t size : {0, 1, 256, 700}) {
      const std::string page = Page(size);
      const Reply reply = ReplyTo(With(c.framing), kGet, page, kPort);
      const std::string what = std::string(c.version) + " " + std::to_string(size);
      EXPECT_EQ(StatusLine(reply.head), std::string(c.version) + " 200 OK") << what;
      // Connection must be the last header, followed at once by the blank line that ends the head.
      EXPECT_TRUE(reply.head.ends_with("\r\nConnection: close\r\n\r\n")) << what;
      EXPECT_EQ(Header(reply.head, "Server"), "ohmlet-sim");
      EXPECT_EQ(Header(reply.head, "Content-Type"), "application/json");
      EXPECT_EQ(Header(reply.head, "Content-Length").has_value(), c.length_header != nullptr);
      EXPECT_EQ(
          Header(reply.head, "Transfer-Encoding"),
          c.transfer_encoding ? std::optional<std::string>(c.transfer_encoding) : std::nullopt);
      const ReadBody read = Read(reply);
      EXPECT_TRUE(read.whole) << what;
      EXPECT_EQ(read.body, page) << what;
      EXPECT_EQ(reply.ending, Ending::kClose);
    }
  }
  // The chunks as they go on the wire: 256 bytes each, sizes in hex.
  const std::string page = Page(300);
  // 300 bytes split into 256 and 44, which are 100 and 2c in hex. This compares the raw bytes, so
  // an error that the reply and Unchunk had in common would still show.
  EXPECT_EQ(ReplyTo(With(Framing::kChunked), kGet, page, kPort).body,
            "100\r\n" + page.substr(0, 256) + "\r\n2c\r\n" + page.substr(256) + "\r\n0\r\n\r\n");
}

// Decodes each coded body with the wrapper its name calls for, and then checks that another
// wrapper refuses it. For deflate the other one is the bare stream, since HTTP means the zlib
// format by that name.
TEST(SimReply, GzipAndDeflateDecodeBackWithTheirOwnWrapper) {
  const std::string page = Page(5000);
  const struct Case {
    std::string coding;
    // A coding without a wrapper, here br, is named in the header while the page goes out
    // unchanged.
    std::optional<int> wrapper;  // nothing: sent as it stands
    int other_wrapper;           // which must not take it
  } cases[] = {
      {"gzip", testing::kGzipWrapper, testing::kZlibWrapper},
      {"deflate", testing::kZlibWrapper, testing::kNoWrapper},
      {"br", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    for (const Framing framing : {Framing::kLength, Framing::kChunked, Framing::kCloseDelimited}) {
      const Reply reply = ReplyTo(With(framing, Fault::kNone, c.coding), kGet, page, kPort);
      EXPECT_EQ(Header(reply.head, "Content-Encoding"), c.coding);
      const ReadBody read = Read(reply);
      // An assertion that ends the test, because inflating a partial body would only add
      // misleading failures.
      ASSERT_TRUE(read.whole) << c.coding;
      if (!c.wrapper) {
        EXPECT_EQ(read.body, page) << c.coding;
        continue;
      }
      // Shows that the page was really compressed: under 2500 bytes for a page of 5000.
      EXPECT_LT(read.body.size(), page.size() / 2) << c.coding;
      EXPECT_EQ(Inflate(read.body, *c.wrapper), page) << c.coding;
      EXPECT_FALSE(Inflate(read.body, c.other_wrapper)) << c.coding;
    }
  }
  EXPECT_FALSE(Header(ReplyTo(Options(), kGet, page, kPort).head, "Content-Encoding"));
}

TEST(SimReply, TruncatePromisesMoreThanItSendsWhereALengthShowsIt) {
  const std::string page = Page(700);
  for (const Framing framing : {Framing::kLength, Framing::kChunked, Framing::kCloseDelimited}) {
    for (const std::string coding : {"", "gzip"}) {
      // The good reply differs from the cut one in the fault alone, so its body is the measure for
      // what the cut one may contain.
      const Reply good = ReplyTo(With(framing, Fault::kNone, coding), kGet, page, kPort);
      const Reply cut = ReplyTo(With(framing, Fault::kTruncate, coding), kGet, page, kPort);
      const ReadBody read = Read(cut);
      const ReadBody whole = Read(good);
      // Without a length the close ends the body, so it is whole there.
      EXPECT_EQ(read.whole, framing == Framing::kCloseDelimited) << coding;
      // The bodies are compared as sent, still coded under gzip. Equal bodies pass as well, which
      // the length framing needs: there the whole body goes out and only the promise is too large.
      EXPECT_TRUE(whole.body.starts_with(read.body)) << coding;
      EXPECT_EQ(cut.ending, Ending::kClose);
    }
  }
  const Reply cut = ReplyTo(With(Framing::kLength, Fault::kTruncate), kGet, page, kPort);
  EXPECT_EQ(cut.body, page);
  // The 700 bytes of the page plus 1000 that never come, so a client that goes by the length keeps
  // waiting until the close.
  EXPECT_EQ(Header(cut.head, "Content-Length"), "1700");
  // Chunks end inside the last one, before its CR LF and the last chunk.
  const Reply good = ReplyTo(With(Framing::kChunked), kGet, page, kPort);
  const Reply chunks = ReplyTo(With(Framing::kChunked, Fault::kTruncate), kGet, page, kPort);
  EXPECT_TRUE(good.body.starts_with(chunks.body));
  EXPECT_FALSE(chunks.body.ends_with("\r\n"));
  // The page makes chunks of 256, 256 and 188 bytes. More than 512 bytes read means that both full
  // chunks arrived and the cut fell in the data of the third.
  EXPECT_GT(Unchunk(chunks.body).body.size(), 512u);
}

TEST(SimReply, FaultsBendTheGoodReplyAsData) {
  const std::string page = Page(700);
  for (const Framing framing : {Framing::kLength, Framing::kChunked}) {
    Options options = With(framing);
    // Any value but zero would do: it tells the faults that keep the trickle from those that drop
    // it.
    options.trickle = 7ms;
    const Reply good = ReplyTo(options, kGet, page, kPort);
    EXPECT_EQ(good.trickle, 7ms);
    // Works on a copy of the options, so that no fault carries over into the next case.
    const auto with = [&](Fault fault) {
      Options faulty = options;
      faulty.fault = fault;
      return ReplyTo(faulty, kGet, page, kPort);
    };
    const struct Case {
      Fault fault;
      std::string head;
      // The body as it goes on the wire, framing included. A reset sends half of it, rounded down:
      // 350 of 700 bytes by length, 362 of 725 in chunks.
      std::string body;
      Ending ending;
      std::chrono::milliseconds trickle;
    } cases[] = {
        {Fault::kStall, "", "", Ending::kHold, 0ms},
        {Fault::kStallAfterHeaders, good.head, "", Ending::kHold, 7ms},
        {Fault::kReset, good.head, good.body.substr(0, good.body.size() / 2), Ending::kReset, 7ms},
    };
    for (const Case& c : cases) {
      const Reply reply = with(c.fault);
      EXPECT_EQ(reply.head, c.head);
      EXPECT_EQ(reply.body, c.body);
      EXPECT_EQ(reply.ending, c.ending);
      EXPECT_EQ(reply.trickle, c.trickle);
      EXPECT_EQ(reply.failure, "");
    }
    // Garbage is no HTTP at all, and goes at once whatever the trickle.
    const Reply garbage = with(Fault::kGarbage);
    EXPECT_FALSE(garbage.head.starts_with("HTTP/"));
    // The byte 0xFF is neither ASCII nor part of valid UTF-8, so the garbage cannot pass for a
    // text line.
    EXPECT_NE(garbage.head.find('\xFF'), std::string::npos);
    EXPECT_EQ(garbage.body, "");
    EXPECT_EQ(garbage.trickle, 0ms);
    EXPECT_EQ(garbage.ending, Ending::kClose);
  }
}

TEST(SimReply, OnlyGetOfTheStatusPathGetsThePageOrTheStatusGiven) {
  const std::string page = "{\"devstatus\":{}}";
  const struct Case {
    std::string request_line;
    // Takes effect only for a GET of the status path. The cases 301, 399 and 400 mark out where a
    // redirect's Location is sent and where it stops.
    int status;  // --status
    std::string status_line;
    std::string body;
    std::string extra_header;  // "Name: value", or empty
  } cases[] = {
      {"GET /Dev_status.cgi?Port=0 HTTP/1.1", 200, "HTTP/1.1 200 OK", page, ""},
      {"GET /Dev_status.cgi HTTP/1.1", 200, "HTTP/1.1 200 OK", page, ""},
      {"GET /Dev_status.cgi?Port=3&x=y HTTP/1.0", 200, "HTTP/1.1 200 OK", page, ""},
      {"GET / HTTP/1.1", 200, "HTTP/1.1 404 Not Found", "not found\n", ""},
      {"GET /dev_status.cgi?Port=0 HTTP/1.1", 200, "HTTP/1.1 404 Not Found", "not found\n", ""},
      {"GET /Dev_status.cgix HTTP/1.1", 200, "HTTP/1.1 404 Not Found", "not found\n", ""},
      {"GET /Dev_status.cgi/ HTTP/1.1", 200, "HTTP/1.1 404 Not Found", "not found\n", ""},
      {"GET http://sim/Dev_status.cgi HTTP/1.1", 200, "HTTP/1.1 404 Not Found", "not found\n", ""},
      {"POST /Dev_status.cgi?Port=0 HTTP/1.1", 200, "HTTP/1.1 405 Method Not Allowed", "GET only\n",
       "Allow: GET"},
      {"get /Dev_status.cgi HTTP/1.1", 200, "HTTP/1.1 405 Method Not Allowed", "GET only\n",
       "Allow: GET"},
      // The path is judged before the method, the request line before both.
      {"POST / HTTP/1.1", 200, "HTTP/1.1 404 Not Found", "not found\n", ""},
      {"GET /Dev_status.cgi", 200, "HTTP/1.1 400 Bad Request", "bad request\n", ""},
      {"nonsense", 200, "HTTP/1.1 400 Bad Request", "bad request\n", ""},
      // --status answers the status page only, with a short text.
      {"GET / HTTP/1.1", 503, "HTTP/1.1 404 Not Found", "not found\n", ""},
      {"GET /Dev_status.cgi HTTP/1.1", 503, "HTTP/1.1 503 Service Unavailable", "status 503\n", ""},
      {"GET /Dev_status.cgi HTTP/1.1", 100, "HTTP/1.1 100 Continue", "status 100\n", ""},
      {"GET /Dev_status.cgi HTTP/1.1", 301, "HTTP/1.1 301 Moved Permanently", "status 301\n",
       "Location: http://127.0.0.1:4321/Dev_status.cgi?Port=0&moved=1"},
      {"GET /Dev_status.cgi HTTP/1.1", 399, "HTTP/1.1 399 Unknown", "status 399\n",
       "Location: http://127.0.0.1:4321/Dev_status.cgi?Port=0&moved=1"},
      {"GET /Dev_status.cgi HTTP/1.1", 400, "HTTP/1.1 400 Bad Request", "status 400\n", ""},
      {"GET /Dev_status.cgi HTTP/1.1", 418, "HTTP/1.1 418 Unknown", "status 418\n", ""},
      {"GET /Dev_status.cgi HTTP/1.1", 599, "HTTP/1.1 599 Network Connect Timeout Error",
       "status 599\n", ""},
      {"GET /Dev_status.cgi HTTP/1.1", 999, "HTTP/1.1 999 Unknown", "status 999\n", ""},
  };
  for (const Case& c : cases) {
    Options options;
    options.status = c.status;
    // Differs from the text/plain of the short answers, so the header shows whether the page or a
    // message was sent.
    options.content_type = "application/x-page";
    const std::string head = c.request_line + "\r\nHost: sim\r\n\r\n";
    const Reply reply = ReplyTo(options, head, page, kPort);
    const std::string what = c.request_line + " under " + std::to_string(c.status);
    EXPECT_EQ(StatusLine(reply.head), c.status_line) << what;
    EXPECT_EQ(Read(reply).body, c.body) << what;
    EXPECT_EQ(Header(reply.head, "Content-Type"),
              c.body == page ? "application/x-page" : "text/plain")
        << what;
    // This is npos when no extra header is expected, but it is used only after starts_with has
    // matched a name. For "Allow: GET" the colon is at 5 and the value starts at 7.
    const std::size_t colon = c.extra_header.find(':');
    // Both headers are checked in every case, so one that turns up where it should not fails as
    // well.
    for (const char* name : {"Allow", "Location"}) {
      EXPECT_EQ(Header(reply.head, name), c.extra_header.starts_with(name)
                                              ? std::optional(c.extra_header.substr(colon + 2))
                                              : std::nullopt)
          << what << ": " << name;
    }
  }
}

}  // namespace
}  // namespace ohmlet::sim
