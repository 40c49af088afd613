#pragma once

// A ZIP archive's central directory and the members it lists, read from a
// byte source; the layout follows PKWARE's description of the format.
//
// The directory is found from the end of the archive, so data in front of
// the first header (a self-extracting program) and a comment after the
// directory do not matter; offsets that were written for the archive alone
// are moved by what stands in front. Sizes and CRCs come from the central
// directory, so members written with a data descriptor after their data
// read like any other. ZIP64 sizes and offsets are read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "unzip/byte_source.h"
#include "unzip/decode_io.h"

namespace tobrix::unzip {

struct ZipMember {
  std::string name;  // as stored
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t madeBy = 0;  // "version made by": the system in the high byte
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localHeader = 0;  // in the source, moved by what stands in front
  std::uint32_t externalAttributes = 0;
  std::uint16_t dosDate = 0, dosTime = 0;

  bool encrypted() const { return (flags & 1) != 0 || method == 99; }
  bool folder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
  // A member made on a Unix system that is no regular file: a link, a
  // device, a pipe.
  bool special() const;
};

struct ZipDirectory {
  std::vector<ZipMember> members;
  std::string comment;
};

// The archive's directory; empty with `problem` set when it has none that
// can be read.
std::optional<ZipDirectory> readZipDirectory(const ByteSource& source, std::string& problem);

// How reading a member came out.
enum class MemberOutcome {
  Read,           // whole, its size and CRC as declared
  Encrypted,      // not read
  MethodNotRead,  // a method this reader has no decoder for
  Damaged,        // the compressed data cannot be decoded
  CutShort,       // fewer bytes than declared
  WrongSize,      // more bytes than declared
  CrcFails,       // the bytes are not the ones the CRC stands for
  WriteFailed,    // the sink refused the bytes
};

// The reason as it is named beside a member ("fails its CRC check").
std::string reasonText(MemberOutcome outcome, const ZipMember& member);
// Whether a method has a decoder here.
bool methodRead(std::uint16_t method);
// The method's name, for reports ("shrink", "LZMA"); empty when unknown.
std::string_view methodName(std::uint16_t method);

// Decodes a member into the sink, no more than its declared size. The sink
// may have been given bytes when the outcome is not Read.
MemberOutcome readMember(const ByteSource& source, const ZipMember& member, Sink& sink);

// Decodes a member's compressed bytes given in memory (for the fuzz targets
// and tests): `flags` as in the member's header.
MemberOutcome decodeBytes(std::span<const std::uint8_t> data, std::uint16_t method,
                          std::uint16_t flags, std::uint64_t size, std::uint32_t crc, Sink& sink);

}  // namespace tobrix::unzip
