// Reads arbitrary bytes as a member's compressed data under each method:
// byte 0 picks the method (and implode's window and trees), bytes 1 to 3 the
// size the member declares, the rest is the data. Every decoder must stop
// at the declared size or the end of the data, without reading or writing
// out of bounds, and give Damaged, CutShort or WrongSize for what it cannot
// read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "unzip/zip_archive.h"

using namespace tobrix::unzip;

namespace {
class CountingSink : public Sink {
 public:
  bool write(const std::uint8_t*, std::size_t size) override {
    bytes += size;
    return true;
  }
  std::uint64_t bytes = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static constexpr std::uint16_t kMethods[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 12};
  const std::uint16_t method = kMethods[data[0] % std::size(kMethods)];
  const std::uint16_t flags = static_cast<std::uint16_t>((data[0] >> 4) & 6);
  const std::uint64_t declared = data[1] | data[2] << 8 | (data[3] & 0x0f) << 16;
  CountingSink sink;
  const MemberOutcome outcome =
      decodeBytes(std::span(data + 4, size - 4), method, flags, declared, 0, sink);
  if (sink.bytes > declared) __builtin_trap();
  (void)outcome;
  return 0;
}
