#pragma once

// The tree a compiled expression is made of. Internal to the expression
// compiler; other layers use expr.h.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/expr.h"
#include "runtime/lang/value.h"

namespace tobrix::expr {

class Node {
 public:
  virtual ~Node() = default;
  virtual Value eval() const = 0;
  // A logical result; "type mismatch" otherwise. Conditions use this so
  // that comparisons and $ need not build values.
  virtual bool test() const;
  // Appends a character result to `out`; "type mismatch WHAT" otherwise,
  // where `what` names the operator or function that needs text. String
  // operators and functions override this so that a chain of them fills
  // one buffer.
  virtual void appendText(std::string& out, std::string_view what) const;
  // The field type letter (C N D L M) when the node is a field, else 0.
  virtual char fieldType() const { return 0; }
};

using NodePtr = std::unique_ptr<Node>;

enum class BinaryOp {
  Add,
  Subtract,
  Multiply,
  Divide,
  Modulo,
  Power,
  Equal,
  ExactEqual,
  NotEqual,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  Contains,
  And,
  Or,
};
enum class UnaryOp { Negate, Plus, Not };
// How a name was written: bare, M->name, FIELD->name, or alias->name.
enum class NameKind { Bare, Memvar, Field, Aliased };

NodePtr makeLiteral(Value value);
// In a data expression a name is a field or an error, never a variable.
NodePtr makeName(NameKind kind, std::string alias, std::string name,
                 ExpressionSource source = ExpressionSource::Program);
NodePtr makeUnary(UnaryOp op, NodePtr operand);
NodePtr makeBinary(BinaryOp op, NodePtr left, NodePtr right);
NodePtr makeSubscript(NodePtr base, std::vector<NodePtr> indexes);
// A function call by the name as written (upper-cased). The functions that
// need their arguments unevaluated (IIF, TYPE) and the string functions of
// index keys get nodes of their own; the rest go through the registry. A
// data expression may call pure functions only ("expression error NAME"
// for any other), and TYPE compiles its text as data too.
NodePtr makeCall(std::string name, std::vector<NodePtr> args,
                 ExpressionSource source = ExpressionSource::Program);
// The whole text holds `&name` substitutions: done on every evaluation.
NodePtr makeMacro(std::string text);
// True when `text` holds an `&` outside its string literals.
bool containsMacro(std::string_view text);

// Character results longer than this raise "string overflow": the
// language's strings are at most 64 KB.
constexpr std::size_t kMaxStringLength = 65535;

}  // namespace tobrix::expr
