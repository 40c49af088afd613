#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace tobrix {

// One running procedure: its name, and the line of our own source from which
// it is calling into the runtime right now (0 when it is not).
struct CallFrame {
  std::string name;
  int line = 0;
};

// The running procedures, outermost (the main procedure) first.
const std::vector<CallFrame>& callStack();
// Whether the caller runs on the program's own thread, where the
// procedures run and the user can be asked (not a helper thread).
bool onProgramThread();
// The innermost procedure's name; "?" when no procedure is running.
std::string_view currentProcedure();

// Opens a procedure for its lifetime: pushes its name on the call stack and
// opens its frame of private variables; the destructor releases the
// privates and pops the name. Each procedure starts with one:
//   ProcedureFrame frame("CUSTEDIT");
class ProcedureFrame {
 public:
  explicit ProcedureFrame(std::string_view name);
  ~ProcedureFrame();
  ProcedureFrame(const ProcedureFrame&) = delete;
  ProcedureFrame& operator=(const ProcedureFrame&) = delete;
};

// Marks a runtime entry point: while it lives, errors raised report `where`
// (the caller's line) as the line of the innermost procedure. Entry points
// that can fail take `std::source_location where = current()` and start
// with `CallSite site(where);`. Nested sites keep the outermost one, which
// is the line in the procedure's own source.
class CallSite {
 public:
  explicit CallSite(const std::source_location& where);
  ~CallSite();
  CallSite(const CallSite&) = delete;
  CallSite& operator=(const CallSite&) = delete;

 private:
  bool owner_ = false;  // this site set the line and clears it again
};

}  // namespace tobrix
