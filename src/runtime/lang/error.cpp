#include "runtime/lang/error.h"

#include <cstdio>
#include <iostream>

namespace tobrix {

namespace {

const char* kindText(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::TypeMismatch: return "type mismatch";
    case ErrorKind::ZeroDivide: return "zero divide";
    case ErrorKind::SubscriptRange: return "subscript range";
    case ErrorKind::NotAnArray: return "not an array";
    case ErrorKind::ExpressionError: return "expression error";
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
  }
  return "error";
}

ErrorPrompts& prompts() {
  static ErrorPrompts current;
  return current;
}

}  // namespace

RuntimeError::RuntimeError(ErrorKind kind, std::string name, int osError,
                           std::source_location where)
    : kind_(kind), name_(std::move(name)), osError_(osError) {
  // TODO(runtime): take the procedure name from the call stack.
  message_ = "Proc ? line " + std::to_string(where.line());
  if (kind_ == ErrorKind::PrinterNotReady) {
    message_ += ", printer not ready";
  } else {
    message_ += ", " + description();
  }
}

std::string RuntimeError::description() const {
  std::string text = kindText(kind_);
  if (kind_ == ErrorKind::OpenError) return text + " " + name_ + " (" + std::to_string(osError_) + ")";
  if (!name_.empty()) text += " " + name_;
  return text;
}

void setErrorPrompts(ErrorPrompts p) { prompts() = std::move(p); }
const ErrorPrompts& errorPrompts() { return prompts(); }

}  // namespace tobrix
