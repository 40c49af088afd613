// Compiles and evaluates arbitrary expression text against a few variables
// and a two-field record; any outcome but a runtime error is a fault. The
// same text is then compiled as a stored index key would be: there, reaching
// a function that acts (the traps below) or a variable is a fault too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/expr.h"
#include "runtime/lang/fields.h"
#include "runtime/lang/functions.h"
#include "runtime/lang/memvars.h"

namespace {

using namespace tobrix;

class Record : public FieldResolver {
 public:
  bool findField(std::string_view alias, std::string_view name, FieldRef& out) override {
    if (!alias.empty() && alias != "KORVEN") return false;
    if (name == "NAME") {
      out = FieldRef{1, 0, 'C', 10, 0};
      return true;
    }
    if (name == "DISKNUM") {
      out = FieldRef{1, 1, 'N', 3, 0};
      return true;
    }
    return false;
  }
  std::uint64_t generation() const override { return 1; }
  Value fieldValue(const FieldRef& field) override {
    return field.index == 0 ? Value::character("Zipper    ") : Value::numeric(12, 3, 0);
  }
  void appendFieldText(const FieldRef&, std::string& out) override { out += "Zipper    "; }
};

// Set while a key compiled from file text is evaluated.
bool evaluatingData = false;

// Stand-ins for the functions that touch files, folders and the keyboard.
void registerTraps() {
  for (const char* name : {"FCREATE", "MD", "CD", "FILE", "INKEY", "SETDRV", "ADIR", "DATE"}) {
    registerFunction(name, [](std::span<const Value>) -> Value {
      if (evaluatingData) std::abort();
      return Value::numeric(0);
    });
  }
}

template <typename Body>
void tolerate(Body body) {
  try {
    body();
  } catch (const RuntimeError&) {
  }
}

void setUp() {
  static Record record;
  setFieldResolver(&record);
  registerTraps();
  static ProcedureFrame main("FUZZ");
  Memvars& vars = memvars();
  vars.assign("TEXT", Value::character("DISK"));
  vars.assign("EXPR", Value::character("text$uppe(name)"));
  vars.assign("N", Value::numeric(3));
  vars.assign("D", Value::date(2450000));
  vars.assign("L", Value::logical(true));
  Value& a = vars.assign("A", Value::array(2));
  a.elements()[0] = Value::numeric(1);
  a.elements()[1] = Value::character("x");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (ExpressionSource source : {ExpressionSource::Program, ExpressionSource::Data}) {
    evaluatingData = source == ExpressionSource::Data;
    tolerate([&] {
      auto compiled = evaluatingData ? compileDataExpression(text) : compileExpression(text);
      tolerate([&] { evaluate(*compiled); });
      tolerate([&] { evaluateCondition(*compiled); });
      std::string out;
      tolerate([&] { evaluateInto(*compiled, out); });
    });
  }
  evaluatingData = false;
  return 0;
}
