/*
 * Checks how RuntimeError words its message and how the retry wrappers act on the different kinds
 * of error. The message tests compare the text with the procedure frame that is open and with a
 * number taken from __LINE__, so the layout of those statements is part of the test. The
 * WithRetryTest cases install prompts that answer from a queue instead of a user, then count
 * attempts and questions; a refused question shows up as ProgramEnd.
 */
#include "runtime/lang/error.h"

#include <gtest/gtest.h>

#include <thread>

#include "runtime/lang/call_stack.h"
#include "runtime/lang/expr.h"
#include "runtime/lang/memvars.h"

namespace tobrix {
namespace {

std::string messageOf(const std::function<void()>& action) {
  // By the time the handler runs, frames opened inside action have been unwound. The callers still
  // expect the inner procedure's name, so the place has to be fixed when the error is raised, not
  // when message() is called.
  try {
    action();
  } catch (const RuntimeError& e) {
    return e.message();
  }
  return "no error";
}

TEST(ErrorMessageTest, NamesTheInnermostProcedureAndTheLineOfItsCall) {
  memvars().clear();
  ProcedureFrame main("KORVENTA");
  int line = 0;
  std::string message = messageOf([&] {
    ProcedureFrame frame("CUSTEDIT");
    // The failing call must stay on the line directly below, because the expected number is this
    // line plus one.
    line = __LINE__ + 1;
    evaluateText("1 + 'a'");
  });
  EXPECT_EQ(message, "Proc CUSTEDIT line " + std::to_string(line) + ", type mismatch +");
  // Back in the caller, and raised directly: the line where it was raised.
  line = __LINE__ + 1;
  message = messageOf([] { throw RuntimeError(ErrorKind::ZeroDivide); });
  EXPECT_EQ(message, "Proc KORVENTA line " + std::to_string(line) + ", zero divide");
}

// An error raised on a helper thread sees no procedure there (the
// program's call stack is its main thread's alone); met on the main thread,
// it names the procedure and line there.
TEST(ErrorMessageTest, AnErrorFromAHelperThreadIsPlacedWhereItIsMet) {
  memvars().clear();
  ProcedureFrame main("DISKLIST");
  std::exception_ptr error;
  // An exception leaving a thread's function would terminate the process, so it is caught there
  // and carried over in an exception_ptr. The join comes before error is read, so the two threads
  // never touch it at once.
  std::thread([&] {
    try {
      throw RuntimeError(ErrorKind::DiskFull);
    } catch (...) {
      error = std::current_exception();
    }
  }).join();
  try {
    // A plain rethrow keeps the place recorded on the helper thread, hence the question mark;
    // rethrowHere below is what gives the error a new one.
    std::rethrow_exception(error);
  } catch (const RuntimeError& e) {
    EXPECT_TRUE(e.message().starts_with("Proc ? line ")) << e.message();
  }
  const int line = __LINE__ + 1;
  const std::string message = messageOf([&] { rethrowHere(error); });
  EXPECT_EQ(message, "Proc DISKLIST line " + std::to_string(line) + ", disk full");
}

TEST(ErrorMessageTest, Descriptions) {
  EXPECT_EQ(RuntimeError(ErrorKind::OpenError, "TOBRIX.DBF", 2).description(),
            "open error TOBRIX.DBF (2)");
  EXPECT_EQ(RuntimeError(ErrorKind::UndefinedIdentifier, "TEXT").description(),
            "undefined identifier TEXT");
  EXPECT_EQ(RuntimeError(ErrorKind::MissingExternal, "FOO").description(), "missing EXTERNAL FOO");
  EXPECT_EQ(RuntimeError(ErrorKind::DiskFull, "DEFAULT.MEM").description(), "disk full");
  std::string printer = RuntimeError(ErrorKind::PrinterNotReady).message();
  EXPECT_NE(printer.find(" line "), std::string::npos);
  // The tail ", printer not ready" is 19 characters long. Only the tail is compared, as the line
  // number before it moves with the source.
  EXPECT_EQ(printer.substr(printer.size() - 19), ", printer not ready");
}

class WithRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorPrompts p;
    p.retry = [this](const RuntimeError&) { return answer(); };
    p.diskFullGoOn = [this](const RuntimeError&) { return answer(); };
    setErrorPrompts(p);
  }
  // The installed prompts capture this, so they must be replaced before the fixture is destroyed.
  void TearDown() override { setErrorPrompts({}); }
  bool answer() {
    ++asked;
    // An empty queue answers no, so a wrapper that asks too often ends in ProgramEnd instead of
    // looping.
    bool yes = !answers.empty() && answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return yes;
  }
  std::vector<bool> answers;
  int asked = 0;
};

TEST_F(WithRetryTest, OpenErrorRetriesOnYesAndEndsOnNo) {
  answers = {true, true};
  int attempts = 0;
  withRetry([&] {
    if (++attempts < 3) throw RuntimeError(ErrorKind::OpenError, "NAME.NTX", 2);
  });
  EXPECT_EQ(attempts, 3);
  answers = {false};
  EXPECT_THROW(withRetry([] { throw RuntimeError(ErrorKind::PrinterNotReady); }), ProgramEnd);
}

TEST_F(WithRetryTest, DiskFullGoesOnOrEnds) {
  answers = {true};
  int attempts = 0;
  withRetry([&] {
    ++attempts;
    throw RuntimeError(ErrorKind::DiskFull);
  });
  // Yes to a full disk means carry on without the write: withRetry returns and the action is not
  // run again.
  EXPECT_EQ(attempts, 1);
  answers = {false};
  EXPECT_THROW(withRetry([] { throw RuntimeError(ErrorKind::DiskFull); }), ProgramEnd);
}

// A file the program needs whole is written again after Y, once: a disk
// still full ends the program without a second question, naming the file.
TEST_F(WithRetryTest, DiskFullWritesAgainOnceOrEnds) {
  // With fullFor 1 the second attempt succeeds; with 2 or 5 it fails too. Three yes answers are
  // queued, so stopping after one question is the wrapper's doing and not that of an empty queue.
  for (const int fullFor : {1, 2, 5}) {
    answers = {true, true, true};
    asked = 0;
    int attempts = 0;
    const auto attempt = [&] {
      if (++attempts <= fullFor) throw RuntimeError(ErrorKind::DiskFull, "TEMP.NTX", 28);
    };
    if (fullFor == 1) {
      withWriteRetry(attempt);
      EXPECT_EQ(attempts, 2);
    } else {
      try {
        withWriteRetry(attempt);
        ADD_FAILURE() << fullFor;
      } catch (const ProgramEnd& end) {
        ASSERT_TRUE(end.declined) << fullFor;
        EXPECT_EQ(end.declined->name(), "TEMP.NTX");
      }
      EXPECT_EQ(attempts, 2) << fullFor;
    }
    EXPECT_EQ(asked, 1) << fullFor;
  }
  answers = {false};
  asked = 0;
  EXPECT_THROW(withWriteRetry([] { throw RuntimeError(ErrorKind::DiskFull); }), ProgramEnd);
  EXPECT_EQ(asked, 1);
}

TEST_F(WithRetryTest, OtherErrorsPassThroughUnasked) {
  EXPECT_THROW(withRetry([] { throw RuntimeError(ErrorKind::TypeMismatch); }), RuntimeError);
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace tobrix
