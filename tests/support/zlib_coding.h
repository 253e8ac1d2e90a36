// Compressed bodies for tests, made with zlib itself: the plain model that
// the client's decoding is checked against.
#ifndef OHMLET_TESTS_SUPPORT_ZLIB_CODING_H_
#define OHMLET_TESTS_SUPPORT_ZLIB_CODING_H_

#include <zlib.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ohmlet::testing {

// zlib's window bits for each wrapper.
constexpr int kGzipWrapper = 15 + 16;
constexpr int kZlibWrapper = 15;
constexpr int kNoWrapper = -15;  // raw deflate

// `count` copies of `bytes`, compressed with the given wrapper, without ever
// holding the plain text: a body that inflates to `count * bytes.size()`.
inline std::string Compress(std::string_view bytes, int wrapper, std::size_t count = 1) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, wrapper, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out;
  unsigned char piece[64 * 1024];
  for (std::size_t i = 0; i <= count; ++i) {
    const bool last = i == count;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = last ? 0 : static_cast<uInt>(bytes.size());
    do {
      stream.next_out = piece;
      stream.avail_out = sizeof piece;
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<const char*>(piece), sizeof piece - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_SUPPORT_ZLIB_CODING_H_
