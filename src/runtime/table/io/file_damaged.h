#pragma once

#include <source_location>
#include <string>
#include <utility>

#include "runtime/lang/error.h"

namespace tobrix::table {

// Raised for a table, memo or index file whose contents do not hold
// together. It is an open error naming the file (so the user sees which one),
// and `detail()` says what is wrong for tools that print more.
class FileDamaged : public RuntimeError {
 public:
  FileDamaged(ErrorKind kind, std::string fileName, std::string detail,
              std::source_location where = std::source_location::current())
      : RuntimeError(kind, fileName, 0, where), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

}  // namespace tobrix::table
