/*
 * Runs expression texts through the compiler and evaluator and compares the typed result, or the
 * kind and name of the error, with tables of cases. Ordinary expressions see memory variables,
 * registered functions and, in the later tests, the fields of a fake table; data expressions are
 * held to fields and pure functions. Memory variables and the exact setting are shared by the
 * whole process, so the base fixture resets them around each test. Counters in the fake table and
 * in registered functions show which path an evaluation took, which the result alone would not
 * reveal.
 */
#include "runtime/lang/expr.h"

#include <gtest/gtest.h>

#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/fake_fields.h"
#include "runtime/lang/functions.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/settings.h"

namespace tobrix {
namespace {

// The result as "type:value": C:text, N:number with its decimals, D:YYYYMMDD,
// L:T/F, U: for NIL, so that a table of cases can say both at once.
std::string show(const Value& v) {
  // Numbers are formatted 30 columns wide with the value's own decimals, then stripped of the
  // leading blanks, so a wrong decimal count fails a case just as a wrong value does: 3.5 with two
  // decimals shows as N:3.50.
  switch (v.type()) {
    case ValueType::Character: return "C:" + v.text();
    case ValueType::Numeric: {
      std::string s = formatNumber(v.number(), 30, v.decimals());
      return "N:" + s.substr(s.find_first_not_of(' '));
    }
    case ValueType::Date: return "D:" + dtos(v.julian());
    case ValueType::Logical: return v.flag() ? "L:T" : "L:F";
    case ValueType::Array: return "A:";
    case ValueType::Nil: break;
  }
  return "U:";
}

// Compiles and evaluates on the same call, so it sees the variables, fields and settings as they
// stand at that moment.
std::string run(const std::string& text) { return show(evaluateText(text)); }

// Gives the error's kind and, when the caller passes a string, its name. If nothing is thrown the
// test is marked failed and RunError comes back merely to have a value; name is then left
// untouched.
ErrorKind errorOf(const std::string& text, std::string* name = nullptr) {
  try {
    evaluateText(text);
  } catch (const RuntimeError& e) {
    if (name) *name = e.name();
    return e.kind();
  }
  ADD_FAILURE() << "no error from " << text;
  return ErrorKind::RunError;
}

// Both states are reset before and after: before, so that leftovers from other tests do not
// matter, and after, so that a test which sets exact on does not change the ones that follow.
class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memvars().clear();
    setExact(false);
  }
  void TearDown() override {
    memvars().clear();
    setExact(false);
  }
};

struct Case {
  const char* text;
  const char* expected;
};

TEST_F(ExpressionTest, ComparisonsWithExactOff) {
  // With exact off, = asks whether the left text begins with the right one, so the order of
  // operands matters: 'ABC' = 'AB' is true and 'AB' = 'ABC' false. The ordering operators follow
  // the same rule, which is why 'AB' >= 'A' holds and 'AB' > 'A' does not. == compares length and
  // blanks too. Characters compare as unsigned bytes, so chr(200) sorts after 'z', and an empty
  // date sorts before a real one.
  const Case cases[] = {
      {"'ABC' = 'AB'", "L:T"},
      {"'AB' = 'ABC'", "L:F"},
      {"'A' = ''", "L:T"},
      {"'' = 'A'", "L:F"},
      {"'' = ''", "L:T"},
      {"'AB' <> 'A'", "L:F"},
      {"'AB' # 'A'", "L:F"},
      {"'AB' != 'ABC'", "L:T"},
      {"'ABC' == 'AB'", "L:F"},
      {"'AB ' == 'AB'", "L:F"},
      {"'AB' == 'AB'", "L:T"},
      {"'AB' < 'ABC'", "L:T"},
      {"'AB' >= 'A'", "L:T"},
      {"'AB' > 'A'", "L:F"},
      {"'B' > 'AZ'", "L:T"},
      {"'a' < 'B'", "L:F"},
      {"chr(200) > 'z'", "L:T"},
      {"'AB ' = 'AB'", "L:T"},
      {"1 = 1.0", "L:T"},
      {"2 > 10", "L:F"},
      {".T. > .F.", "L:T"},
      {".t. = .T.", "L:T"},
      {"ctod('01/02/96') > ctod('12/31/95')", "L:T"},
      {"ctod('') < ctod('01/01/00')", "L:T"},
      {"NIL = NIL", "L:T"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(ExpressionTest, ComparisonsWithExactOn) {
  setExact(true);
  // With exact on, = ignores trailing blanks on either side but no longer accepts a mere prefix.
  // == still counts the blanks, and < gives the same answer here as with exact off.
  const Case cases[] = {
      {"'ABC' = 'AB'", "L:F"}, {"'AB  ' = 'AB'", "L:T"}, {"'AB' = 'AB  '", "L:T"},
      {"'A' = ''", "L:F"},     {"'AB ' == 'AB'", "L:F"}, {"'AB' < 'ABC'", "L:T"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(ExpressionTest, SubstringTest) {
  // An empty search text is not found, unlike std::string::find, which would find it at position
  // 0. The search respects case.
  const Case cases[] = {
      {"'' $ 'abc'", "L:F"},    {"'b' $ 'abc'", "L:T"}, {"'abcd' $ 'abc'", "L:F"},
      {"'abc' $ 'abc'", "L:T"}, {"'x' $ ''", "L:F"},    {"'B' $ 'abc'", "L:F"},
      {"' ' $ 'a b'", "L:T"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(ExpressionTest, MenuValidation) {
  // One compiled condition serves all the choices, because CHOICE is read at each evaluation. Byte
  // \xC8 is 200, so it passes through the second half of the condition. An empty choice fails both
  // halves: it is not found by $, and it does not begin with chr(200).
  auto valid = compileExpression("choice$'1234567890HRD' .or.choice=chr(200)");
  const struct {
    std::string choice;
    bool ok;
  } cases[] = {{"5", true}, {"H", true}, {"X", false}, {" ", false}, {"\xC8", true}, {"", false}};
  for (const auto& c : cases) {
    memvars().assign("CHOICE", Value::character(c.choice));
    EXPECT_EQ(evaluateCondition(*valid), c.ok) << c.choice;
  }
}

TEST_F(ExpressionTest, Operators) {
  // Powers group from the right and bind tighter than a leading minus: 2 ** 3 ** 2 is 2 ** 9 =
  // 512, and -2 ** 2 is -4. Minus between texts moves the left one's trailing blanks to the end,
  // so 'ab  ' - 'cd ' ends in 1 + 2 = 3 blanks. A false left side of .and. leaves the right
  // unevaluated, so the 1/0 there raises nothing. An empty date stays empty when days are added.
  const Case cases[] = {
      {"1 + 2 * 3", "N:7"},
      {"(1 + 2) * 3", "N:9"},
      {"7 / 2", "N:3.50"},
      {"7 % 3", "N:1"},
      {"2 ** 3 ** 2", "N:512"},
      {"-2 ** 2", "N:-4"},
      {"2 ^ 3", "N:8"},
      {"1.5 + 1.25", "N:2.75"},
      {"'ab' + 'cd'", "C:abcd"},
      {"'ab  ' - 'cd '", "C:abcd   "},
      {"'ab' - 'cd'", "C:abcd"},
      {"ctod('03/01/96') - 1", "D:19960229"},
      {"ctod('12/31/99') + 1", "D:20000101"},
      {"1 + ctod('12/31/99')", "D:20000101"},
      {"ctod('03/01/96') - ctod('02/01/96')", "N:29"},
      {"ctod('') + 5", "D:        "},
      {".not. .t.", "L:F"},
      {"!.f.", "L:T"},
      {".not. 1 = 2", "L:T"},
      {".t. .and. .f. .or. .t.", "L:T"},
      {".f. .and. 1/0 = 1", "L:F"},
      {".y. .and. .N.", "L:F"},
      {"1.and.", "expression error"},
      {"x", "undefined"},
  };
  for (const Case& c : cases) {
    std::string expected = c.expected;
    // These two words in the expected column stand for an error kind. They cannot be mistaken for
    // a result, since show puts a type letter and a colon in front.
    if (expected == "expression error") {
      EXPECT_EQ(errorOf(c.text), ErrorKind::ExpressionError) << c.text;
    } else if (expected == "undefined") {
      EXPECT_EQ(errorOf(c.text), ErrorKind::UndefinedIdentifier) << c.text;
    } else {
      EXPECT_EQ(run(c.text), expected) << c.text;
    }
  }
}

TEST_F(ExpressionTest, FunctionsAndTheirShortNames) {
  // Function names may be cut to four letters or more. Widths are clamped, not refused: str with a
  // negative width gives an empty text and a huge one stops at 255, while a number too wide for
  // its field becomes stars. Rounding goes away from zero and must repair binary fractions, since
  // 2.675 is stored slightly below its decimal value yet rounds to 2.68. Two-digit years fall in
  // the 1900s, so 05 is 1905. iif evaluates the chosen branch alone: its 1/0 raises an error just
  // when selected.
  const Case cases[] = {
      {"uppe('abc')", "C:ABC"},
      {"UPPER('a1b-z')", "C:A1B-Z"},
      {"lowe('ABC')", "C:abc"},
      {"subs('hello', 2, 3)", "C:ell"},
      {"substr('hello', 2)", "C:ello"},
      {"substr('hello', -3)", "C:llo"},
      {"substr('hello', 9)", "C:"},
      {"substr('hello', 0, 2)", "C:he"},
      {"left('abc', 5)", "C:abc"},
      {"righ('abc', 2)", "C:bc"},
      {"right('abc', -1)", "C:"},
      {"trim('ab  ')", "C:ab"},
      {"rtrim('  ab  ')", "C:  ab"},
      {"ltri('  ab ')", "C:ab "},
      {"allt('  a b  ')", "C:a b"},
      {"len('abc')", "N:3"},
      {"len('')", "N:0"},
      {"chr(65)", "C:A"},
      {"asc('A')", "N:65"},
      {"asc('')", "N:0"},
      {"str(12.5, 6, 2)", "C: 12.50"},
      {"str(3)", "C:         3"},
      {"str(123456789012)", "C:123456789012"},
      {"str(1234, 3)", "C:***"},
      {"str(2.5, 3)", "C:  3"},
      {"len(str(1, 5 - 1111111111111))", "N:0"},
      {"len(str(1, 1111111111111))", "N:255"},
      {"str(-2.5, 3)", "C: -3"},
      {"val('12.50')", "N:12.50"},
      {"val('  -7x')", "N:-7"},
      {"val('abc')", "N:0"},
      {"dtoc(ctod('02/29/96'))", "C:02/29/96"},
      {"dtoc(ctod('02/30/96'))", "C:  /  /  "},
      {"dtos(ctod('01/01/05'))", "C:19050101"},
      {"dtos(ctod(''))", "C:        "},
      {"empt('  ')", "L:T"},
      {"empty(0)", "L:T"},
      {"empty(ctod(''))", "L:T"},
      {"empty('a')", "L:F"},
      {"empty(.f.)", "L:T"},
      {"space(3)", "C:   "},
      {"repl('ab', 3)", "C:ababab"},
      {"replicate('ab', 0)", "C:"},
      {"iif(.t., 'a', 'b')", "C:a"},
      {"if(1 > 2, 'a', 1/0)", "zero divide"},
      {"iif(1 < 2, 'a', 1/0)", "C:a"},
      {"padr('ab', 4, '*')", "C:ab**"},
      {"padl('ab', 4)", "C:  ab"},
      {"padc('ab', 6)", "C:  ab  "},
      {"padr('abcdef', 3)", "C:abc"},
      {"padr(12, 4)", "C:12  "},
      {"at('b', 'abcb')", "N:2"},
      {"at('', 'abc')", "N:0"},
      {"rat('b', 'abcb')", "N:4"},
      {"stuff('abcdef', 2, 3, 'X')", "C:aXef"},
      {"stuff('abc', 9, 1, 'X')", "C:abcX"},
      {"int(-3.7)", "N:-3"},
      {"round(2.675, 2)", "N:2.68"},
      {"round(1234, -2)", "N:1200"},
      {"abs(-2)", "N:2"},
      {"max(1, 2)", "N:2"},
      {"min(ctod('01/01/96'), ctod('01/01/95'))", "D:19950101"},
      {"type('nosuchvar')", "C:U"},
      {"type('1 +')", "C:UE"},
      {"type('1')", "C:N"},
      {"type('date()')", "C:D"},
      {"valtype('x')", "C:C"},
      {"year(ctod('12/31/99'))", "N:1999"},
      {"month(ctod('12/31/99'))", "N:12"},
      {"day(ctod(''))", "N:0"},
      {"isalpha('a1')", "L:T"},
      {"isdigit('1a')", "L:T"},
      {"isupper('a')", "L:F"},
      {"islower('a')", "L:T"},
      {"transform('abc', '@!')", "C:ABC"},
      {"transform('abc', '!XX')", "C:Abc"},
      {"transform(3.5, '99.99')", "C: 3.50"},
      {"len(time())", "N:8"},
      {"date() - date()", "N:0"},
  };
  for (const Case& c : cases) {
    std::string expected = c.expected;
    if (expected == "zero divide") {
      EXPECT_EQ(errorOf(c.text), ErrorKind::ZeroDivide) << c.text;
    } else {
      EXPECT_EQ(run(c.text), expected) << c.text;
    }
  }
}

TEST_F(ExpressionTest, Errors) {
  // The name in an error depends on its kind: the operator or the full function name for a type
  // mismatch, the upper-cased identifier when it is undefined, and the whole source text for a
  // syntax error. A call by short name reports the full one, as uppe(1) gives UPPER, but an
  // unknown name stays as written apart from case: upp is too short and upperx is longer than the
  // function.
  const struct {
    const char* text;
    ErrorKind kind;
    const char* name;
  } cases[] = {
      {"1 + 'a'", ErrorKind::TypeMismatch, "+"},
      {"'a' + 1", ErrorKind::TypeMismatch, "+"},
      {"uppe(1)", ErrorKind::TypeMismatch, "UPPER"},
      {"'a' $ 1", ErrorKind::TypeMismatch, "$"},
      {"1 < 'a'", ErrorKind::TypeMismatch, "<"},
      {".t. .and. 1", ErrorKind::TypeMismatch, ""},
      {"nosuchvar", ErrorKind::UndefinedIdentifier, "NOSUCHVAR"},
      {"m->name", ErrorKind::UndefinedIdentifier, "NAME"},
      {"1 / 0", ErrorKind::ZeroDivide, ""},
      {"nosuchfn(1)", ErrorKind::MissingExternal, "NOSUCHFN"},
      {"upp('a')", ErrorKind::MissingExternal, "UPP"},
      {"upperx('a')", ErrorKind::MissingExternal, "UPPERX"},
      {"1 +", ErrorKind::ExpressionError, "1 +"},
      {"", ErrorKind::ExpressionError, ""},
      {"((1)", ErrorKind::ExpressionError, "((1)"},
      {"'abc", ErrorKind::ExpressionError, "'abc"},
      {"1 2", ErrorKind::ExpressionError, "1 2"},
      {".x.", ErrorKind::ExpressionError, ".x."},
      {"a := 1", ErrorKind::ExpressionError, "a := 1"},
      {"space(70000)", ErrorKind::StringOverflow, ""},
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_EQ(errorOf(c.text, &name), c.kind) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
  }
}

TEST_F(ExpressionTest, DeepNestingIsAnErrorNotACrash) {
  // Three shapes reach depth differently: nested parentheses, a long chain of one operator, and
  // repeated signs. The chain has no visible nesting, so a limit on parentheses alone would not
  // stop it.
  EXPECT_EQ(errorOf(std::string(5000, '(') + "1" + std::string(5000, ')')),
            ErrorKind::ExpressionError);
  std::string chain = "1";
  for (int i = 0; i < 5000; ++i) chain += "+1";
  EXPECT_EQ(errorOf(chain), ErrorKind::ExpressionError);
  EXPECT_EQ(errorOf(std::string(5000, '-') + "1"), ErrorKind::ExpressionError);
}

TEST_F(ExpressionTest, Arrays) {
  // Subscripts count from 1 while elements() counts from 0, so elements()[0] is a[1]. A comma is
  // the same as a second pair of brackets. a[1][1] is refused because a[1] holds the number 7.
  Value& a = memvars().assign("A", Value::array(2));
  a.elements()[0] = Value::numeric(7);
  a.elements()[1] = Value::array(1);
  a.elements()[1].elements()[0] = Value::character("x");
  memvars().assign("N", Value::numeric(1));
  EXPECT_EQ(run("a[1]"), "N:7");
  EXPECT_EQ(run("a[2][1]"), "C:x");
  EXPECT_EQ(run("a[2, 1]"), "C:x");
  EXPECT_EQ(run("len(a)"), "N:2");
  EXPECT_EQ(errorOf("a[3]"), ErrorKind::SubscriptRange);
  EXPECT_EQ(errorOf("a[0]"), ErrorKind::SubscriptRange);
  EXPECT_EQ(errorOf("n[1]"), ErrorKind::NotAnArray);
  EXPECT_EQ(errorOf("a[1][1]"), ErrorKind::NotAnArray);
}

TEST_F(ExpressionTest, MacroSubstitution) {
  memvars().assign("FNAME", Value::character("name"));
  memvars().assign("NAME", Value::character("Zip"));
  memvars().assign("EXT", Value::character("'NT'"));
  memvars().assign("SELF", Value::character("&self"));
  memvars().assign("NUM", Value::numeric(1));
  EXPECT_EQ(run("&fname"), "C:Zip");
  EXPECT_EQ(run("upper(&fname)"), "C:ZIP");
  // The dot ends the macro's name and is swallowed with it: &ext. becomes 'NT', and adding 'X'
  // gives NTX.
  EXPECT_EQ(run("&ext.+'X'"), "C:NTX");
  EXPECT_EQ(run("'&fname'"), "C:&fname");  // not inside literals
  EXPECT_EQ(run("[&fname]"), "C:&fname");
  // len(&fname) is len(name), the 3 letters of Zip; [a&b] is a literal whose & stays, also 3
  // characters.
  EXPECT_EQ(run("len(&fname) + len([a&b])"), "N:6");
  memvars().assign("FNAME", Value::character("len(name)"));
  EXPECT_EQ(run("&fname"), "N:3");  // substituted anew each time
  // SELF expands to itself, so the evaluator has to stop the expansion with an error instead of
  // following it forever.
  EXPECT_EQ(errorOf("&self"), ErrorKind::ExpressionError);
  EXPECT_EQ(errorOf("&num"), ErrorKind::TypeMismatch);
  EXPECT_EQ(errorOf("&nosuch"), ErrorKind::UndefinedIdentifier);
}

TEST_F(ExpressionTest, RegisteredFunctionsAreCalledByPrefix) {
  int calls = 0;
  // The result is 40 plus the argument count, so 40 and 42 show that the short call passed none
  // and the full call two.
  registerFunction("RECCOUNT", [&calls](std::span<const Value> args) {
    ++calls;
    return Value::numeric(static_cast<double>(args.size()) + 40);
  });
  EXPECT_EQ(run("recc()"), "N:40");
  EXPECT_EQ(run("RECCOUNT(1, 2)"), "N:42");
  EXPECT_EQ(calls, 2);
  std::string full;
  ASSERT_NE(findFunction("reccou", &full), nullptr);
  EXPECT_EQ(full, "RECCOUNT");
  // Three letters are too few even when just one function could be meant; the lookup yields null.
  EXPECT_EQ(findFunction("rec"), nullptr);
  // Compiled before the function exists, bound when first called.
  auto later = compileExpression("laterfn()");
  // The unknown function is an error at evaluation, not at compilation, and the failure is not
  // remembered: the same compiled object succeeds once LATERFN is registered.
  EXPECT_THROW(evaluate(*later), RuntimeError);
  registerFunction("LATERFN", [](std::span<const Value>) { return Value::logical(true); });
  EXPECT_TRUE(evaluateCondition(*later));
}

TEST_F(ExpressionTest, ConditionMustBeLogical) {
  auto e = compileExpression("1 + 1");
  // There is no conversion to a condition, so a non-zero number does not count as true. In the
  // same way evaluateInto takes text alone; on success it replaces the old contents of out instead
  // of adding to them.
  EXPECT_THROW(evaluateCondition(*e), RuntimeError);
  auto text = compileExpression("'a'");
  std::string out = "old";
  evaluateInto(*text, out);
  EXPECT_EQ(out, "a");
  auto number = compileExpression("1");
  EXPECT_THROW(evaluateInto(*number, out), RuntimeError);
}

TEST_F(ExpressionTest, CompiledOncePerText) {
  // The comparison is of the returned pointers: equal text shares one compiled expression. The
  // text is matched exactly, so a difference in case alone compiles another, though both mean the
  // same.
  EXPECT_EQ(compileExpression("uppe(name)"), compileExpression("uppe(name)"));
  EXPECT_NE(compileExpression("uppe(name)"), compileExpression("UPPE(name)"));
}

// Adds two areas to the clean state. This SetUp hides the base one, so it must call it to have the
// variables and the exact setting reset. Character values are padded to their field width, and the
// expected results below count on that padding.
class FieldExpressionTest : public ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    fields_.add(1, "KORVEN", "NAME", 'C', Value::character("Zipper    "), 10);
    fields_.add(1, "KORVEN", "VENDOR", 'C', Value::character("Acme Soft "), 10);
    fields_.add(1, "KORVEN", "DESCRIPTIO", 'M', Value::character("A disk tool"));
    fields_.add(1, "KORVEN", "RELDATE", 'D', Value::date(ctod("01/02/96")), 8);
    fields_.add(1, "KORVEN", "DISKNUM", 'N', Value::numeric(12, 3, 0), 3);
    fields_.add(2, "DBTYPES", "TYPE", 'C', Value::character("util"), 4);
  }
  testing::FakeFields fields_;
};

TEST_F(FieldExpressionTest, NamesAreFieldsFirstThenVariables) {
  memvars().assign("NAME", Value::character("variable"));
  memvars().assign("TYPE", Value::character("memvar type"));
  EXPECT_EQ(run("name"), "C:Zipper    ");
  EXPECT_EQ(run("NAME"), "C:Zipper    ");
  EXPECT_EQ(run("m->name"), "C:variable");
  // A field in another area is not found by its bare name, so the variable wins here and the alias
  // is needed to reach the field.
  EXPECT_EQ(run("type"), "C:memvar type");  // no TYPE field in the current area
  EXPECT_EQ(run("dbtypes->type"), "C:util");
  EXPECT_EQ(run("korven->disknum + 1"), "N:13");
  EXPECT_EQ(run("field->vendor"), "C:Acme Soft ");
  EXPECT_EQ(run("disknum <> 0"), "L:T");
  EXPECT_EQ(run("dtos(reldate)"), "C:19960102");
  std::string name;
  EXPECT_EQ(errorOf("korven->nosuch", &name), ErrorKind::UndefinedIdentifier);
  // The name keeps the alias, so the message shows which table was searched.
  EXPECT_EQ(name, "KORVEN->NOSUCH");
  EXPECT_EQ(errorOf("nosuch->name"), ErrorKind::UndefinedIdentifier);
  EXPECT_EQ(errorOf("uppe(disknum)"), ErrorKind::TypeMismatch);
  EXPECT_EQ(run("type('descriptio')"), "C:M");
  EXPECT_EQ(run("type('reldate')"), "C:D");
  EXPECT_EQ(run("type('korven->nosuch')"), "C:U");
}

TEST_F(FieldExpressionTest, BindingsAreKeptUntilTheGenerationChanges) {
  // The evaluator may keep where it found a name as long as generation() stays the same. set()
  // changes the value without a new generation, so the new text must appear with no further
  // lookup. select() starts a new generation, and the same compiled object must then find the
  // variable, and later the field again.
  auto key = compileExpression("uppe(name)");
  std::string out;
  evaluateInto(*key, out);
  EXPECT_EQ(out, "ZIPPER    ");
  int lookups = fields_.lookups;
  fields_.set("NAME", Value::character("other     "));
  evaluateInto(*key, out);
  EXPECT_EQ(out, "OTHER     ");
  EXPECT_EQ(fields_.lookups, lookups);
  fields_.select(2);  // no NAME field there: the variable is used
  memvars().assign("NAME", Value::character("var"));
  evaluateInto(*key, out);
  EXPECT_EQ(out, "VAR");
  fields_.select(1);
  evaluateInto(*key, out);
  EXPECT_EQ(out, "OTHER     ");
}

TEST_F(FieldExpressionTest, LongMemosJoinWithoutLimit) {
  // The memo is 70000 + 6 characters and is joined to itself, giving 140012, well past the length
  // at which space(70000) fails. The needle sits at the end of each copy, so a join cut short
  // would miss it.
  fields_.set("DESCRIPTIO", Value::character(std::string(70000, 'x') + "needle"));
  memvars().assign("TEXT", Value::character("NEEDLE"));
  EXPECT_TRUE(evaluateCondition(*compileExpression("text$uppe(descriptio+descriptio)")));
}

TEST_F(FieldExpressionTest, FreeTextFilter) {
  // The joined text is "ZIPPER    ACME SOFT A DISK TOOL". Blanks between fields are kept, so "R
  // AC" matches over the boundary with exactly four of them.
  auto filter = compileExpression("text$uppe(name+vendor+descriptio)");
  const struct {
    const char* text;
    bool match;
  } cases[] = {
      {"DISK", true},    {"ZIPPER", true},
      {"R    AC", true},  // across two fields, padding included
      {"TOOLS", false},  {"", false},
      {"disk", false},  // the search text is upper-cased by its caller
  };
  for (const auto& c : cases) {
    memvars().assign("TEXT", Value::character(c.text));
    EXPECT_EQ(evaluateCondition(*filter), c.match) << c.text;
  }
}

// The filter's shape, UPPER over joined fields, is searched without the
// tree; a literal at the end of the join sends the same search the general
// way. Both must agree on every record and text.
TEST_F(FieldExpressionTest, JoinedFieldsSearchAgreesWithTheGeneralWay) {
  auto joined = compileExpression("text$uppe(name+vendor+descriptio)");
  auto general = compileExpression("text$uppe(name+vendor+descriptio+'')");
  // \220 is byte 0x90 in octal; written as \x90 it would swallow the c of "cole", which is also a
  // hexadecimal digit. The bytes above 127 check that both ways treat them alike when
  // upper-casing.
  const struct {
    const char* name;
    const char* vendor;
    const char* description;
  } records[] = {
      {"Zipper    ", "Acme Soft ", "A disk tool"},
      {"          ", "          ", ""},  // blank fields, an empty memo
      {"Z\x82ro     ", "\220cole    ", "caf\x82 \xC8\xCD\xE1"},
      {"ABCDEFGHIJ", "KLMNOPQRST", "uvwxyz"},  // fields filled to their width
  };
  const char* texts[] = {
      "DISK",    "ZIPPER",  "R    AC",      "JK",   "TU", "JKLMNOPQRSTUVW", "\x82",        "\x90",
      "Z\x82RO", "Z\x90RO", "CAF\x82 \xC8", "disk", "",   "          ",     "          A", "A"};
  for (const auto& r : records) {
    fields_.set("NAME", Value::character(r.name));
    fields_.set("VENDOR", Value::character(r.vendor));
    fields_.set("DESCRIPTIO", Value::character(r.description));
    for (const char* text : texts) {
      memvars().assign("TEXT", Value::character(text));
      // The general way must leave the join counter alone, so it runs first and is checked by
      // itself. The direct way then adds exactly one, or none for an empty text, whose answer is
      // known without reading the fields.
      const int joins = fields_.joins;
      const bool expected = evaluateCondition(*general);
      EXPECT_EQ(fields_.joins, joins);
      EXPECT_EQ(evaluateCondition(*joined), expected) << r.name << " / " << text;
      EXPECT_EQ(fields_.joins, joins + (*text != '\0' ? 1 : 0));
    }
  }
  // Spot checks of the answers themselves.
  memvars().assign("TEXT", Value::character("JKLMNOPQRSTUVW"));
  // The fields still hold the last record. The text is J from NAME, all of VENDOR and UVW from the
  // memo, so it matches over two boundaries; the next text occurs nowhere in that record.
  EXPECT_TRUE(evaluateCondition(*joined));
  memvars().assign("TEXT", Value::character("Z\x82RO"));
  EXPECT_FALSE(evaluateCondition(*joined));
}

// A name of the join that is not a character or memo field takes the
// general way, with its answer or its error.
TEST_F(FieldExpressionTest, JoinsOfOtherNamesGoTheGeneralWay) {
  memvars().assign("TEXT", Value::character("PER    VAR"));
  memvars().assign("NOSUCH", Value::character("var"));
  const int joins = fields_.joins;
  // NOSUCH is a variable here, so the joined text is "ZIPPER    VAR". The counter stays put for
  // this case and for the two errors below.
  EXPECT_TRUE(evaluateCondition(*compileExpression("text$uppe(name+nosuch)")));
  EXPECT_EQ(errorOf("text$uppe(name+disknum)"), ErrorKind::TypeMismatch);
  EXPECT_EQ(errorOf("text$uppe(name+korven->nosuch)"), ErrorKind::UndefinedIdentifier);
  EXPECT_EQ(fields_.joins, joins);
  // The area changes under a compiled filter: NAME is a variable there.
  auto filter = compileExpression("text$uppe(name+vendor)");
  memvars().assign("TEXT", Value::character("R    AC"));
  EXPECT_TRUE(evaluateCondition(*filter));
  fields_.select(2);
  memvars().assign("NAME", Value::character("r    "));
  memvars().assign("VENDOR", Value::character("acme"));
  EXPECT_TRUE(evaluateCondition(*filter));
  // Just the evaluation in area 1 joined fields. In area 2 the variables gave "R    ACME" the
  // general way, from the same compiled object.
  EXPECT_EQ(fields_.joins, joins + 1);
}

// Text read from a file, such as an index's stored key.
std::string runData(const std::string& text) {
  return show(evaluate(*compileDataExpression(text)));
}

// Compilation is inside the try as well, because a data expression can be refused before it is
// ever evaluated.
ErrorKind dataErrorOf(const std::string& text, std::string* name = nullptr) {
  try {
    evaluate(*compileDataExpression(text));
  } catch (const RuntimeError& e) {
    if (name) *name = e.name();
    return e.kind();
  }
  ADD_FAILURE() << "no error from " << text;
  return ErrorKind::RunError;
}

TEST_F(FieldExpressionTest, DataExpressionsReachFieldsAndPureFunctionsOnly) {
  // Both registered functions bump this counter, so a zero at the end proves that no refused
  // expression got as far as calling one.
  int acted = 0;
  auto act = [&acted](std::span<const Value>) {
    ++acted;
    return Value::numeric(1);
  };
  registerFunction("FCREATE", act);
  registerFunction("MD", act);
  memvars().assign("TEXT", Value::character("DISK"));
  memvars().assign("EVIL", Value::character("str(fcreate('TOBRIX.DBF'))"));

  // Aliases, short function names and iif still work in data expressions. The padl case widens the
  // ten characters of VENDOR to 12 with two blanks in front.
  const Case accepted[] = {
      {"uppe(name)", "C:ZIPPER    "},
      {"dtos(reldate)+str(disknum,3)", "C:19960102 12"},
      {"korven->name+dbtypes->type+field->vendor", "C:Zipper    utilAcme Soft "},
      {"iif(disknum>0, left(name,3), 'no')", "C:Zip"},
      {"trans(disknum, '999')+padl(vendor, 12)", "C: 12  Acme Soft "},
      // TYPE compiles its text as data too: the call is not an expression here.
      {"type('fcreate(\"X\")')", "C:UE"},
  };
  for (const Case& c : accepted) EXPECT_EQ(runData(c.text), c.expected) << c.text;

  // Refusal looks at the whole text, not at the branch taken, so md is rejected under iif(.f.,
  // ...). Macros and the variable aliases are refused by name, and a bare name that is no field is
  // undefined even though a variable TEXT exists. date() is refused too: its result changes from
  // day to day, so it does not depend on the record alone.
  const struct {
    const char* text;
    ErrorKind kind;
    const char* name;
  } refused[] = {
      {"str(fcreate('TOBRIX.DBF'))", ErrorKind::ExpressionError, "FCREATE"},
      {"str(fcre('TOBRIX.DBF'))", ErrorKind::ExpressionError, "FCRE"},
      {"iif(.f., md('X'), name)", ErrorKind::ExpressionError, "MD"},  // even untaken
      {"name+&evil", ErrorKind::ExpressionError, "&"},
      {"name+m->text", ErrorKind::ExpressionError, "M"},
      {"name+memvar->text", ErrorKind::ExpressionError, "MEMVAR"},
      {"dtos(date())", ErrorKind::ExpressionError, "DATE"},
      {"nosuchfn(name)", ErrorKind::ExpressionError, "NOSUCHFN"},
      {"iif(.t., name, text)", ErrorKind::UndefinedIdentifier, "TEXT"},
      {"korven->text", ErrorKind::UndefinedIdentifier, "KORVEN->TEXT"},
  };
  for (const auto& c : refused) {
    std::string name;
    EXPECT_EQ(dataErrorOf(c.text, &name), c.kind) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
  }
  EXPECT_EQ(acted, 0);

  // In another area the same text names no field: refused there.
  auto key = compileDataExpression("uppe(name)");
  fields_.select(2);
  memvars().assign("NAME", Value::character("variable"));
  EXPECT_THROW(compileDataExpression("uppe(name)"), RuntimeError);
  // The key compiled in area 1 must not fall back to the variable NAME after the switch, as an
  // ordinary expression would.
  EXPECT_THROW(evaluate(*key), RuntimeError);
  // The program's own expressions still reach all of it.
  fields_.select(1);
  // fcreate returns 1, str makes it "1", and the variable adds DISK. This is the one call that
  // moves the counter.
  EXPECT_EQ(run("str(fcreate('X'), 1) + m->text"), "C:1DISK");
  EXPECT_EQ(acted, 1);
}

}  // namespace
}  // namespace tobrix
