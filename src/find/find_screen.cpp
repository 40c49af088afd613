/*
 * Trims and upper-cases text, selects the catalogue's work area and shows a not-found prompt that
 * waits for a key.
 */
#include "find/find_screen.h"

#include "runtime/lang/memvars.h"
#include "runtime/lang/settings.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/workspace.h"
#include "text/ascii.h"

namespace tobrix::find {

std::string trimmed(std::string_view text) { return std::string(trimRight(text)); }

std::string upperTrimmed(std::string_view text) {
  std::string result = trimmed(text);
  // Converted in place by the code page's rules, so the trimmed length stays.
  toUpperIn(codePage(), result.data(), result.size());
  return result;
}

table::WorkArea& catalogue() {
  table::Workspace& workspace = table::Workspace::instance();
  workspace.select("KORVEN");
  return workspace.current();
}

void notFoundMessage(int row) {
  screen().writeAt(row, 5, "Not found; Strike any key to continue...");
  // Without this, a key typed ahead would dismiss the message before it could be read.
  keyboard().flush();
  memvars().assign("M", Value::numeric(keyboard().waitKey()));
}

}  // namespace tobrix::find
