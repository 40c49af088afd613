/*
 * Turns variables into a byte image of back-to-back records, each a 32-byte header followed by its
 * value, and turns such an image back into variables. Saving picks the visible variables by a name
 * mask, encodes them in memory and then replaces the target file in one go. Restoring runs the
 * other way: the file is read into memory, decoded into a list, and the list is then assigned to
 * the variables. The encoder and the decoder share the header offsets and type bytes, so a change
 * to the layout must be made in both.
 */
#include "runtime/lang/mem_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/data_file.h"
#include "host/dos_file_system.h"
#include "host/replacing_file.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/memvars.h"
#include "text/ascii.h"

namespace tobrix {

namespace {

// The record header; every other byte of it is reserved and written as 0.
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kNameSize = 11;  // 10 characters and a zero byte
constexpr std::size_t kTypeOffset = 11;
constexpr std::size_t kLengthLow = 16;   // character: length; numeric: width
constexpr std::size_t kLengthHigh = 17;  // character: length; numeric: decimals
constexpr unsigned char kCharacter = 0xC3;
constexpr unsigned char kNumeric = 0xCE;
constexpr unsigned char kDate = 0xC4;
constexpr unsigned char kLogical = 0xCC;
constexpr char kEndMark = 0x1A;
// One less than 65535, because the stored length also counts the closing zero byte and has to fit
// in two header bytes.
constexpr std::size_t kMaxText = 65534;
// Larger files than this cannot have come from SAVE; the rest is not read.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

// Shifting the bits out, lowest byte first, makes the layout independent of the host's byte order:
// 1.0 becomes six zero bytes, then F0 3F.
void putDouble(std::string& out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Reverses putDouble by starting from the highest byte. The caller must have checked that eight
// bytes are there.
double getDouble(const unsigned char* p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool isNameChar(unsigned char c) { return isNameCharacter(static_cast<char>(c)); }

// Looks for a dot only after the last separator, so a dot in a folder name does not count:
// `A.B\VARS` becomes `A.B\VARS.MEM`, while `VARS.` already has its dot and stays as it is.
std::string withExtension(std::string_view fileName) {
  std::size_t base = fileName.find_last_of("/\\:");
  base = base == std::string_view::npos ? 0 : base + 1;
  std::string name(fileName);
  if (fileName.find('.', base) == std::string_view::npos) name += ".MEM";
  return name;
}

[[noreturn]] void openError(const std::string& name, int error) {
  throw RuntimeError(ErrorKind::OpenError, name, error);
}

// Writes `bytes` whole: to a new file beside `path`, renamed over it.
void replaceFile(const std::string& name, const std::string& path, const std::string& bytes) {
  // Each step runs only while `error` is 0, so the first failure is the one reported. The new file
  // is abandoned before either throw.
  host::ReplacingFile file;
  int error = file.open(path, false);
  if (error == 0) error = file.write(bytes);
  if (error == 0) error = file.commit();
  if (error == 0) return;
  file.abandon();
  if (host::isNoRoom(error)) throw RuntimeError(ErrorKind::DiskFull, name);
  openError(name, error);
}

std::string readFile(const std::string& name) {
  auto path = host::DosFileSystem::instance().findExisting(name);
  if (!path) openError(name, ENOENT);
  int error = 0;
  host::FileLayout layout;
  int fd = host::openDataFile(*path, O_RDONLY, error, layout);
  if (fd < 0) openError(name, error);
  std::string bytes;
  char buf[8192];
  // Taken before the loop so that the total read can be checked against it afterwards.
  const std::uint64_t size = host::sizeLaidOut(fd, layout);
  while (bytes.size() < kMaxFileSize) {
    std::size_t n = host::readLaidOut(fd, layout, bytes.size(), buf, sizeof buf);
    if (n == 0) break;
    bytes.append(buf, n);
  }
  ::close(fd);
  // A read that failed before the end is an error, not a shorter file.
  if (bytes.size() < std::min<std::uint64_t>(size, kMaxFileSize)) openError(name, EIO);
  return bytes;
}

}  // namespace

std::string encodeMemoryFile(const std::vector<SavedVariable>& variables) {
  std::string out;
  for (const SavedVariable& var : variables) {
    const Value& v = var.value;
    unsigned char type;
    switch (v.type()) {
      case ValueType::Character: type = kCharacter; break;
      case ValueType::Numeric: type = kNumeric; break;
      case ValueType::Date: type = kDate; break;
      case ValueType::Logical: type = kLogical; break;
      // Values of other types get no record at all, so they are absent after a restore.
      default: continue;
    }
    std::string header(kHeaderSize, '\0');
    std::string name = Memvars::normalize(var.name);
    std::memcpy(header.data(), name.data(), name.size());
    header[kTypeOffset] = static_cast<char>(type);
    std::size_t textLength = 0;
    switch (v.type()) {
      case ValueType::Character:
        textLength = std::min(v.text().size(), kMaxText);
        // The length includes the zero byte: 300 characters are stored as 301, low byte 0x2D and
        // high byte 0x01. Empty text is therefore stored as 1, which leaves 0 free to mean a bad
        // record when decoding.
        header[kLengthLow] = static_cast<char>((textLength + 1) & 0xFF);
        header[kLengthHigh] = static_cast<char>((textLength + 1) >> 8);
        break;
      case ValueType::Numeric:
        // Width and decimals get one byte each, hence the clamping to 255.
        header[kLengthLow] = static_cast<char>(std::clamp(defaultWidth(v), 1, 255));
        header[kLengthHigh] = static_cast<char>(std::clamp(v.decimals(), 0, 255));
        break;
      default: header[kLengthLow] = 1; break;
    }
    out += header;
    switch (v.type()) {
      case ValueType::Character:
        out.append(v.text(), 0, textLength);
        out += '\0';
        break;
      case ValueType::Numeric: putDouble(out, v.number()); break;
      case ValueType::Date: putDouble(out, static_cast<double>(v.julian())); break;
      default: out += static_cast<char>(v.flag() ? 1 : 0); break;
    }
  }
  out += kEndMark;
  return out;
}

// Stops at the first record that does not hold up and returns the ones before it, without
// reporting an error. Each `break` in the checks below, outside the `switch`, ends the whole loop.
std::vector<SavedVariable> decodeMemoryFile(std::string_view bytes) {
  std::vector<SavedVariable> variables;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  std::size_t pos = 0;
  while (pos < size && data[pos] != static_cast<unsigned char>(kEndMark) &&
         size - pos >= kHeaderSize) {
    const unsigned char* header = data + pos;
    std::size_t nameLength = 0;
    while (nameLength < kNameSize && header[nameLength] != 0) ++nameLength;
    // A name needs at least one character and a zero byte within its 11 bytes.
    if (nameLength == 0 || nameLength == kNameSize) break;
    bool goodName = !(header[0] >= '0' && header[0] <= '9');
    for (std::size_t i = 0; i < nameLength; ++i) goodName = goodName && isNameChar(header[i]);
    if (!goodName) break;

    std::size_t valueSize;
    unsigned char type = header[kTypeOffset];
    switch (type) {
      case kCharacter: valueSize = header[kLengthLow] | (header[kLengthHigh] << 8); break;
      case kNumeric:
      case kDate: valueSize = 8; break;
      case kLogical: valueSize = 1; break;
      default: valueSize = 0; break;
    }
    // The subtraction cannot wrap, since the loop condition guarantees a whole header. With 100
    // bytes in total and `pos` at 40, a value may take up to 28. An unknown type arrives here with
    // size 0 and also ends the decoding.
    if (valueSize == 0 || valueSize > size - pos - kHeaderSize) break;
    const unsigned char* value = header + kHeaderSize;

    SavedVariable var;
    var.name =
        Memvars::normalize(std::string_view(reinterpret_cast<const char*>(header), nameLength));
    if (type == kCharacter) {
      var.value =
          Value::character(std::string(reinterpret_cast<const char*>(value), valueSize - 1));
    } else if (type == kNumeric) {
      double number = getDouble(value);
      if (!std::isfinite(number)) break;
      var.value = Value::numeric(number, header[kLengthLow], header[kLengthHigh]);
    } else if (type == kDate) {
      double day = getDouble(value);
      if (!std::isfinite(day)) break;
      std::int32_t julian = 0;
      if (day != 0) {
        // Checking the range before the cast keeps the conversion within 32 bits. Day 0 bypasses
        // the check and is kept as 0.
        if (day < 1721426 || day > 5373484) break;
        julian = static_cast<std::int32_t>(day);
      }
      var.value = Value::date(julian);
    } else {
      var.value = Value::logical(value[0] != 0);
    }
    variables.push_back(std::move(var));
    pos += kHeaderSize + valueSize;
  }
  return variables;
}

// Case-blind match of the whole name, where `?` stands for one character and `*` for any run, even
// an empty one. An empty mask matches everything.
bool matchesMask(std::string_view name, std::string_view mask) {
  if (mask.empty()) return true;
  // Greedy match with one remembered star: linear enough for names.
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || upperAscii(mask[m]) == upperAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      // Lets the last star swallow one more character and tries again. For `ABCBD` against `A*BD`,
      // the star first takes nothing, fails at `C`, then grows to `BC`, after which `BD` matches.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

void saveMemory(std::string_view fileName, std::string_view mask, bool except,
                std::source_location where) {
  CallSite site(where);
  std::string name = withExtension(fileName);
  std::vector<SavedVariable> variables;
  memvars().forEachVisible([&](const std::string& varName, const Value& value) {
    // With `except` false this keeps the matching names, with true the others; an empty mask with
    // `except` saves no variables.
    if (matchesMask(varName, mask) != except) variables.push_back({varName, value});
  });
  // Encoded once, outside the retried part, so that a repeated attempt writes the same bytes and
  // only looks up the path again.
  std::string bytes = encodeMemoryFile(variables);
  withRetry([&] {
    auto path = host::DosFileSystem::instance().pathForCreate(name);
    if (!path) openError(name, ENOENT);
    replaceFile(name, *path, bytes);
  });
}

std::vector<SavedVariable> readMemory(std::string_view fileName, std::source_location where) {
  CallSite site(where);
  std::string name = withExtension(fileName);
  std::string bytes;
  withRetry([&] { bytes = readFile(name); });
  return decodeMemoryFile(bytes);
}

void restoreMemory(std::string_view fileName, std::source_location where) {
  CallSite site(where);
  // The file is read and decoded in full before the first assignment, so an open or read error
  // changes no variable. Variables that the file does not mention are not cleared here.
  for (SavedVariable& var : readMemory(fileName, where)) {
    memvars().assignOrCreateInMain(var.name, std::move(var.value));
  }
}

}  // namespace tobrix
