#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace tobrix {

// The runtime errors a procedure can meet. The first group ends the program;
// open, printer and disk-full errors offer the user a way on.
enum class ErrorKind {
  TypeMismatch,
  ZeroDivide,
  SubscriptRange,
  NotAnArray,
  ExpressionError,
  StringOverflow,
  UndefinedIdentifier,
  MissingExternal,
  RunError,
  DatabaseRequired,
  LockRequired,
  ExclusiveRequired,
  FieldNumericOverflow,
  IndexCorrupted,
  ZeroLengthIndexKey,
  OpenError,
  PrinterNotReady,
  DiskFull,
  WriteError,  // a write that failed for another reason than a full disk
  ReadError,   // a read that failed, or met the end of a file that has become shorter
};

// One exception type for every runtime error. `name` is what the error is
// about (an identifier, a file name); `osError` the system's error number of
// an open, read or write error. The procedure and line are taken when the error is raised.
class RuntimeError : public std::exception {
 public:
  RuntimeError(ErrorKind kind, std::string name = {}, int osError = 0,
               std::source_location where = std::source_location::current());

  ErrorKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  int osError() const { return osError_; }

  // "type mismatch X", "open error TOBRIX.DBF (2)", "disk full", ...
  std::string description() const;
  // The whole row-0 text: "Proc KORVENTA line 57, open error TOBRIX.DBF (2)".
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // Names the procedure and line of this thread's call into the runtime
  // (else `where`), as if raised here: for an error raised on a helper
  // thread and met on the main one.
  void placeHere(std::source_location where = std::source_location::current());

 private:
  ErrorKind kind_;
  std::string name_;
  int osError_;
  std::string message_;
};

// Raises `error`, caught on another thread, here: a RuntimeError among them
// names this thread's procedure and line (see placeHere).
[[noreturn]] void rethrowHere(std::exception_ptr error,
                              std::source_location where = std::source_location::current());

// A file being written whole (a listing, an export) that did not come out
// whole: it was given up, the old file (or none) left as it was. The kind
// says why: DiskFull or WriteError.
class OutputIncomplete : public RuntimeError {
 public:
  OutputIncomplete(ErrorKind kind, std::string fileName, int osError,
                   std::source_location where = std::source_location::current())
      : RuntimeError(kind, std::move(fileName), osError, where) {}
  // The system's words for the failure ("No space left on device").
  std::string reason() const;
};

// Thrown to end the program in an orderly way: QUIT, or N at a retry prompt
// (`declined` is then the error the user would not retry).
struct ProgramEnd {
  explicit ProgramEnd(int exitStatus = 0, std::optional<RuntimeError> declinedError = {})
      : status(exitStatus), declined(std::move(declinedError)) {}
  int status = 0;
  std::optional<RuntimeError> declined;
};

// How the user is asked about an error that can be retried. The screen layer
// installs its row-0 prompts; until then a plain prompt on the standard
// streams is used. `retry` returns true for Y; `diskFullGoOn` true for Y.
struct ErrorPrompts {
  std::function<bool(const RuntimeError&)> retry;
  std::function<bool(const RuntimeError&)> diskFullGoOn;
};
void setErrorPrompts(ErrorPrompts prompts);
const ErrorPrompts& errorPrompts();

// Runs `attempt` until it succeeds. An open, read or printer error asks "Retry?":
// Y runs it again, N ends the program. A full disk asks to go on: Y returns
// normally, anything else ends the program (`declined` holds the error).
void withRetry(const std::function<void()>& attempt);

// The same for writing a file the program cannot go on without (an index
// file), where going on without it would only meet its absence next. A
// full disk asks to go on: Y writes the file again from the start, for the
// user may have made room meanwhile; a disk still full then ends the
// program as N does, without asking again.
void withWriteRetry(const std::function<void()>& attempt);

}  // namespace tobrix
