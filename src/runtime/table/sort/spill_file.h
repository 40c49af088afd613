#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrix::table {

// The temporary file an external sort puts its sorted runs in, one a sort.
// It is made on the first write; once a write fails (no room, no file) it
// takes nothing more, and the sort keeps its runs in memory instead. Writes
// and reads go at fixed offsets straight to the descriptor: a write that
// fails part way leaves nothing pending that a later read could stumble on.
class SpillFile {
 public:
  SpillFile() = default;
  ~SpillFile();
  SpillFile(SpillFile&& other) noexcept;
  SpillFile& operator=(SpillFile&&) = delete;
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Appends `size` bytes; returns their offset, or false (nothing counts)
  // when the file cannot take them.
  bool append(const char* data, std::size_t size, std::uint64_t& offset);
  // Reads bytes written before; a failing read raises "disk full".
  void read(char* data, std::size_t size, std::uint64_t offset) const;
  // Gives back the room of the whole pages between `from` and `to`, bytes
  // no reader will read again; where the file system cannot, they stay
  // until the file goes.
  void letGo(std::uint64_t from, std::uint64_t to) const;
  static constexpr std::uint64_t kPage = 4096;

 private:
  int fd_ = -1;  // made on the first write
  bool failed_ = false;
  std::uint64_t size_ = 0;
};

}  // namespace tobrix::table
