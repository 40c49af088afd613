#include "look/frame.h"

#include "runtime/lang/call_stack.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"

namespace tobrix {

void drawFullScreenFrame() { screen().box(0, 0, 24, 79, kFullScreenFrame); }

void TITLEBOX(int lines) {
  ProcedureFrame frame("TITLEBOX");
  screen().box(0, 0, lines + 1, 79, kTitleBandFrame);
}

// 40 - L/2 with the fraction dropped: an odd length starts half a column
// further left, so a 55-character text starts at column 12.
int centredColumn(std::size_t length) { return 40 - (static_cast<int>(length) + 1) / 2; }

void setColourOf(std::string_view variable) {
  const Value* value = memvars().find(variable);
  if (value && value->isCharacter()) screen().setColour(value->text());
}

int readMenuSelection(int row, std::string_view valid) {
  memvars().assign("CHOICE", Value::character("R"));
  screen().writeAt(row, 5, "Enter selection:");
  getList().addVariable(row, 22, "CHOICE", "!", valid);
  keyboard().flush();
  getList().read();
  return LASTKEY();
}

int CENTER(int row, std::string_view string) {
  ProcedureFrame frame("CENTER");
  // An empty text writes nothing, not even a cursor move.
  if (!string.empty()) screen().writeAt(row, centredColumn(string.size()), string);
  return 0;
}

}  // namespace tobrix
