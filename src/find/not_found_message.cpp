/*
 * Holds a failed lookup on the screen until a fresh key; the flush must precede the wait, or
 * typed-ahead keys would end it.
 */
#include "find/not_found_message.h"

#include "runtime/lang/memvars.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"

namespace tobrix::find {

void notFoundMessage(int row) {
  screen().writeAt(row, 5, "Not found; Strike any key to continue...");
  keyboard().flush();
  memvars().assign("M", Value::numeric(keyboard().waitKey()));
}

}  // namespace tobrix::find
