#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "runtime/lang/value.h"

namespace tobrix {

namespace expr {
class Node;
}

// An expression given as text (an index key, a filter, a VALID clause),
// compiled once. Bare names are fields of the current work area when it has
// one, else memory variables; `M->x` is always the variable and `alias->x`
// the field of that work area. Evaluation is not thread-safe: a compiled
// expression keeps its scratch buffers and field bindings inside.
class Expression {
 public:
  explicit Expression(std::string text, std::unique_ptr<expr::Node> root);
  ~Expression();
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  const std::string& text() const { return text_; }
  const expr::Node& root() const { return *root_; }

 private:
  std::string text_;
  std::unique_ptr<expr::Node> root_;
};

// Compiles `text`, or returns the compiled form kept from an earlier call
// with the same text. Bad syntax raises "expression error".
std::shared_ptr<const Expression> compileExpression(
    std::string_view text, std::source_location where = std::source_location::current());

Value evaluate(const Expression& expression,
               std::source_location where = std::source_location::current());
// A filter or VALID clause: "type mismatch" when the result is not logical.
bool evaluateCondition(const Expression& expression,
                       std::source_location where = std::source_location::current());
// A character result written into `out` (replacing what it held), reusing
// its storage: the way index keys are made for each record. "type mismatch"
// when the result is not character.
void evaluateInto(const Expression& expression, std::string& out,
                  std::source_location where = std::source_location::current());
// Compiles (cached) and evaluates.
Value evaluateText(std::string_view text,
                   std::source_location where = std::source_location::current());

}  // namespace tobrix
