#include "runtime/lang/call_stack.h"

#include "runtime/lang/memvars.h"

namespace tobrix {

namespace {
std::vector<CallFrame>& frames() {
  static std::vector<CallFrame> stack;
  return stack;
}
}  // namespace

const std::vector<CallFrame>& callStack() { return frames(); }

std::string_view currentProcedure() {
  const auto& stack = frames();
  return stack.empty() ? std::string_view("?") : std::string_view(stack.back().name);
}

ProcedureFrame::ProcedureFrame(std::string_view name) {
  frames().push_back(CallFrame{std::string(name), 0});
  memvars().openFrame();
}

ProcedureFrame::~ProcedureFrame() {
  memvars().closeFrame();
  frames().pop_back();
}

CallSite::CallSite(const std::source_location& where) {
  auto& stack = frames();
  if (!stack.empty() && stack.back().line == 0) {
    stack.back().line = static_cast<int>(where.line());
    owner_ = true;
  }
}

CallSite::~CallSite() {
  if (owner_) frames().back().line = 0;
}

}  // namespace tobrix
