// The methods read through the system's libraries: deflate through zlib,
// bzip2 through libbz2. Each stream must end where the library says it
// ends; bytes of the member after that do not matter.
#include <bzlib.h>
#include <zlib.h>

#include <array>
#include <climits>

#include "unzip/decoders.h"

namespace tobrix::unzip {

namespace {
constexpr std::size_t kOutBlock = 1 << 16;
}

bool inflateWithZlib(ByteReader& in, OutWindow& out) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  std::array<std::uint8_t, kOutBlock> block;
  for (;;) {
    if (z.avail_in == 0) {
      std::span<const std::uint8_t> piece = in.take(UINT_MAX);
      z.next_in = const_cast<Bytef*>(piece.data());
      z.avail_in = static_cast<uInt>(piece.size());
    }
    const bool noInput = z.avail_in == 0;
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    const int status = ::inflate(&z, Z_NO_FLUSH);
    const std::size_t made = block.size() - z.avail_out;
    if (made > 0 && !out.write(block.data(), made)) return false;
    if (status == Z_STREAM_END) return true;
    if (status != Z_OK && status != Z_BUF_ERROR) return false;
    // Nothing more to give and nothing came out: the stream is cut short.
    if (noInput && made == 0) return false;
  }
}

bool bunzip2(ByteReader& in, OutWindow& out) {
  bz_stream z{};
  if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return false;
  struct End {
    bz_stream& z;
    ~End() { BZ2_bzDecompressEnd(&z); }
  } end{z};
  std::array<std::uint8_t, kOutBlock> block;
  for (;;) {
    if (z.avail_in == 0) {
      std::span<const std::uint8_t> piece = in.take(UINT_MAX);
      z.next_in = const_cast<char*>(reinterpret_cast<const char*>(piece.data()));
      z.avail_in = static_cast<unsigned>(piece.size());
    }
    const bool noInput = z.avail_in == 0;
    z.next_out = reinterpret_cast<char*>(block.data());
    z.avail_out = static_cast<unsigned>(block.size());
    const int status = BZ2_bzDecompress(&z);
    const std::size_t made = block.size() - z.avail_out;
    if (made > 0 && !out.write(block.data(), made)) return false;
    if (status == BZ_STREAM_END) return true;
    if (status != BZ_OK) return false;
    if (noInput && made == 0) return false;
  }
}

}  // namespace tobrix::unzip
