#pragma once

#include <cstdio>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "runtime/lang/value.h"

namespace tobrix {

// The line output of `?` and `??`: to the screen as a teletype from the
// cursor while CONSOLE is on, and to the alternate file while ALTERNATE is
// on (and a file is set). Character 7 rings the bell on the screen side.
class LineOutput {
 public:
  LineOutput() = default;
  ~LineOutput();
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // `?`: CR LF, then the values separated by one blank.
  void print(std::span<const Value> values,
             std::source_location where = std::source_location::current());
  // `??`: the values only.
  void printMore(std::span<const Value> values,
                 std::source_location where = std::source_location::current());
  // Raw bytes, as the two above write them.
  void write(std::string_view bytes, std::source_location where = std::source_location::current());

  void setConsole(bool on) { console_ = on; }
  bool console() const { return console_; }
  void setAlternate(bool on) { alternate_ = on; }
  bool alternate() const { return alternate_; }

  // SET ALTERNATE TO name: closes the file before (ending it with one 1Ah
  // byte) and creates the new one; ".TXT" is added to a name without an
  // extension. An empty name only closes. A file that cannot be created is
  // an open error, offered for retry; a full disk asks whether to go on.
  void setAlternateFile(std::string_view name,
                        std::source_location where = std::source_location::current());
  void closeAlternateFile(std::source_location where = std::source_location::current());
  bool hasAlternateFile() const { return file_ != nullptr; }

 private:
  void toScreen(std::string_view bytes);
  void toFile(std::string_view bytes, std::source_location where);
  void reportDiskFull(std::source_location where);

  bool console_ = true;
  bool alternate_ = false;
  std::FILE* file_ = nullptr;  // the alternate file, when one is set
  std::string fileName_;       // its DOS name, for error messages
};

LineOutput& lineOutput();

}  // namespace tobrix
