/*
 * Binds the cursor, keyboard and colour queries to the names expressions call them by, each
 * through a small lambda that wraps the C++ function's result in a Value.
 */
#include "runtime/screen/screen_functions.h"

#include "runtime/lang/functions.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"

namespace tobrix {

void registerScreenFunctions() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  registerFunction("ROW", [](std::span<const Value>) { return Value::numeric(ROW(), 3); });
  registerFunction("COL", [](std::span<const Value>) { return Value::numeric(COL(), 3); });
  registerFunction("LASTKEY", [](std::span<const Value>) { return Value::numeric(LASTKEY(), 10); });
  registerFunction("INKEY", [](std::span<const Value> args) {
    // A missing argument and any negative number both become -1, so INKEY() sees one value for the
    // two cases.
    double seconds = missingArg(args, 0) ? -1 : numberArg(args, 0, "INKEY");
    return Value::numeric(INKEY(seconds < 0 ? -1 : seconds), 10);
  });
  registerFunction("ISCOLOR", [](std::span<const Value>) { return Value::logical(ISCOLOR()); });
}

}  // namespace tobrix
