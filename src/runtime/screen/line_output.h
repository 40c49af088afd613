#pragma once

#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "runtime/lang/value.h"
#include "runtime/table/io/text_output.h"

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
  // an open error, offered for retry. The file is written whole and put in
  // place when it is closed: a full disk asks once whether to go on, and a
  // file that does not come out whole raises OutputIncomplete (from the
  // write that gives it up, or from the close), the alternate file gone.
  void setAlternateFile(std::string_view name,
                        std::source_location where = std::source_location::current());
  void closeAlternateFile(std::source_location where = std::source_location::current());
  // Gives the alternate file up: a listing that an error ended is not put
  // in place, the old file (or none) stays.
  void abandonAlternateFile();
  bool hasAlternateFile() const { return file_ != nullptr; }

 private:
  void toScreen(std::string_view bytes);
  void toFile(std::string_view bytes, std::source_location where);

  bool console_ = true;
  bool alternate_ = false;
  std::unique_ptr<table::TextOutput> file_;  // the alternate file, when one is set
};

LineOutput& lineOutput();

}  // namespace tobrix
