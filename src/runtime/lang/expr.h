#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/value.h"

namespace tobrix {

// Where an expression's text comes from. The program's own expressions
// (filters, VALID clauses, keys it builds indexes on) reach everything. Text
// read from a file, such as the key stored in an index, is data: it may use
// fields, constants, operators and pure functions only (functions.h), so
// that opening a file can never create, delete, move or wait for anything.
// Memory variables and `&` are out as well: they are the program's state,
// and a key that read them would order the file by whatever the program
// happened to hold.
enum class ExpressionSource { Program, Data };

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
  // A field named in the text: `alias->name` (alias empty for a bare name).
  struct FieldName {
    std::string alias;
    std::string name;
  };

  explicit Expression(std::string text, std::unique_ptr<expr::Node> root,
                      std::vector<FieldName> names = {});
  ~Expression();
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  const std::string& text() const { return text_; }
  const expr::Node& root() const { return *root_; }
  // Data expressions: every name in the text, each of which must be a field.
  const std::vector<FieldName>& names() const { return names_; }

 private:
  std::string text_;
  std::unique_ptr<expr::Node> root_;
  std::vector<FieldName> names_;
};

// Compiles `text`, or returns the compiled form kept from an earlier call
// with the same text. Bad syntax raises "expression error".
std::shared_ptr<const Expression> compileExpression(
    std::string_view text, std::source_location where = std::source_location::current());
// Compiles text read from a file (ExpressionSource::Data) for the current
// work area. Anything a data expression may not use raises "expression
// error" naming it (a memory variable, M->, &, an impure or unknown
// function); a name that is not a field of the open tables raises
// "undefined identifier". Nothing in the text is run.
std::shared_ptr<const Expression> compileDataExpression(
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
