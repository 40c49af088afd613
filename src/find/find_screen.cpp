#include "find/find_screen.h"

#include "runtime/lang/memvars.h"
#include "runtime/lang/text_case.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/workspace.h"

namespace tobrix::find {

void setColourOf(std::string_view variable) {
  const Value* value = memvars().find(variable);
  if (value && value->isCharacter()) screen().setColour(value->text());
}

std::string textOf(std::string_view variable) {
  const Value* value = memvars().find(variable);
  return value && value->isCharacter() ? value->text() : std::string();
}

std::string trimmed(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

std::string upperTrimmed(std::string_view text) {
  std::string result = trimmed(text);
  toUpperAscii(result.data(), result.size());
  return result;
}

table::WorkArea& catalogue() {
  table::Workspace& workspace = table::Workspace::instance();
  workspace.select("KORVEN");
  return workspace.current();
}

void notFoundMessage(int row) {
  screen().writeAt(row, 5, "Not found; Strike any key to continue...");
  keyboard().flush();
  memvars().assign("M", Value::numeric(keyboard().waitKey()));
}

}  // namespace tobrix::find
