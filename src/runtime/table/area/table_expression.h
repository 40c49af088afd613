#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/lang/expr.h"
#include "runtime/lang/value.h"

namespace tobrix::table {

// The one place where the table engine evaluates expression text (index
// keys and filters), so that the engine does not depend on how the language
// compiles it.
class TableExpression {
 public:
  TableExpression() = default;
  explicit TableExpression(std::string_view text,
                           ExpressionSource source = ExpressionSource::Program)
      : compiled_(source == ExpressionSource::Data ? compileDataExpression(text)
                                                   : compileExpression(text)) {}

  bool empty() const { return compiled_ == nullptr; }
  const std::string& text() const { return compiled_->text(); }
  Value value() const { return evaluate(*compiled_); }
  bool test() const { return evaluateCondition(*compiled_); }
  // A character result into `out`, reusing its storage.
  void textInto(std::string& out) const { evaluateInto(*compiled_, out); }

 private:
  std::shared_ptr<const Expression> compiled_;
};

}  // namespace tobrix::table
