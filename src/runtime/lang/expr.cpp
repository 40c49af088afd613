/*
 * Compiles expression text into a tree of nodes and evaluates it. The Lexer cuts the text into
 * tokens, the Parser builds the tree by recursive descent with one method per precedence level,
 * and the result is kept in a cache by its text. Program and data expressions have separate
 * caches: a data expression may name only fields, and those are checked against the current field
 * resolver at each compile call. Text containing a macro skips lexer and parser and becomes a
 * single macro node. The public functions open a CallSite first, so that errors carry the caller's
 * line.
 */
#include "runtime/lang/expr.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/expr_nodes.h"
#include "runtime/lang/fields.h"
#include "runtime/lang/memvars.h"
#include "text/ascii.h"

namespace tobrix {

using expr::BinaryOp;
using expr::NameKind;
using expr::NodePtr;
using expr::UnaryOp;

Expression::Expression(std::string text, std::unique_ptr<expr::Node> root,
                       std::vector<FieldName> names)
    : text_(std::move(text)), root_(std::move(root)), names_(std::move(names)) {}

// Defined here, after expr_nodes.h is included, because destroying the unique_ptr needs the
// complete Node type.
Expression::~Expression() = default;

namespace {

enum class Tok {
  End,
  Number,
  String,
  Name,
  True,
  False,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Arrow,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  Power,
  Dollar,
  Equal,
  ExactEqual,
  NotEqual,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  And,
  Or,
  Not,
};

struct Token {
  Tok kind = Tok::End;
  std::string text;  // name (upper case) or string contents
  double number = 0;
  int digits = 0;  // before the decimal point
  int decimals = 0;
};

bool isNameStart(char c) { return isAsciiLetter(c) || c == '_'; }
bool isNameChar(char c) { return isNameCharacter(c); }

// The error names the whole expression, not the place in it where reading stopped.
[[noreturn]] void syntaxError(std::string_view text) {
  throw RuntimeError(ErrorKind::ExpressionError, std::string(text));
}

// Turns the text into a token list that always ends with an End token. The parser relies on that,
// as it looks at the current token without checking for the end of the list. The text is only
// viewed and must outlive the lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::vector<Token> run() {
    std::vector<Token> tokens;
    for (;;) {
      // The previous token decides what an opening bracket means: in X[1] it follows a name and is
      // a subscript, while at the start, where End is passed, [ABC] is a string.
      Token t = next(tokens.empty() ? Tok::End : tokens.back().kind);
      bool end = t.kind == Tok::End;
      tokens.push_back(std::move(t));
      if (end) return tokens;
    }
  }

 private:
  // Past the end this gives a NUL, which matches no operator or digit, so callers can look ahead
  // without a bounds check.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }

  // After one of these an opening bracket is a subscript, not a string.
  static bool endsOperand(Tok kind) {
    return kind == Tok::Name || kind == Tok::RParen || kind == Tok::RBracket;
  }

  Token next(Tok previous) {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    Token t;
    if (pos_ >= text_.size()) return t;
    char c = text_[pos_];
    // Tested before the dot words, so that .5 is a number while .T. goes on to dotWord.
    if (isAsciiDigit(c) || (c == '.' && isAsciiDigit(peek(1)))) {
      return number();
    }
    if (isNameStart(c)) {
      std::size_t start = pos_;
      while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
      t.kind = Tok::Name;
      t.text.assign(text_.substr(start, pos_ - start));
      for (char& ch : t.text) ch = upperAscii(ch);
      return t;
    }
    if (c == '"' || c == '\'' || (c == '[' && !endsOperand(previous))) {
      char close = c == '[' ? ']' : c;
      // There is no escape character: a string ends at the first closing delimiter, so one that
      // contains a double quote has to be written with single quotes or brackets.
      std::size_t end = text_.find(close, pos_ + 1);
      if (end == std::string_view::npos) syntaxError(text_);
      t.kind = Tok::String;
      t.text.assign(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return t;
    }
    if (c == '.') return dotWord();
    // The character is consumed before the switch, so peek() in the cases below sees the one after
    // it.
    ++pos_;
    switch (c) {
      case '(': t.kind = Tok::LParen; break;
      case ')': t.kind = Tok::RParen; break;
      case '[': t.kind = Tok::LBracket; break;
      case ']': t.kind = Tok::RBracket; break;
      case ',': t.kind = Tok::Comma; break;
      case '+': t.kind = Tok::Plus; break;
      case '-':
        // The arrow wins over a minus followed by a greater-than sign, so A->B is one field
        // reference and not a comparison.
        if (peek() == '>') {
          ++pos_;
          t.kind = Tok::Arrow;
        } else {
          t.kind = Tok::Minus;
        }
        break;
      case '*':
        if (peek() == '*') {
          ++pos_;
          t.kind = Tok::Power;
        } else {
          t.kind = Tok::Star;
        }
        break;
      case '^': t.kind = Tok::Power; break;
      case '/': t.kind = Tok::Slash; break;
      case '%': t.kind = Tok::Percent; break;
      case '$': t.kind = Tok::Dollar; break;
      case '#': t.kind = Tok::NotEqual; break;
      case '=':
        if (peek() == '=') {
          ++pos_;
          t.kind = Tok::ExactEqual;
        } else {
          t.kind = Tok::Equal;
        }
        break;
      case '!':
        if (peek() == '=') {
          ++pos_;
          t.kind = Tok::NotEqual;
        } else {
          t.kind = Tok::Not;
        }
        break;
      case '<':
        if (peek() == '=') {
          ++pos_;
          t.kind = Tok::LessEqual;
        } else if (peek() == '>') {
          ++pos_;
          t.kind = Tok::NotEqual;
        } else {
          t.kind = Tok::Less;
        }
        break;
      case '>':
        if (peek() == '=') {
          ++pos_;
          t.kind = Tok::GreaterEqual;
        } else {
          t.kind = Tok::Greater;
        }
        break;
      default: syntaxError(text_);
    }
    return t;
  }

  Token number() {
    Token t;
    t.kind = Tok::Number;
    std::size_t start = pos_;
    while (isAsciiDigit(peek())) ++pos_;
    // The caps of 300 here and 15 for the decimals limit only the display width; the value is
    // converted from all the digits written.
    t.digits = static_cast<int>(std::min<std::size_t>(pos_ - start, 300));
    // "1.and." is the number 1 followed by .AND.: a dot is a decimal point
    // only when a digit follows it.
    if (peek() == '.' && isAsciiDigit(peek(1))) {
      ++pos_;
      std::size_t fraction = pos_;
      while (isAsciiDigit(peek())) ++pos_;
      t.decimals = static_cast<int>(std::min<std::size_t>(pos_ - fraction, 15));
    }
    std::string digits(text_.substr(start, pos_ - start));
    t.number = std::strtod(digits.c_str(), nullptr);
    return t;
  }

  // .T. .F. .Y. .N. .AND. .OR. .NOT.
  Token dotWord() {
    std::size_t close = text_.find('.', pos_ + 1);
    // The longest word, .AND., closes four places after its first dot, so a closing dot further
    // than five away belongs to something else.
    if (close == std::string_view::npos || close - pos_ > 5) syntaxError(text_);
    std::string word(text_.substr(pos_ + 1, close - pos_ - 1));
    for (char& ch : word) ch = upperAscii(ch);
    Token t;
    if (word == "T" || word == "Y") {
      t.kind = Tok::True;
    } else if (word == "F" || word == "N") {
      t.kind = Tok::False;
    } else if (word == "AND") {
      t.kind = Tok::And;
    } else if (word == "OR") {
      t.kind = Tok::Or;
    } else if (word == "NOT") {
      t.kind = Tok::Not;
    } else {
      syntaxError(text_);
    }
    pos_ = close + 1;
    return t;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Precedence, lowest first: .OR., .AND., .NOT., comparisons and $, + -,
// * / %, unary + -, ** (right to left), subscripts.
class Parser {
 public:
  Parser(std::string_view text, std::vector<Token> tokens, ExpressionSource source)
      : text_(text), tokens_(std::move(tokens)), source_(source) {}

  // Data expressions: the names met, all of which must be fields.
  std::vector<Expression::FieldName> takeNames() { return std::move(names_); }

  // A token left over after a full expression is an error, so "1 2" does not pass as 1.
  NodePtr parse() {
    NodePtr root = orExpr();
    if (peek().kind != Tok::End) fail();
    return root;
  }

 private:
  // Deep nesting would exhaust the stack in the parser and in evaluation.
  static constexpr int kMaxDepth = 200;
  // Counts one level for as long as it lives. It stands in orExpr, which every parenthesis,
  // argument and index goes through, and wherever an operator method calls itself. The outermost
  // orExpr takes one level, so 199 nested parentheses pass and 200 fail. If the constructor fails
  // the destructor does not run, but the throw ends the parse anyway.
  struct Nest {
    explicit Nest(Parser& p) : parser(p) {
      if (++parser.depth_ > kMaxDepth) parser.fail();
    }
    ~Nest() { --parser.depth_; }
    Parser& parser;
  };

  [[noreturn]] void fail() const { syntaxError(text_); }
  const Token& peek() const { return tokens_[pos_]; }
  // Moves the token out of the list, so its text can be read only once; the parser never steps
  // back.
  Token take() { return std::move(tokens_[pos_++]); }
  bool accept(Tok kind) {
    if (peek().kind != kind) return false;
    ++pos_;
    return true;
  }
  void expect(Tok kind) {
    if (!accept(kind)) fail();
  }
  // Left-leaning chains (a+b+c+...) nest as deeply as they are long.
  NodePtr chain(BinaryOp op, NodePtr left, NodePtr right) {
    // The count covers the whole expression and never goes down, so 800 operators and subscripts
    // together are the limit, however they are spread over it.
    if (++chainLength_ > kMaxDepth * 4) fail();
    return expr::makeBinary(op, std::move(left), std::move(right));
  }

  NodePtr orExpr() {
    Nest nest(*this);
    NodePtr left = andExpr();
    while (accept(Tok::Or)) left = chain(BinaryOp::Or, std::move(left), andExpr());
    return left;
  }

  NodePtr andExpr() {
    NodePtr left = notExpr();
    while (accept(Tok::And)) left = chain(BinaryOp::And, std::move(left), notExpr());
    return left;
  }

  // .NOT. takes a whole comparison as its operand: .NOT. A = B means .NOT. (A = B). The lexer
  // gives ! the same token, so it binds just as loosely.
  NodePtr notExpr() {
    if (accept(Tok::Not)) {
      Nest nest(*this);
      return expr::makeUnary(UnaryOp::Not, notExpr());
    }
    return relation();
  }

  // Comparisons chain from left to right, so A = B = C compares the result of A = B with C.
  NodePtr relation() {
    NodePtr left = additive();
    for (;;) {
      BinaryOp op;
      switch (peek().kind) {
        case Tok::Equal: op = BinaryOp::Equal; break;
        case Tok::ExactEqual: op = BinaryOp::ExactEqual; break;
        case Tok::NotEqual: op = BinaryOp::NotEqual; break;
        case Tok::Less: op = BinaryOp::Less; break;
        case Tok::LessEqual: op = BinaryOp::LessEqual; break;
        case Tok::Greater: op = BinaryOp::Greater; break;
        case Tok::GreaterEqual: op = BinaryOp::GreaterEqual; break;
        case Tok::Dollar: op = BinaryOp::Contains; break;
        default: return left;
      }
      ++pos_;
      left = chain(op, std::move(left), additive());
    }
  }

  NodePtr additive() {
    NodePtr left = multiplicative();
    for (;;) {
      if (accept(Tok::Plus)) {
        left = chain(BinaryOp::Add, std::move(left), multiplicative());
      } else if (accept(Tok::Minus)) {
        left = chain(BinaryOp::Subtract, std::move(left), multiplicative());
      } else {
        return left;
      }
    }
  }

  NodePtr multiplicative() {
    NodePtr left = unary();
    for (;;) {
      BinaryOp op;
      if (accept(Tok::Star)) {
        op = BinaryOp::Multiply;
      } else if (accept(Tok::Slash)) {
        op = BinaryOp::Divide;
      } else if (accept(Tok::Percent)) {
        op = BinaryOp::Modulo;
      } else {
        return left;
      }
      left = chain(op, std::move(left), unary());
    }
  }

  // The sign is applied after the power: -2**2 negates 2**2 and gives -4.
  NodePtr unary() {
    if (accept(Tok::Minus)) {
      Nest nest(*this);
      return expr::makeUnary(UnaryOp::Negate, unary());
    }
    if (accept(Tok::Plus)) {
      Nest nest(*this);
      return expr::makeUnary(UnaryOp::Plus, unary());
    }
    return power();
  }

  NodePtr power() {
    NodePtr base = postfix();
    if (accept(Tok::Power)) {
      Nest nest(*this);
      // The exponent is read by unary(), which allows 2**-1 and groups to the right: 2**3**2 is
      // 2**(3**2), or 2**9. The recursion is bounded by Nest rather than by the chain count.
      return expr::makeBinary(BinaryOp::Power, std::move(base), unary());
    }
    return base;
  }

  // A[1,2] becomes one subscript node with two indexes, A[1][2] two nested nodes with one each.
  NodePtr postfix() {
    NodePtr node = primary();
    while (accept(Tok::LBracket)) {
      std::vector<NodePtr> indexes;
      do {
        indexes.push_back(orExpr());
      } while (accept(Tok::Comma));
      expect(Tok::RBracket);
      // Each further pair of brackets nests the tree one level deeper without recursion here, so
      // it counts against the chain limit.
      if (++chainLength_ > kMaxDepth * 4) fail();
      node = expr::makeSubscript(std::move(node), std::move(indexes));
    }
    return node;
  }

  NodePtr primary() {
    // Taking the End token would leave the position past the list, but End falls to the default
    // case, which throws before anything looks at the next token.
    Token t = take();
    switch (t.kind) {
      case Tok::Number: {
        // Ten columns, or as many as the literal needs.
        int width = std::max(10, t.digits + (t.decimals > 0 ? t.decimals + 1 : 0));
        // 12345678.25 has 8 digits and 2 decimals and needs 8 + 2 + 1 = 11 columns; 3.5 needs only
        // 3 and gets 10.
        return expr::makeLiteral(Value::numeric(t.number, width, t.decimals));
      }
      case Tok::String: return expr::makeLiteral(Value::character(std::move(t.text)));
      case Tok::True: return expr::makeLiteral(Value::logical(true));
      case Tok::False: return expr::makeLiteral(Value::logical(false));
      case Tok::LParen: {
        NodePtr inner = orExpr();
        expect(Tok::RParen);
        // Parentheses leave no node of their own; they only shape the tree.
        return inner;
      }
      case Tok::Name: return name(std::move(t.text));
      default: fail();
    }
  }

  // The token after the name decides what it is: an opening parenthesis makes a call, an arrow a
  // qualified name, and anything else NIL or a bare name.
  NodePtr name(std::string name) {
    if (accept(Tok::LParen)) {
      std::vector<NodePtr> args;
      if (!accept(Tok::RParen)) {
        do {
          args.push_back(orExpr());
        } while (accept(Tok::Comma));
        expect(Tok::RParen);
      }
      // Only the first ten characters of a function name count, so ABCDEFGHIJKL calls ABCDEFGHIJ.
      // Field and variable names are passed on uncut.
      if (name.size() > 10) name.resize(10);
      return expr::makeCall(std::move(name), std::move(args), source_);
    }
    if (accept(Tok::Arrow)) {
      if (peek().kind != Tok::Name) fail();
      std::string field = take().text;
      if (name == "M" || name == "MEMVAR") {
        // An explicit variable reference can never be a field, so a data expression is refused
        // already at compile time.
        if (source_ == ExpressionSource::Data) throw RuntimeError(ErrorKind::ExpressionError, name);
        return expr::makeName(NameKind::Memvar, {}, field);
      }
      // The prefix is dropped and the field recorded with an empty alias, so the resolver is asked
      // for it just as for a bare name.
      if (name == "FIELD" || name == "_FIELD") return fieldName(NameKind::Field, {}, field);
      return fieldName(NameKind::Aliased, std::move(name), field);
    }
    if (name == "NIL") return expr::makeLiteral(Value());
    return fieldName(NameKind::Bare, {}, std::move(name));
  }

  NodePtr fieldName(NameKind kind, std::string alias, std::string name) {
    // Recorded for the check in compileDataExpression, in normalized form, while the node gets the
    // name as the lexer read it. A name used twice is recorded twice.
    if (source_ == ExpressionSource::Data) names_.push_back({alias, Memvars::normalize(name)});
    return expr::makeName(kind, std::move(alias), std::move(name), source_);
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  int chainLength_ = 0;
  ExpressionSource source_;
  std::vector<Expression::FieldName> names_;
};

std::shared_ptr<const Expression> parse(std::string_view text, ExpressionSource source) {
  if (expr::containsMacro(text)) {
    // What & substitutes is only known when it runs: no data expression.
    if (source == ExpressionSource::Data) throw RuntimeError(ErrorKind::ExpressionError, "&");
    // The text is stored unparsed, so a syntax error in it does not show at this point.
    return std::make_shared<const Expression>(std::string(text),
                                              expr::makeMacro(std::string(text)));
  }
  Lexer lexer(text);
  Parser parser(text, lexer.run(), source);
  NodePtr root = parser.parse();
  // The names are complete only once parse() has returned, since they are gathered while it runs.
  return std::make_shared<const Expression>(std::string(text), std::move(root), parser.takeNames());
}

// Being transparent, together with std::equal_to<>, it lets the cache be searched with a
// string_view without building a std::string for each lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// Compiled expressions by text. Bounded: when full it starts again, which
// costs a recompile of texts still in use, never a wrong result (holders
// keep their own reference).
class ExpressionCache {
 public:
  explicit ExpressionCache(ExpressionSource source) : source_(source) {}

  std::shared_ptr<const Expression> get(std::string_view text) {
    auto it = entries_.find(text);
    if (it != entries_.end()) return it->second;
    // A text that fails to compile throws here and is never stored, so it is parsed afresh, and
    // fails afresh, each time it is asked for.
    auto compiled = parse(text, source_);
    // With 512 texts held, the next new one empties the map and becomes its only entry.
    if (entries_.size() >= kCapacity) entries_.clear();
    entries_.emplace(std::string(text), compiled);
    return compiled;
  }

 private:
  static constexpr std::size_t kCapacity = 512;
  ExpressionSource source_;
  std::unordered_map<std::string, std::shared_ptr<const Expression>, TextHash, std::equal_to<>>
      entries_;
};

ExpressionCache& cache() {
  static ExpressionCache instance(ExpressionSource::Program);
  return instance;
}

// Kept apart from the program cache because the same text compiles differently: M->X is valid in a
// program expression and an error in a data one, and only data expressions record their names.
ExpressionCache& dataCache() {
  static ExpressionCache instance(ExpressionSource::Data);
  return instance;
}

}  // namespace

std::shared_ptr<const Expression> compileExpression(std::string_view text,
                                                    std::source_location where) {
  CallSite site(where);
  return cache().get(text);
}

std::shared_ptr<const Expression> compileDataExpression(std::string_view text,
                                                        std::source_location where) {
  CallSite site(where);
  std::shared_ptr<const Expression> compiled = dataCache().get(text);
  // Checked on every call: the same text may be a sound key on one table
  // and name a variable on another.
  FieldResolver* resolver = fieldResolver();
  for (const Expression::FieldName& n : compiled->names()) {
    FieldRef ref;
    // Without a resolver every name counts as undefined, while an expression that names nothing,
    // such as a literal, still passes. The reference found is discarded, as only its existence
    // matters here.
    if (resolver == nullptr || !resolver->findField(n.alias, n.name, ref)) {
      throw RuntimeError(ErrorKind::UndefinedIdentifier,
                         n.alias.empty() ? n.name : n.alias + "->" + n.name);
    }
  }
  return compiled;
}

Value evaluate(const Expression& expression, std::source_location where) {
  CallSite site(where);
  return expression.root().eval();
}

bool evaluateCondition(const Expression& expression, std::source_location where) {
  CallSite site(where);
  return expression.root().test();
}

void evaluateInto(const Expression& expression, std::string& out, std::source_location where) {
  CallSite site(where);
  // appendText adds to what is there, so the previous contents have to go first. A caller that
  // passes the same string each time can reuse its storage.
  out.clear();
  expression.root().appendText(out, "");
}

Value evaluateText(std::string_view text, std::source_location where) {
  CallSite site(where);
  // The pointer returned by get() lives until the end of this statement, so the tree survives its
  // evaluation even if the cache is emptied meanwhile.
  return cache().get(text)->root().eval();
}

}  // namespace tobrix
