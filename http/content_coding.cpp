// Content codings over zlib. The decoded bytes come out in small pieces, and
// each piece is checked against the limit before it is kept, so the most a
// decompression bomb costs is the limit itself.
#include "http/content_coding.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "text/ascii.h"

namespace ohmlet::http {
namespace {

// zlib's window sizes: the largest window, with the wrapper the coding has.
constexpr int kGzipWindow = 15 + 16;
constexpr int kZlibWindow = 15;
constexpr int kRawDeflateWindow = -15;

// How much is decoded before the limit is checked again.
constexpr std::size_t kOutputPiece = 16 * 1024;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether two bytes begin a zlib stream: deflate with a window of at most
// 32 KiB, and a check value that makes the pair a multiple of 31. A raw
// deflate stream begins so only by chance, rarely.
bool StartsZlibStream(unsigned char first, unsigned char second) {
  return (first & 0x0F) == 8 && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

// Appends decoded bytes within the limit, asking `admit` first when the
// storage is to grow.
ContentDecoder::Status AppendDecoded(std::string_view bytes, std::string& out, std::size_t limit,
                                     const ContentDecoder::Admit* admit) {
  if (bytes.size() > limit - out.size()) return ContentDecoder::Status::kTooLarge;
  const std::size_t needed = out.size() + bytes.size();
  if (admit != nullptr && needed > out.capacity()) {
    // The string's own growth, made here so that it is asked for first.
    const std::size_t grown = std::min(limit, std::max(needed, 2 * out.capacity()));
    if (!(*admit)(grown)) return ContentDecoder::Status::kRefused;
    out.reserve(grown);
  }
  out.append(bytes);
  return ContentDecoder::Status::kOk;
}

}  // namespace

std::optional<ContentCoding> ParseContentEncoding(std::string_view list) {
  std::optional<ContentCoding> found;
  int codings = 0;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = Trimmed(list.substr(0, comma));
    if (!name.empty() && !text::EqualIgnoringAsciiCase(name, "identity")) {
      ++codings;
      if (text::EqualIgnoringAsciiCase(name, "gzip") ||
          text::EqualIgnoringAsciiCase(name, "x-gzip")) {
        found = ContentCoding::kGzip;
      } else if (text::EqualIgnoringAsciiCase(name, "deflate")) {
        found = ContentCoding::kDeflate;
      } else {
        return std::nullopt;
      }
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (codings > 1) return std::nullopt;
  return codings == 0 ? ContentCoding::kIdentity : *found;
}

class ContentDecoder::Inflater {
 public:
  explicit Inflater(int window) {
    const int result = inflateInit2(&stream_, window);
    if (result != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool ended() const { return ended_; }

  // Decodes all of `in` onto `out`, which may grow to `limit` bytes.
  // `members` lets one stream follow another, as gzip members do.
  Status Put(std::string_view in, std::string& out, std::size_t limit, const Admit* admit,
             bool members) {
    while (!in.empty()) {
      // zlib counts in unsigned int.
      const std::size_t slice = std::min<std::size_t>(in.size(), UINT_MAX);
      stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      stream_.avail_in = static_cast<uInt>(slice);
      const Status status = Drain(out, limit, admit, members);
      if (status != Status::kOk) return status;
      in.remove_prefix(slice);
    }
    return Status::kOk;
  }

 private:
  // Inflates the input zlib holds until it is used up and zlib has nothing
  // more to give.
  Status Drain(std::string& out, std::size_t limit, const Admit* admit, bool members) {
    for (;;) {
      if (ended_) {
        if (stream_.avail_in == 0) return Status::kOk;
        if (!members) return Status::kBadData;  // bytes after the end of the stream
        inflateReset(&stream_);
        ended_ = false;
      }
      unsigned char piece[kOutputPiece];
      stream_.next_out = piece;
      stream_.avail_out = sizeof piece;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        return Status::kBadData;
      }
      const std::size_t produced = sizeof piece - stream_.avail_out;
      const Status kept = AppendDecoded(
          std::string_view(reinterpret_cast<const char*>(piece), produced), out, limit, admit);
      if (kept != Status::kOk) return kept;
      if (result == Z_STREAM_END) {
        ended_ = true;
        continue;
      }
      // A piece that was not filled means zlib holds no more output.
      if (stream_.avail_out != 0 && stream_.avail_in == 0) return Status::kOk;
      if (result == Z_BUF_ERROR) return Status::kBadData;  // no progress with input left
    }
  }

  z_stream stream_{};
  bool ended_ = false;
};

ContentDecoder::ContentDecoder(ContentCoding coding, std::size_t limit, const Admit* admit)
    : coding_(coding), limit_(limit), admit_(admit) {}

ContentDecoder::~ContentDecoder() = default;

ContentDecoder::Status ContentDecoder::Put(std::string_view coded, std::string& out) {
  if (status_ != Status::kOk || coded.empty()) return status_;
  got_any_ = true;
  switch (coding_) {
    case ContentCoding::kIdentity:
      return status_ = AppendDecoded(coded, out, limit_, admit_);
    case ContentCoding::kGzip:
      if (!inflater_) inflater_ = std::make_unique<Inflater>(kGzipWindow);
      return status_ = inflater_->Put(coded, out, limit_, admit_, /*members=*/true);
    case ContentCoding::kDeflate:
      if (!inflater_) {
        // The first two bytes tell a zlib stream from raw deflate.
        const std::size_t take = std::min<std::size_t>(coded.size(), 2 - first_bytes_.size());
        first_bytes_.append(coded.substr(0, take));
        coded.remove_prefix(take);
        if (first_bytes_.size() < 2) return status_;
        const bool zlib = StartsZlibStream(static_cast<unsigned char>(first_bytes_[0]),
                                           static_cast<unsigned char>(first_bytes_[1]));
        inflater_ = std::make_unique<Inflater>(zlib ? kZlibWindow : kRawDeflateWindow);
        status_ = inflater_->Put(first_bytes_, out, limit_, admit_, /*members=*/false);
        if (status_ != Status::kOk) return status_;
      }
      return status_ = inflater_->Put(coded, out, limit_, admit_, /*members=*/false);
  }
  return status_;
}

ContentDecoder::Status ContentDecoder::Finish() {
  if (status_ != Status::kOk || coding_ == ContentCoding::kIdentity || !got_any_) return status_;
  if (!inflater_ || !inflater_->ended()) status_ = Status::kBadData;
  return status_;
}

}  // namespace ohmlet::http
