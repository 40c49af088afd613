#pragma once

#include <cstdint>

namespace tobrix::table {

// Which work area is current, SET SOFTSEEK, and the count of changes that
// tells expressions their fields must be looked up again: the part of the
// workspace that its work areas see (Workspace holds them all).
class AreaSelection {
 public:
  int currentNumber() const { return current_; }

  // SET SOFTSEEK, off at start.
  void setSoftSeek(bool on) { softSeek_ = on; }
  bool softSeek() const { return softSeek_; }

  // Makes `number` current for the life of the guard (an area's filter and
  // key are evaluated with their own area current).
  class Focus {
   public:
    Focus(AreaSelection& selection, int number);
    ~Focus();
    Focus(const Focus&) = delete;
    Focus& operator=(const Focus&) = delete;

   private:
    AreaSelection& selection_;
    int previous_;
  };

  void changed() { ++generation_; }

 protected:
  AreaSelection() = default;
  ~AreaSelection() = default;

  int current_ = 1;
  bool softSeek_ = false;
  std::uint64_t generation_ = 1;
};

}  // namespace tobrix::table
