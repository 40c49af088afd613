// Compiles and evaluates arbitrary expression text against a few variables
// and a two-field record; any outcome but a runtime error is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/expr.h"
#include "runtime/lang/fields.h"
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

void setUp() {
  static Record record;
  setFieldResolver(&record);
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
  try {
    auto compiled = compileExpression(text);
    try {
      evaluate(*compiled);
    } catch (const RuntimeError&) {
    }
    try {
      evaluateCondition(*compiled);
    } catch (const RuntimeError&) {
    }
    std::string out;
    try {
      evaluateInto(*compiled, out);
    } catch (const RuntimeError&) {
    }
  } catch (const RuntimeError&) {
  }
  return 0;
}
