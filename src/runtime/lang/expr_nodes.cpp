#include "runtime/lang/expr_nodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "runtime/lang/error.h"
#include "runtime/lang/expr.h"
#include "runtime/lang/fields.h"
#include "runtime/lang/functions.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/settings.h"
#include "runtime/lang/text_search.h"
#include "text/ascii.h"

namespace tobrix::expr {

namespace {

[[noreturn]] void mismatch(std::string_view what) {
  throw RuntimeError(ErrorKind::TypeMismatch, std::string(what));
}

void upperInPlace(std::string& text, std::size_t from) {
  toUpperIn(codePage(), text.data() + from, text.size() - from);
}

void lowerInPlace(std::string& text, std::size_t from) {
  toLowerIn(codePage(), text.data() + from, text.size() - from);
}

// A count or position from a number, kept in a range where arithmetic on it
// cannot overflow.
long long toCount(double number) {
  if (!(number == number)) return 0;
  return static_cast<long long>(std::clamp(number, -1e12, 1e12));
}

// Date arithmetic that leaves the calendar gives the empty date.
Value dateResult(double julian) {
  if (!(julian >= 1721426 && julian <= 5373484)) return Value::date(0);
  return Value::date(static_cast<std::int32_t>(julian));
}

std::string_view opName(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "+";
    case BinaryOp::Subtract: return "-";
    case BinaryOp::Multiply: return "*";
    case BinaryOp::Divide: return "/";
    case BinaryOp::Modulo: return "%";
    case BinaryOp::Power: return "**";
    case BinaryOp::Equal: return "=";
    case BinaryOp::ExactEqual: return "==";
    case BinaryOp::NotEqual: return "<>";
    case BinaryOp::Less: return "<";
    case BinaryOp::LessEqual: return "<=";
    case BinaryOp::Greater: return ">";
    case BinaryOp::GreaterEqual: return ">=";
    case BinaryOp::Contains: return "$";
    case BinaryOp::And: return ".AND.";
    case BinaryOp::Or: return ".OR.";
  }
  return "?";
}

int compareBytes(std::string_view a, std::string_view b, std::size_t n) {
  return n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
}

bool orderHolds(BinaryOp op, int c) {
  switch (op) {
    case BinaryOp::Equal:
    case BinaryOp::ExactEqual: return c == 0;
    case BinaryOp::NotEqual: return c != 0;
    case BinaryOp::Less: return c < 0;
    case BinaryOp::LessEqual: return c <= 0;
    case BinaryOp::Greater: return c > 0;
    case BinaryOp::GreaterEqual: return c >= 0;
    default: return false;
  }
}

// With EXACT off, a = b holds when a begins with b, and the ordering
// operators agree with that: only the length of the right side counts.
bool compareText(std::string_view a, std::string_view b, BinaryOp op) {
  if (op == BinaryOp::ExactEqual) return a == b;
  if (exactOn()) {
    a = trimRight(a);
    b = trimRight(b);
    int c = compareBytes(a, b, std::min(a.size(), b.size()));
    if (c == 0) c = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    return orderHolds(op, c);
  }
  int c = compareBytes(a, b, std::min(a.size(), b.size()));
  if (c == 0 && a.size() < b.size()) c = -1;
  return orderHolds(op, c);
}

bool compare(const Value& a, const Value& b, BinaryOp op) {
  bool equality = op == BinaryOp::Equal || op == BinaryOp::ExactEqual || op == BinaryOp::NotEqual;
  if (a.type() != b.type()) {
    if (equality && (a.isNil() || b.isNil())) return op == BinaryOp::NotEqual;
    mismatch(opName(op));
  }
  int c = 0;
  switch (a.type()) {
    case ValueType::Character: return compareText(a.text(), b.text(), op);
    case ValueType::Numeric:
      c = a.number() < b.number() ? -1 : (a.number() > b.number() ? 1 : 0);
      break;
    case ValueType::Date:
      c = a.julian() < b.julian() ? -1 : (a.julian() > b.julian() ? 1 : 0);
      break;
    case ValueType::Logical: c = static_cast<int>(a.flag()) - static_cast<int>(b.flag()); break;
    case ValueType::Nil:
      if (!equality) mismatch(opName(op));
      break;
    case ValueType::Array:
      if (op != BinaryOp::ExactEqual) mismatch(opName(op));
      c = &a.elements() == &b.elements() ? 0 : 1;
      break;
  }
  return orderHolds(op, c);
}

void checkLength(std::size_t length) {
  if (length > kMaxStringLength) throw RuntimeError(ErrorKind::StringOverflow);
}

class LiteralNode final : public Node {
 public:
  explicit LiteralNode(Value value) : value_(std::move(value)) {}
  Value eval() const override { return value_; }
  bool test() const override {
    if (!value_.isLogical()) mismatch("");
    return value_.flag();
  }
  void appendText(std::string& out, std::string_view what) const override {
    if (!value_.isCharacter()) mismatch(what);
    out += value_.text();
  }

 private:
  Value value_;
};

// A name: a field bound through the FieldResolver (re-bound when its
// generation changes), else a memory variable found through a pointer kept
// while the variables' generation is unchanged.
class NameNode final : public Node {
 public:
  NameNode(NameKind kind, std::string alias, std::string name, bool fieldsOnly)
      : kind_(kind),
        alias_(std::move(alias)),
        name_(Memvars::normalize(name)),
        fieldsOnly_(fieldsOnly) {
    display_ = kind_ == NameKind::Aliased ? alias_ + "->" + name_ : name_;
  }

  Value eval() const override {
    if (bindField()) return resolver_->fieldValue(ref_);
    return variable();
  }

  bool test() const override {
    if (bindField()) return Node::test();
    const Value& v = variable();
    if (!v.isLogical()) mismatch("");
    return v.flag();
  }

  void appendText(std::string& out, std::string_view what) const override {
    if (bindField()) {
      if (ref_.type != 'C' && ref_.type != 'M') mismatch(what);
      resolver_->appendFieldText(ref_, out);
      return;
    }
    const Value& v = variable();
    if (!v.isCharacter()) mismatch(what);
    out += v.text();
  }

  char fieldType() const override { return bindField() ? ref_.type : 0; }

  // What the joined-fields search needs to bind the name itself.
  NameKind kind() const { return kind_; }
  std::string_view alias() const {
    return kind_ == NameKind::Aliased ? alias_ : std::string_view();
  }
  const std::string& name() const { return name_; }

 private:
  bool bindField() const {
    if (kind_ == NameKind::Memvar) return false;
    FieldResolver* resolver = fieldResolver();
    if (resolver == nullptr) {
      if (kind_ != NameKind::Bare || fieldsOnly_) {
        throw RuntimeError(ErrorKind::UndefinedIdentifier, display_);
      }
      return false;
    }
    std::uint64_t generation = resolver->generation();
    if (!bound_ || resolver != resolver_ || generation != fieldGeneration_) {
      resolver_ = resolver;
      fieldGeneration_ = generation;
      bound_ = true;
      isField_ = resolver->findField(kind_ == NameKind::Aliased ? alias_ : std::string_view(),
                                     name_, ref_);
    }
    if (!isField_ && (kind_ != NameKind::Bare || fieldsOnly_)) {
      throw RuntimeError(ErrorKind::UndefinedIdentifier, display_);
    }
    return isField_;
  }

  const Value& variable() const {
    Memvars& vars = memvars();
    if (variable_ == nullptr || vars.generation() != variableGeneration_) {
      variable_ = vars.find(name_);
      variableGeneration_ = vars.generation();
    }
    if (variable_ == nullptr) throw RuntimeError(ErrorKind::UndefinedIdentifier, name_);
    return *variable_;
  }

  NameKind kind_;
  std::string alias_;    // work area of alias->name
  std::string name_;     // upper case, 10 characters at most
  std::string display_;  // the name as errors show it
  bool fieldsOnly_;      // a data expression's name: never a variable
  mutable FieldResolver* resolver_ = nullptr;
  mutable std::uint64_t fieldGeneration_ = 0;
  mutable bool bound_ = false;    // resolver_ and fieldGeneration_ are set
  mutable bool isField_ = false;  // ref_ is the field the name stands for
  mutable FieldRef ref_;
  mutable Value* variable_ = nullptr;
  mutable std::uint64_t variableGeneration_ = 0;
};

class UnaryNode final : public Node {
 public:
  UnaryNode(UnaryOp op, NodePtr operand) : op_(op), operand_(std::move(operand)) {}

  Value eval() const override {
    if (op_ == UnaryOp::Not) return Value::logical(!operand_->test());
    Value v = operand_->eval();
    if (!v.isNumeric()) mismatch(op_ == UnaryOp::Negate ? "-" : "+");
    return op_ == UnaryOp::Negate ? v.withNumber(-v.number()) : v;
  }

  bool test() const override {
    if (op_ == UnaryOp::Not) return !operand_->test();
    return Node::test();
  }

 private:
  UnaryOp op_;
  NodePtr operand_;
};

Value numberResult(double number, const Value& a, const Value& b, BinaryOp op) {
  int width = std::max(a.width(), b.width());
  int decimals = std::max(a.decimals(), b.decimals());
  switch (op) {
    case BinaryOp::Multiply:
      decimals = std::min(a.decimals() + b.decimals(), 15);
      width = std::max(width, 10);
      break;
    case BinaryOp::Divide:
      decimals = std::max(decimals, 2);
      width = std::max(width, 10);
      break;
    case BinaryOp::Power:
      // Whole powers of whole numbers stay whole; roots get decimals.
      if (number != std::trunc(number)) decimals = std::max(decimals, 2);
      width = std::max(width, 10);
      break;
    default: break;
  }
  // Keep room for the decimals the result shows.
  if (decimals > 0) width = std::max(width, decimals + 2);
  return Value::numeric(number, width, decimals);
}

// + - * / % ** on numbers, + and - on text, and date arithmetic.
class ArithmeticNode final : public Node {
 public:
  ArithmeticNode(BinaryOp op, NodePtr left, NodePtr right)
      : op_(op), left_(std::move(left)), right_(std::move(right)) {}

  Value eval() const override {
    Value a = left_->eval();
    if (a.isCharacter() && (op_ == BinaryOp::Add || op_ == BinaryOp::Subtract)) {
      std::string text = std::move(a.text());
      appendRight(text, 0);
      return Value::character(std::move(text));
    }
    Value b = right_->eval();
    std::string_view name = opName(op_);
    if (a.isNumeric() && b.isNumeric()) {
      double x = a.number(), y = b.number();
      switch (op_) {
        case BinaryOp::Add: return numberResult(x + y, a, b, op_);
        case BinaryOp::Subtract: return numberResult(x - y, a, b, op_);
        case BinaryOp::Multiply: return numberResult(x * y, a, b, op_);
        case BinaryOp::Divide:
          if (y == 0) throw RuntimeError(ErrorKind::ZeroDivide);
          return numberResult(x / y, a, b, op_);
        case BinaryOp::Modulo:
          if (y == 0) throw RuntimeError(ErrorKind::ZeroDivide);
          return numberResult(std::fmod(x, y), a, b, op_);
        case BinaryOp::Power: return numberResult(std::pow(x, y), a, b, op_);
        default: break;
      }
    }
    if (op_ == BinaryOp::Add) {
      if (a.isDate() && b.isNumeric()) return shiftDate(a, b.number());
      if (a.isNumeric() && b.isDate()) return shiftDate(b, a.number());
    }
    if (op_ == BinaryOp::Subtract) {
      if (a.isDate() && b.isNumeric()) return shiftDate(a, -b.number());
      if (a.isDate() && b.isDate()) {
        return Value::numeric(static_cast<double>(a.julian()) - b.julian(), 10, 0);
      }
    }
    mismatch(name);
  }

  void appendText(std::string& out, std::string_view what) const override {
    if (op_ != BinaryOp::Add && op_ != BinaryOp::Subtract) return Node::appendText(out, what);
    std::size_t start = out.size();
    left_->appendText(out, opName(op_));
    appendRight(out, start);
  }

 private:
  // The left text is out[start..]; adds the right one: + joins, - joins with
  // the left side's trailing blanks moved to the end.
  void appendRight(std::string& out, std::size_t start) const {
    if (op_ == BinaryOp::Add) {
      right_->appendText(out, "+");
    } else {
      std::size_t end = out.size();
      while (end > start && out[end - 1] == ' ') --end;
      std::size_t blanks = out.size() - end;
      out.resize(end);
      right_->appendText(out, "-");
      out.append(blanks, ' ');
    }
    // No length limit here: the free-text filter joins memo texts that may
    // be longer together than any one string the functions make.
  }

  static Value shiftDate(const Value& date, double days) {
    if (date.julian() == 0) return date;
    return dateResult(std::floor(static_cast<double>(date.julian()) + days));
  }

 public:
  BinaryOp op() const { return op_; }
  const Node& left() const { return *left_; }
  const Node& right() const { return *right_; }

 private:
  BinaryOp op_;
  NodePtr left_;
  NodePtr right_;
};

class CompareNode final : public Node {
 public:
  CompareNode(BinaryOp op, NodePtr left, NodePtr right)
      : op_(op), left_(std::move(left)), right_(std::move(right)) {}
  Value eval() const override { return Value::logical(test()); }
  bool test() const override { return compare(left_->eval(), right_->eval(), op_); }

 private:
  BinaryOp op_;
  NodePtr left_;
  NodePtr right_;
};

// a $ b: both sides are written into buffers kept with the node, then one
// substring search. An empty left side is found nowhere.
//
// When b is UPPER(x + y + ...) over names, the shape of the free-text
// filter, and every name is a character or memo field, the fields' texts are
// joined into the buffer in one call and searched case-blind, without the
// tree's appending or an upper-cased copy. The answer is the same; any other
// binding of the names goes the general way.
class ContainsNode final : public Node {
 public:
  ContainsNode(NodePtr left, NodePtr right, std::vector<const NameNode*> joined)
      : left_(std::move(left)),
        right_(std::move(right)),
        joined_(std::move(joined)),
        refs_(joined_.size()) {}
  Value eval() const override { return Value::logical(test()); }

  bool test() const override {
    if (busy_) {
      // Reached again while evaluating itself (through & or TYPE): fresh buffers.
      std::string needle, haystack;
      return generalSearch(needle, haystack);
    }
    busy_ = true;
    struct Release {
      bool& flag;
      ~Release() { flag = false; }
    } release{busy_};
    needle_.clear();
    haystack_.clear();
    left_->appendText(needle_, "$");
    if (needle_.empty()) return false;
    if (!joinedFields()) {
      right_->appendText(haystack_, "$");
      return containsText(haystack_, needle_);
    }
    if (search_.needle() != needle_ || search_.page() != codePage())
      search_ = UpperCasedSearch(needle_, codePage());
    if (const std::optional<bool> found = resolver_->searchedAhead(refs_, search_)) return *found;
    resolver_->appendFieldsText(refs_, haystack_);
    return search_.foundIn(haystack_);
  }

 private:
  bool generalSearch(std::string& needle, std::string& haystack) const {
    left_->appendText(needle, "$");
    if (needle.empty()) return false;
    right_->appendText(haystack, "$");
    return containsText(haystack, needle);
  }

  // Whether every joined name is a character or memo field now, binding
  // them again when the fields' generation has changed.
  bool joinedFields() const {
    if (joined_.empty()) return false;
    FieldResolver* resolver = fieldResolver();
    if (resolver == nullptr) return false;
    const std::uint64_t generation = resolver->generation();
    if (resolver != resolver_ || generation != generation_) {
      resolver_ = resolver;
      generation_ = generation;
      fields_ = true;
      for (std::size_t i = 0; i < joined_.size() && fields_; ++i) {
        const NameNode& name = *joined_[i];
        fields_ = resolver->findField(name.alias(), name.name(), refs_[i]) &&
                  (refs_[i].type == 'C' || refs_[i].type == 'M');
      }
    }
    return fields_;
  }

  NodePtr left_;
  NodePtr right_;
  std::vector<const NameNode*> joined_;  // the names of UPPER(x + y + ...), in right_
  mutable std::string needle_;
  mutable std::string haystack_;
  mutable bool busy_ = false;
  mutable std::vector<FieldRef> refs_;  // joined_ bound, while fields_
  mutable FieldResolver* resolver_ = nullptr;
  mutable std::uint64_t generation_ = 0;  // of resolver_ when refs_ were bound
  mutable bool fields_ = false;           // every joined name is a C or M field
  mutable UpperCasedSearch search_;       // prepared for the last needle
};

class LogicalNode final : public Node {
 public:
  LogicalNode(BinaryOp op, NodePtr left, NodePtr right)
      : op_(op), left_(std::move(left)), right_(std::move(right)) {}
  Value eval() const override { return Value::logical(test()); }
  bool test() const override {
    if (op_ == BinaryOp::And) return left_->test() && right_->test();
    return left_->test() || right_->test();
  }

 private:
  BinaryOp op_;
  NodePtr left_;
  NodePtr right_;
};

class SubscriptNode final : public Node {
 public:
  SubscriptNode(NodePtr base, std::vector<NodePtr> indexes)
      : base_(std::move(base)), indexes_(std::move(indexes)) {}

  Value eval() const override {
    Value current = base_->eval();
    for (const NodePtr& index : indexes_) {
      if (!current.isArray()) throw RuntimeError(ErrorKind::NotAnArray);
      Value position = index->eval();
      if (!position.isNumeric()) mismatch("[]");
      long long i = toCount(position.number());
      const Array& elements = current.elements();
      if (i < 1 || i > static_cast<long long>(elements.size())) {
        throw RuntimeError(ErrorKind::SubscriptRange);
      }
      Value next = elements[static_cast<std::size_t>(i - 1)];
      current = std::move(next);
    }
    return current;
  }

 private:
  NodePtr base_;
  std::vector<NodePtr> indexes_;
};

class IifNode final : public Node {
 public:
  IifNode(NodePtr condition, NodePtr then, NodePtr otherwise)
      : condition_(std::move(condition)), then_(std::move(then)), else_(std::move(otherwise)) {}
  Value eval() const override { return pick().eval(); }
  bool test() const override { return pick().test(); }
  void appendText(std::string& out, std::string_view what) const override {
    pick().appendText(out, what);
  }

 private:
  const Node& pick() const { return condition_->test() ? *then_ : *else_; }
  NodePtr condition_;
  NodePtr then_;
  NodePtr else_;
};

// TYPE("text"): the type letter of what the text evaluates to; "U" when it
// cannot be evaluated, "UE" when it is not an expression at all.
class TypeNode final : public Node {
 public:
  TypeNode(NodePtr argument, ExpressionSource source)
      : argument_(std::move(argument)), source_(source) {}
  Value eval() const override {
    Value text = argument_->eval();
    if (!text.isCharacter()) mismatch("TYPE");
    std::shared_ptr<const Expression> compiled;
    try {
      compiled = source_ == ExpressionSource::Data ? compileDataExpression(text.text())
                                                   : compileExpression(text.text());
    } catch (const RuntimeError& e) {
      return Value::character(e.kind() == ErrorKind::ExpressionError ? "UE" : "U");
    }
    try {
      // A memo reads as text, but TYPE tells it apart.
      if (compiled->root().fieldType() == 'M') return Value::character("M");
      return Value::character(std::string(1, evaluate(*compiled).typeLetter()));
    } catch (const RuntimeError&) {
      return Value::character("U");
    }
  }

 private:
  NodePtr argument_;
  ExpressionSource source_;
};

enum class TextFunction { Upper, Lower, Trim, LTrim, AllTrim, Substr, Left, Right, Dtos };

// The string functions that index keys and filters use, writing into the
// caller's buffer.
class TextFunctionNode final : public Node {
 public:
  TextFunctionNode(TextFunction function, const char* name, std::vector<NodePtr> args)
      : function_(function), name_(name), args_(std::move(args)) {}

  Value eval() const override {
    std::string out;
    appendText(out, name_);
    return Value::character(std::move(out));
  }

  void appendText(std::string& out, std::string_view) const override {
    std::size_t start = out.size();
    if (function_ == TextFunction::Dtos) {
      Value d = arg(0).eval();
      if (!d.isDate()) mismatch(name_);
      out += dtos(d.julian());
      return;
    }
    arg(0).appendText(out, name_);
    std::size_t length = out.size() - start;
    switch (function_) {
      case TextFunction::Upper: upperInPlace(out, start); break;
      case TextFunction::Lower: lowerInPlace(out, start); break;
      case TextFunction::Trim:
        while (out.size() > start && out.back() == ' ') out.pop_back();
        break;
      case TextFunction::AllTrim:
        while (out.size() > start && out.back() == ' ') out.pop_back();
        [[fallthrough]];
      case TextFunction::LTrim: {
        std::size_t first = start;
        while (first < out.size() && out[first] == ' ') ++first;
        out.erase(start, first - start);
        break;
      }
      case TextFunction::Substr: {
        long long from = number(1);
        if (from < 0) from = static_cast<long long>(length) + from + 1;
        if (from < 1) from = 1;
        long long count = args_.size() > 2 ? number(2) : static_cast<long long>(length);
        keep(out, start, from - 1, count);
        break;
      }
      case TextFunction::Left: keep(out, start, 0, number(1)); break;
      case TextFunction::Right: {
        long long count = std::clamp(number(1), 0LL, static_cast<long long>(length));
        keep(out, start, static_cast<long long>(length) - count, count);
        break;
      }
      case TextFunction::Dtos: break;
    }
  }

  // UPPER(x), whose x the joined-fields search looks into.
  const Node* upperArgument() const {
    return function_ == TextFunction::Upper && args_.size() == 1 ? args_[0].get() : nullptr;
  }

 private:
  const Node& arg(std::size_t i) const {
    if (i >= args_.size()) mismatch(name_);
    return *args_[i];
  }
  long long number(std::size_t i) const {
    Value v = arg(i).eval();
    if (!v.isNumeric()) mismatch(name_);
    return toCount(v.number());
  }
  // Leaves `count` characters from `offset` of the text at out[start..].
  static void keep(std::string& out, std::size_t start, long long offset, long long count) {
    long long length = static_cast<long long>(out.size() - start);
    if (offset >= length || count <= 0) {
      out.resize(start);
      return;
    }
    long long end = std::min(length, offset + count);
    out.resize(start + static_cast<std::size_t>(end));
    out.erase(start, static_cast<std::size_t>(offset));
  }

  TextFunction function_;
  const char* name_;
  std::vector<NodePtr> args_;
};

// A call through the function registry, bound on first use (so functions
// registered after compiling are found) and again when the registry changes.
class CallNode final : public Node {
 public:
  CallNode(std::string name, std::vector<NodePtr> args, ExpressionSource source)
      : name_(std::move(name)), args_(std::move(args)), source_(source) {}

  Value eval() const override {
    if (function_ == nullptr || generation_ != functionGeneration()) {
      // Bound again on each change of the registry, so a data expression
      // cannot reach a function that became impure after it was compiled.
      function_ = source_ == ExpressionSource::Data ? findPureFunction(name_) : findFunction(name_);
      generation_ = functionGeneration();
    }
    if (function_ == nullptr) throw RuntimeError(ErrorKind::MissingExternal, name_);
    const NativeFunction& function = *function_;
    if (args_.size() <= 4) {
      std::array<Value, 4> values;
      for (std::size_t i = 0; i < args_.size(); ++i) values[i] = args_[i]->eval();
      return function(std::span<const Value>(values.data(), args_.size()));
    }
    std::vector<Value> values;
    values.reserve(args_.size());
    for (const NodePtr& a : args_) values.push_back(a->eval());
    return function(values);
  }

 private:
  std::string name_;
  std::vector<NodePtr> args_;
  ExpressionSource source_;
  mutable const NativeFunction* function_ = nullptr;
  mutable unsigned generation_ = 0;
};

// Follows text character by character to tell whether each one is part of
// a string literal: '...', "...", or [...] where a bracket cannot be a
// subscript.
class LiteralTracker {
 public:
  // True when `c` belongs to a literal, its quotes included.
  bool step(char c) {
    if (close_ != 0) {
      if (c == close_) close_ = 0;
      return true;
    }
    if (c == '"' || c == '\'' || (c == '[' && !afterOperand_)) {
      close_ = c == '[' ? ']' : c;
      afterOperand_ = false;
      return true;
    }
    if (c != ' ' && c != '\t') {
      afterOperand_ = isNameCharacter(c) || c == ')' || c == ']';
    }
    return false;
  }

 private:
  char close_ = 0;             // the character that ends the open literal
  bool afterOperand_ = false;  // a bracket here would be a subscript
};

// Text with &name in it: substituted and compiled (the compiled forms are
// cached by text) on every evaluation, since the variables may change.
class MacroNode final : public Node {
 public:
  explicit MacroNode(std::string text) : text_(std::move(text)) {}
  Value eval() const override {
    Depth depth;
    return evaluate(*compiled());
  }
  bool test() const override {
    Depth depth;
    return compiled()->root().test();
  }
  void appendText(std::string& out, std::string_view what) const override {
    Depth depth;
    compiled()->root().appendText(out, what);
  }

 private:
  // A variable that names itself through & must not recurse for ever.
  struct Depth {
    Depth() {
      if (++level() > 16) {
        --level();
        throw RuntimeError(ErrorKind::ExpressionError, "&");
      }
    }
    ~Depth() { --level(); }
    static int& level() {
      static int current = 0;
      return current;
    }
  };

  std::shared_ptr<const Expression> compiled() const {
    std::string result;
    LiteralTracker literals;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      char c = text_[i];
      std::size_t end = i + 1;
      while (end < text_.size() && isNameCharacter(text_[end])) ++end;
      if (literals.step(c) || c != '&' || end == i + 1) {
        result += c;
        continue;
      }
      std::string_view name(text_.data() + i + 1, end - i - 1);
      const Value& value = memvars().get(name);
      if (!value.isCharacter()) mismatch("&");
      result += value.text();
      checkLength(result.size());
      for (char n : name) literals.step(n);
      // A dot ends the name and is dropped: "&ext.NTX".
      if (end < text_.size() && text_[end] == '.') ++end;
      i = end - 1;
    }
    return compileExpression(result);
  }

  std::string text_;
};

}  // namespace

bool Node::test() const {
  Value v = eval();
  if (!v.isLogical()) mismatch("");
  return v.flag();
}

void Node::appendText(std::string& out, std::string_view what) const {
  Value v = eval();
  if (!v.isCharacter()) mismatch(what);
  out += v.text();
}

NodePtr makeLiteral(Value value) { return std::make_unique<LiteralNode>(std::move(value)); }

NodePtr makeName(NameKind kind, std::string alias, std::string name, ExpressionSource source) {
  return std::make_unique<NameNode>(kind, std::move(alias), std::move(name),
                                    source == ExpressionSource::Data);
}

NodePtr makeUnary(UnaryOp op, NodePtr operand) {
  return std::make_unique<UnaryNode>(op, std::move(operand));
}

namespace {

// The names of x + y + ... in order, or false when the text has anything
// else in it.
bool collectJoinedNames(const Node& node, std::vector<const NameNode*>& names) {
  if (const auto* name = dynamic_cast<const NameNode*>(&node)) {
    if (name->kind() == NameKind::Memvar) return false;
    names.push_back(name);
    return true;
  }
  const auto* join = dynamic_cast<const ArithmeticNode*>(&node);
  return join != nullptr && join->op() == BinaryOp::Add &&
         collectJoinedNames(join->left(), names) && collectJoinedNames(join->right(), names);
}

// The names of UPPER(x + y + ...), the right side of the free-text filter;
// empty for any other text.
std::vector<const NameNode*> upperOfJoinedNames(const Node& node) {
  std::vector<const NameNode*> names;
  const auto* upper = dynamic_cast<const TextFunctionNode*>(&node);
  const Node* argument = upper != nullptr ? upper->upperArgument() : nullptr;
  if (argument == nullptr || !collectJoinedNames(*argument, names)) names.clear();
  return names;
}

}  // namespace

NodePtr makeBinary(BinaryOp op, NodePtr left, NodePtr right) {
  switch (op) {
    case BinaryOp::Add:
    case BinaryOp::Subtract:
    case BinaryOp::Multiply:
    case BinaryOp::Divide:
    case BinaryOp::Modulo:
    case BinaryOp::Power:
      return std::make_unique<ArithmeticNode>(op, std::move(left), std::move(right));
    case BinaryOp::Contains: {
      std::vector<const NameNode*> joined = upperOfJoinedNames(*right);
      return std::make_unique<ContainsNode>(std::move(left), std::move(right), std::move(joined));
    }
    case BinaryOp::And:
    case BinaryOp::Or: return std::make_unique<LogicalNode>(op, std::move(left), std::move(right));
    default: return std::make_unique<CompareNode>(op, std::move(left), std::move(right));
  }
}

NodePtr makeSubscript(NodePtr base, std::vector<NodePtr> indexes) {
  return std::make_unique<SubscriptNode>(std::move(base), std::move(indexes));
}

namespace {

// A call names `full` when it is spelled out or cut to four letters or more.
bool callNames(std::string_view called, std::string_view full) {
  if (called.size() < 4) return called == full;
  return called.size() <= full.size() && full.substr(0, called.size()) == called;
}

}  // namespace

NodePtr makeCall(std::string name, std::vector<NodePtr> args, ExpressionSource source) {
  if (name == "IIF" || name == "IF") {
    if (args.size() != 3) throw RuntimeError(ErrorKind::ExpressionError, name);
    return std::make_unique<IifNode>(std::move(args[0]), std::move(args[1]), std::move(args[2]));
  }
  if (callNames(name, "TYPE")) {
    if (args.size() != 1) throw RuntimeError(ErrorKind::ExpressionError, name);
    return std::make_unique<TypeNode>(std::move(args[0]), source);
  }
  static constexpr struct {
    const char* name;
    TextFunction function;
  } kTextFunctions[] = {
      {"UPPER", TextFunction::Upper},   {"LOWER", TextFunction::Lower},
      {"TRIM", TextFunction::Trim},     {"RTRIM", TextFunction::Trim},
      {"LTRIM", TextFunction::LTrim},   {"ALLTRIM", TextFunction::AllTrim},
      {"SUBSTR", TextFunction::Substr}, {"LEFT", TextFunction::Left},
      {"RIGHT", TextFunction::Right},   {"DTOS", TextFunction::Dtos},
  };
  for (const auto& entry : kTextFunctions) {
    if (callNames(name, entry.name)) {
      return std::make_unique<TextFunctionNode>(entry.function, entry.name, std::move(args));
    }
  }
  if (source == ExpressionSource::Data && findPureFunction(name) == nullptr) {
    throw RuntimeError(ErrorKind::ExpressionError, name);
  }
  return std::make_unique<CallNode>(std::move(name), std::move(args), source);
}

NodePtr makeMacro(std::string text) { return std::make_unique<MacroNode>(std::move(text)); }

bool containsMacro(std::string_view text) {
  LiteralTracker literals;
  for (char c : text) {
    if (!literals.step(c) && c == '&') return true;
  }
  return false;
}

}  // namespace tobrix::expr
