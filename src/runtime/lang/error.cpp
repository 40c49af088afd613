/*
 * Turns a runtime error into the one-line message the user sees, and decides whether the failed
 * work is run again, passed over or ends the program. The message is composed when the error is
 * constructed, from the call stack of the current thread, and composed anew when an error from
 * another thread is rethrown here. The retry loop reads the error's kind and asks through a shared
 * set of two prompts, plain ones on the standard streams until others are installed. A refusal
 * leaves the loop as a ProgramEnd carrying a copy of the error.
 */
#include "runtime/lang/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "runtime/lang/call_stack.h"

namespace tobrix {

namespace {

const char* kindText(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::TypeMismatch: return "type mismatch";
    case ErrorKind::ZeroDivide: return "zero divide";
    case ErrorKind::SubscriptRange: return "subscript range";
    case ErrorKind::NotAnArray: return "not an array";
    case ErrorKind::ExpressionError: return "expression error";
    case ErrorKind::StringOverflow: return "string overflow";
    case ErrorKind::UndefinedIdentifier: return "undefined identifier";
    case ErrorKind::MissingExternal: return "missing EXTERNAL";
    case ErrorKind::RunError: return "RUN error";
    case ErrorKind::DatabaseRequired: return "database required";
    case ErrorKind::LockRequired: return "lock required";
    case ErrorKind::ExclusiveRequired: return "exclusive required";
    case ErrorKind::FieldNumericOverflow: return "field numeric overflow";
    case ErrorKind::IndexCorrupted: return "index file corrupted";
    case ErrorKind::ZeroLengthIndexKey: return "zero length index key";
    case ErrorKind::OpenError: return "open error";
    case ErrorKind::PrinterNotReady: return "printer not ready";
    case ErrorKind::DiskFull: return "disk full";
    case ErrorKind::WriteError: return "write error";
    case ErrorKind::ReadError: return "read error";
  }
  return "error";
}

// Until the screen layer installs its row-0 prompts: the message on stderr
// and an answer read from stdin. End of input counts as N.
bool askYesNo(const std::string& question, bool anyKeyIsNo) {
  // Only the first character counts, so "yes" is Y. An empty line asks again unless anyKeyIsNo is
  // set, in which case it means no.
  for (;;) {
    std::cerr << question << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    char c = answer.empty() ? '\0' : answer[0];
    if (c == 'Y' || c == 'y') return true;
    if (c == 'N' || c == 'n' || anyKeyIsNo) return false;
  }
}

ErrorPrompts plainPrompts() {
  ErrorPrompts p;
  p.retry = [](const RuntimeError& e) { return askYesNo(e.message() + " Retry? (Y/N) ", false); };
  p.diskFullGoOn = [](const RuntimeError& e) {
    return askYesNo(e.message() + " Continue? (Y/N) ", true);
  };
  return p;
}

// Built on first use, so prompts can be installed or read even during static initialization.
ErrorPrompts& prompts() {
  static ErrorPrompts current = plainPrompts();
  return current;
}

}  // namespace

RuntimeError::RuntimeError(ErrorKind kind, std::string name, int osError,
                           std::source_location where)
    : kind_(kind), name_(std::move(name)), osError_(osError) {
  placeHere(where);
}

// `error` must not be null. The bare `throw` passes on the same object, so an OutputIncomplete
// keeps its type; exceptions other than RuntimeError go through unchanged.
void rethrowHere(std::exception_ptr error, std::source_location where) {
  try {
    std::rethrow_exception(error);
  } catch (RuntimeError& e) {
    e.placeHere(where);
    throw;
  }
}

void RuntimeError::placeHere(std::source_location where) {
  // The line is that of the procedure's call into the runtime when there is
  // one in progress, else the place the error was raised.
  const auto& stack = callStack();
  int line =
      !stack.empty() && stack.back().line != 0 ? stack.back().line : static_cast<int>(where.line());
  message_ = "Proc ";
  message_ += currentProcedure();
  message_ += " line " + std::to_string(line);
  if (kind_ == ErrorKind::PrinterNotReady) {
    message_ += ", printer not ready";
  } else {
    message_ += ", " + description();
  }
}

std::string RuntimeError::description() const {
  std::string text = kindText(kind_);
  if (kind_ == ErrorKind::OpenError || kind_ == ErrorKind::WriteError ||
      kind_ == ErrorKind::ReadError)
    return text + " " + name_ + " (" + std::to_string(osError_) + ")";
  // The row-0 texts of these name nothing, whatever file was concerned.
  if (kind_ == ErrorKind::DiskFull || kind_ == ErrorKind::PrinterNotReady) return text;
  if (!name_.empty()) text += " " + name_;
  return text;
}

std::string OutputIncomplete::reason() const {
  // Error number 0 carries no reason, so the words for a full disk stand in.
  return std::strerror(osError() != 0 ? osError() : ENOSPC);
}

void setErrorPrompts(ErrorPrompts p) {
  // A layer may fill in only one of the two; the other keeps the plain one.
  ErrorPrompts plain = plainPrompts();
  // The gap is filled from the plain prompts, not from those installed before: a second call
  // giving only `retry` drops an earlier `diskFullGoOn`.
  if (!p.retry) p.retry = plain.retry;
  if (!p.diskFullGoOn) p.diskFullGoOn = plain.diskFullGoOn;
  prompts() = std::move(p);
}
const ErrorPrompts& errorPrompts() { return prompts(); }

namespace {

enum class AfterDiskFull { GoOn, WriteAgain };

// `attempt` is run again from its beginning, so it must cope with what a failed run left behind.
void retrying(const std::function<void()>& attempt, AfterDiskFull afterDiskFull) {
  bool askedAboutRoom = false;
  for (;;) {
    try {
      attempt();
      return;
    } catch (const RuntimeError& e) {
      switch (e.kind()) {
        case ErrorKind::OpenError:
        case ErrorKind::ReadError:
        case ErrorKind::PrinterNotReady:
          if (!prompts().retry(e)) throw ProgramEnd{1, e};
          break;
        case ErrorKind::DiskFull:
          // The flag outlasts other errors: disk full, Y, open error, Y, disk full again ends the
          // program without a third question.
          if (askedAboutRoom || !prompts().diskFullGoOn(e)) throw ProgramEnd{1, e};
          // This return looks like success to the caller, though the attempt did not finish.
          if (afterDiskFull == AfterDiskFull::GoOn) return;
          askedAboutRoom = true;
          break;
        // Other kinds, WriteError among them, reach the caller without a question.
        default: throw;
      }
    }
  }
}

}  // namespace

void withRetry(const std::function<void()>& attempt) { retrying(attempt, AfterDiskFull::GoOn); }

void withWriteRetry(const std::function<void()>& attempt) {
  retrying(attempt, AfterDiskFull::WriteAgain);
}

}  // namespace tobrix
