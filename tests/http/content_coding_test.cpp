// Content decoding against zlib's own compression as the model: whatever
// zlib compresses, fed in pieces of any size, decodes to the same bytes, and
// the limit holds however small the coded body is.
#include "http/content_coding.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/zlib_coding.h"

namespace ohmlet::http {
namespace {

using Status = ContentDecoder::Status;
using testing::Compress;
using testing::kGzipWrapper;
using testing::kNoWrapper;
using testing::kZlibWrapper;

TEST(ParseContentEncoding, NamesOneCodingOrNone) {
  struct Case {
    const char* list;
    // An empty optional means that the list can't be decoded, which is different from kIdentity,
    // where the body is taken as it is.
    std::optional<ContentCoding> coding;
  } cases[] = {
      {"", ContentCoding::kIdentity},
      {"identity", ContentCoding::kIdentity},
      {" , Identity ,", ContentCoding::kIdentity},
      {"gzip", ContentCoding::kGzip},
      {"GZip", ContentCoding::kGzip},
      {"x-gzip", ContentCoding::kGzip},
      {"identity, gzip", ContentCoding::kGzip},
      {"\tdeflate ", ContentCoding::kDeflate},
      {"br", std::nullopt},
      {"compress", std::nullopt},
      {"gzip, deflate", std::nullopt},
      {"gzip,gzip", std::nullopt},
      {"gzip;q=1", std::nullopt},
  };
  // Empty elements and identity drop out of the list, spaces and tabs around a name are ignored,
  // and so is case. What remains may be one known coding at most: "identity, gzip" gives kGzip,
  // while "gzip,gzip" is refused although both names are known. A parameter such as ;q=1 is not
  // split off, so it makes the name unknown.
  for (const Case& c : cases) EXPECT_EQ(ParseContentEncoding(c.list), c.coding) << c.list;
}

// Text that compresses well in places and not at all in others.
std::string MixedText(std::size_t size, std::mt19937& random) {
  std::string text;
  while (text.size() < size) {
    if (random() % 2 == 0) {
      // A run of up to 2999 equal letters, which compresses to almost nothing; the other branch
      // adds as many random bytes, which hardly compress at all.
      text.append(random() % 3000, static_cast<char>('a' + random() % 26));
    } else {
      for (std::size_t n = random() % 3000; n > 0; --n) text += static_cast<char>(random());
    }
  }
  // The last piece usually overshoots, so the text is cut to the exact size that the limit checks
  // count on.
  text.resize(size);
  return text;
}

struct Decoded {
  // The first status other than kOk from Put, or else the result of Finish.
  Status status;
  // On a failure, this keeps what was decoded before it.
  std::string out;
};

// Feeds `coded` in pieces of random sizes up to `largest`, then finishes.
Decoded Decode(ContentCoding coding, std::string_view coded, std::size_t limit, std::size_t largest,
               std::mt19937& random) {
  ContentDecoder decoder(coding, limit);
  Decoded result{Status::kOk, {}};
  while (!coded.empty() && result.status == Status::kOk) {
    // Gives 1 to `largest` bytes, capped by what is left. It is never 0, so the loop always
    // advances; with `largest` at 1, each byte is fed alone.
    const std::size_t size = std::min<std::size_t>(coded.size(), 1 + random() % largest);
    result.status = decoder.Put(coded.substr(0, size), result.out);
    coded.remove_prefix(size);
  }
  // Finish is what notices a body that was cut short, since each piece of it may have been fine.
  // After a failed Put it is skipped, so that the first failure is the one returned.
  if (result.status == Status::kOk) result.status = decoder.Finish();
  return result;
}

TEST(ContentDecoder, DecodesWhatZlibCompressesInPiecesOfAnySize) {
  // The seed is fixed, so a failure can be repeated.
  std::mt19937 random(13);
  struct Wrapper {
    ContentCoding coding;
    // Passed to Compress to choose the wrapper. Two entries share kDeflate, because the decoder is
    // not told whether a zlib wrapper is there and has to find out from the bytes, even when they
    // come one at a time.
    int bits;
  } wrappers[] = {{ContentCoding::kGzip, kGzipWrapper},
                  {ContentCoding::kDeflate, kZlibWrapper},
                  {ContentCoding::kDeflate, kNoWrapper}};
  for (const Wrapper& wrapper : wrappers) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{300'000}}) {
      for (const std::size_t largest : {std::size_t{1}, std::size_t{7}, std::size_t{70'000}}) {
        if (size > 1000 && largest == 1) continue;  // slow and no different from 7
        const std::string plain = MixedText(size, random);
        // The limit is the exact size of the plain text, so every round also checks that reaching
        // the limit is allowed.
        const Decoded decoded =
            Decode(wrapper.coding, Compress(plain, wrapper.bits), size, largest, random);
        EXPECT_EQ(decoded.status, Status::kOk) << wrapper.bits << " " << size << " " << largest;
        // EXPECT_TRUE keeps a failure from printing up to 300,000 random bytes, as EXPECT_EQ
        // would.
        EXPECT_TRUE(decoded.out == plain) << wrapper.bits << " " << size << " " << largest;
      }
    }
  }
}

TEST(ContentDecoder, TakesGzipMembersOneAfterTheOther) {
  std::mt19937 random(1);
  const std::string coded = Compress("first, ", kGzipWrapper) + Compress("second", kGzipWrapper);
  // Pieces of at most 5 bytes split headers and trailers, and one piece may hold the end of the
  // first member and the start of the second. The 13 decoded bytes stay well under the limit of
  // 100.
  const Decoded decoded = Decode(ContentCoding::kGzip, coded, 100, 5, random);
  EXPECT_EQ(decoded.status, Status::kOk);
  EXPECT_EQ(decoded.out, "first, second");
}

TEST(ContentDecoder, StopsAtTheLimitWithoutHoldingMore) {
  std::mt19937 random(2);
  const std::string mebibyte(1 << 20, '\0');
  // 32 MiB of zeros in about 32 KB: refused once the first MiB is out.
  struct Bomb {
    ContentCoding coding;
    std::string coded;
  } bombs[] = {{ContentCoding::kGzip, Compress(mebibyte, kGzipWrapper, 32)},
               {ContentCoding::kDeflate, Compress(mebibyte, kZlibWrapper, 32)}};
  for (const Bomb& bomb : bombs) {
    // Makes sure that the coded body is small, so that the refusal below must come from the size
    // of the output.
    ASSERT_LT(bomb.coded.size(), 50'000u);
    ContentDecoder decoder(bomb.coding, mebibyte.size());
    std::string out;
    // The whole body goes in with one call, so the decoder has to stop in the middle of its input
    // and not just between calls.
    EXPECT_EQ(decoder.Put(bomb.coded, out), Status::kTooLarge);
    EXPECT_LE(out.size(), mebibyte.size());
    EXPECT_EQ(decoder.Put("more", out), Status::kTooLarge) << "stays stopped";
  }
  // Exactly at the limit is fine, one byte over is not, in every coding.
  const std::string plain = MixedText(5000, random);
  struct Case {
    ContentCoding coding;
    std::string coded;
  } cases[] = {{ContentCoding::kIdentity, plain},
               {ContentCoding::kGzip, Compress(plain, kGzipWrapper)},
               {ContentCoding::kDeflate, Compress(plain, kZlibWrapper)},
               {ContentCoding::kDeflate, Compress(plain, kNoWrapper)}};
  for (const Case& c : cases) {
    // With 5000 bytes of text, a limit of 5000 succeeds and one of 4999 fails, having handed out
    // at most 4999 bytes.
    EXPECT_EQ(Decode(c.coding, c.coded, plain.size(), 999, random).status, Status::kOk);
    const Decoded over = Decode(c.coding, c.coded, plain.size() - 1, 999, random);
    EXPECT_EQ(over.status, Status::kTooLarge);
    EXPECT_LT(over.out.size(), plain.size());
  }
}

TEST(ContentDecoder, RefusesBytesThatAreNotTheCoding) {
  std::mt19937 random(3);
  // Cutting 4 bytes off this leaves the gzip trailer half there; cutting 1 byte off the zlib form
  // below leaves its checksum incomplete. In both, the compressed data itself is whole.
  const std::string gzip = Compress("{\"devstatus\":{}}", kGzipWrapper);
  const std::string zlib = Compress("{\"devstatus\":{}}", kZlibWrapper);
  struct Case {
    const char* what;
    ContentCoding coding;
    // The single "x" is 0x78, the usual first byte of a zlib header, so it can't be refused on
    // sight and only Finish can tell that nothing follows. Bytes after a gzip body are refused
    // unless they form another member.
    std::string coded;
  } cases[] = {
      {"plain text as gzip", ContentCoding::kGzip, "{\"devstatus\":{}}"},
      {"gzip cut short", ContentCoding::kGzip, gzip.substr(0, gzip.size() - 4)},
      {"gzip followed by other bytes", ContentCoding::kGzip, gzip + "trailing"},
      {"deflate cut short", ContentCoding::kDeflate, zlib.substr(0, zlib.size() - 1)},
      {"deflate followed by other bytes", ContentCoding::kDeflate, zlib + "x"},
      {"one byte of deflate", ContentCoding::kDeflate, "x"},
      {"gzip as deflate", ContentCoding::kDeflate, gzip},
  };
  for (const Case& c : cases) {
    // Decode merges the results of Put and Finish, so a case passes whichever of the two finds the
    // damage.
    EXPECT_EQ(Decode(c.coding, c.coded, 1000, 3, random).status, Status::kBadData) << c.what;
  }
}

TEST(ContentDecoder, AnEmptyBodyDecodesToNothing) {
  for (const ContentCoding coding :
       {ContentCoding::kIdentity, ContentCoding::kGzip, ContentCoding::kDeflate}) {
    ContentDecoder decoder(coding, 10);
    std::string out;
    EXPECT_EQ(decoder.Put("", out), Status::kOk);
    // No bytes at all count as an empty body and not as one cut short, even for gzip, whose
    // shortest valid form has a header and a trailer.
    EXPECT_EQ(decoder.Finish(), Status::kOk);
    EXPECT_EQ(out, "");
  }
}

}  // namespace
}  // namespace ohmlet::http
