/*
 * Runs failing operations through `withRetry` and whole programs through `runProgram`, with the
 * user's keys queued beforehand, and checks what row 0 showed and how the run ended. The prompts
 * are installed outside the fixture object and outlive it, so each test puts them in and takes
 * them out again. Keys have to be in the script before the call, because the question is asked and
 * answered inside it.
 */
#include "runtime/screen/error_screen.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "runtime/lang/expr.h"
#include "screen_fixture.h"

namespace tobrix {
namespace {

class ErrorScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    installScreenErrorPrompts();
  }
  void TearDown() override { setErrorPrompts(ErrorPrompts{}); }
};

// Of the four queued keys x, q and the blank are passed over and y is taken, so the operation runs
// a second time and no key is left.
TEST_F(ErrorScreenTest, RetryPromptTakesOnlyYesOrNo) {
  RuntimeError error(ErrorKind::OpenError, "TOBRIX.DBF", 2);
  int attempts = 0;
  term->queueText("xq y");
  withRetry([&] {
    if (++attempts == 1) throw error;
  });
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(term->keysLeft(), 0u);
  // While waiting, row 0 held the message and the prompt at column 65.
  EXPECT_EQ(term->line(0).substr(0, error.message().size()), error.message());
  EXPECT_NE(error.message().find("open error TOBRIX.DBF (2)"), std::string::npos);
  EXPECT_EQ(term->line(0).substr(65, 12), "Retry? (Y/N)");
  // The terminal keeps the picture it was last given, so the prompt can still be read there, while
  // row(0) reads the screen itself, already blanked.
  EXPECT_EQ(row(0), std::string(80, ' '));  // Y clears row 0

  term->queueText("n");
  EXPECT_THROW(withRetry([&] { throw error; }), ProgramEnd);
}

// With text on every row a 24-row terminal would leave out row 0, which is the row the question is
// on, so the first terminal line must still show it.
TEST_F(ErrorScreenTest, ThePromptStaysInViewOnTwentyFourRows) {
  for (int r = 0; r < Screen::kRows; ++r) screen().writeAt(r, 0, "output line");
  term->setSize(24, 80);
  term->queueText("y");
  int attempts = 0;
  withRetry([&] {
    if (++attempts == 1) throw RuntimeError(ErrorKind::OpenError, "TOBRIX.DBF", 2);
  });
  EXPECT_EQ(term->terminalLines()[0].substr(65, 12), "Retry? (Y/N)");
}

TEST_F(ErrorScreenTest, PrinterErrorReadsPrinterNotReady) {
  RuntimeError error(ErrorKind::PrinterNotReady);
  term->queueText("N");
  EXPECT_THROW(withRetry([&] { throw error; }), ProgramEnd);
  EXPECT_NE(term->line(0).find(", printer not ready"), std::string::npos);
  EXPECT_EQ(term->line(0).substr(65, 12), "Retry? (Y/N)");
}

// The operation throws on every call and one key is queued, so y has to end the matter: a second
// question would find the script empty.
TEST_F(ErrorScreenTest, DiskFullGoesOnWithYAndEndsWithAnyOtherKey) {
  RuntimeError error(ErrorKind::DiskFull);
  term->queueText("y");
  withRetry([&] { throw error; });
  EXPECT_NE(term->line(0).find("disk full"), std::string::npos);
  EXPECT_EQ(term->line(0).substr(61, 9), "Continue?");
  term->queueKeys({key::kEnter});
  EXPECT_THROW(withRetry([&] { throw error; }), ProgramEnd);
}

TEST_F(ErrorScreenTest, RunProgramShowsFatalErrorsAndReturnsNotZero) {
  auto headless = std::make_unique<HeadlessTerminal>();
  // The terminal is moved into runProgram, so this pointer is the way to read it afterwards, and
  // it holds as long as the terminal outlives the call.
  HeadlessTerminal* shown = headless.get();
  shown->queueKeys({'k'});
  int status = runProgram([] { throw RuntimeError(ErrorKind::ZeroDivide); }, std::move(headless));
  EXPECT_NE(status, 0);
  EXPECT_NE(shown->line(0).find("zero divide"), std::string::npos);
  EXPECT_EQ(shown->keysLeft(), 0u);  // it waited for the key

  // A normal return gives 0, ProgramEnd gives the status it carries, and any other standard
  // exception gives 2.
  EXPECT_EQ(runProgram([] {}, std::make_unique<HeadlessTerminal>()), 0);
  EXPECT_EQ(runProgram([] { throw ProgramEnd{3}; }, std::make_unique<HeadlessTerminal>()), 3);
  EXPECT_EQ(
      runProgram([] { throw std::runtime_error("boom"); }, std::make_unique<HeadlessTerminal>()),
      2);
}

// The full disk the user ended the program at is said once the terminal is
// back, with the file and the reason.
TEST_F(ErrorScreenTest, AFullDiskThatEndedTheProgramIsSaidAfterwards) {
  ::testing::internal::CaptureStderr();
  const int status = runProgram(
      [] {
        // Status 1 becomes the exit status, while the error carried beside it supplies the file
        // name and, from ENOSPC, the system's wording of the reason.
        throw ProgramEnd{1, RuntimeError(ErrorKind::DiskFull, "TEMP.NTX", ENOSPC)};
      },
      std::make_unique<HeadlessTerminal>());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "tobrix: the disk is full: TEMP.NTX was not written (No space left on device)\n");
}

TEST_F(ErrorScreenTest, ScreenFunctionsAreCallableFromExpressions) {
  // The cursor is placed first because row() and col() report it, and lastkey() comes after
  // inkey(0) because it repeats the key that wait took.
  screen().setCursor(7, 12);
  term->queueKeys({'a'});
  EXPECT_EQ(evaluateText("row()").number(), 7);
  EXPECT_EQ(evaluateText("col()").number(), 12);
  EXPECT_EQ(evaluateText("inkey(0)").number(), 'a');
  EXPECT_EQ(evaluateText("lastkey()").number(), 'a');
  term->setColours(false);
  EXPECT_FALSE(evaluateText("iscolor()").flag());
}

}  // namespace
}  // namespace tobrix
