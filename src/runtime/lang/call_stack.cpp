#include "runtime/lang/call_stack.h"

#include <thread>

#include "runtime/lang/memvars.h"

namespace tobrix {

namespace {
std::vector<CallFrame>& frames() {
  static std::vector<CallFrame> stack;
  return stack;
}

// The procedures run on the thread the program starts on. A helper thread
// (a sort, a read ahead, a writer) sees none of them: an error it raises
// names its procedure and line once it is met on the main thread
// (rethrowHere).
const std::thread::id kProgramThread = std::this_thread::get_id();

const std::vector<CallFrame>& visibleFrames() {
  static const std::vector<CallFrame> none;
  return std::this_thread::get_id() == kProgramThread ? frames() : none;
}
}  // namespace

const std::vector<CallFrame>& callStack() { return visibleFrames(); }

bool onProgramThread() { return std::this_thread::get_id() == kProgramThread; }

std::string_view currentProcedure() {
  const auto& stack = visibleFrames();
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
  if (std::this_thread::get_id() != kProgramThread) return;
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
