#include "files/location_prompt.h"

#include <algorithm>

#include "runtime/lang/mem_file.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/text_case.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/screen.h"

namespace tobrix {

namespace {

// Room in a location field: far more than anyone types, while the field
// shows 30 columns of it.
constexpr std::size_t kLocationRoom = 254;

Value str(std::string text) { return Value::character(std::move(text)); }

// The location variables are publics of the main procedure; a caller
// without them gets a private one that was never set.
Value& locationVariable(std::string_view variable) {
  Value* location = memvars().find(variable);
  return location ? *location : memvars().assign(variable, Value::logical(false));
}

}  // namespace

void prepareLocation(std::string_view variable) {
  Value& location = locationVariable(variable);
  if (!location.isCharacter()) location = str("A:");
  std::string text = location.text();
  text.resize(std::max(text.size(), kLocationRoom), ' ');
  location = str(std::move(text));
}

void readLocation(std::string_view prompt, std::string_view variable) {
  screen().writeAt(5, 1, prompt);
  getList().addVariable(5, screen().col() + 1, variable, "@S30");
  getList().read();
}

void normaliseLocation(std::string_view variable) {
  Value& location = locationVariable(variable);
  std::string text(trimRight(location.isCharacter() ? std::string_view(location.text()) : ""));
  toUpperAscii(text.data(), text.size());
  for (int i = 0; i < 2 && text.ends_with('\\'); ++i) text.pop_back();
  location = str(std::move(text));
  saveMemory("DEFAULT", "DEF*");
}

std::string locationText(std::string_view variable) {
  const Value* location = memvars().find(variable);
  return location && location->isCharacter() ? location->text() : std::string();
}

}  // namespace tobrix
