#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/value.h"

namespace tobrix {

// A variable as a memory (.MEM) file holds it.
struct SavedVariable {
  std::string name;  // upper case, at most 10 characters
  Value value;       // character, numeric, date or logical
};

// The bytes of a memory file: one 32-byte header and the value per
// variable, then 1Ah. Variables of other types are left out; character
// values are cut to 65534 bytes, the most the length field can say.
std::string encodeMemoryFile(const std::vector<SavedVariable>& variables);

// The variables of a memory file, in file order. Reading stops at the end
// mark, at the first incomplete header, and at the first record that is
// damaged (a bad name, type or length, a value past the end, a number that
// is not finite): what came before it is kept, so a damaged file loses no
// more than it must and never stops the program.
std::vector<SavedVariable> decodeMemoryFile(std::string_view bytes);

// SAVE ALL LIKE: DOS-style wildcards, * any run and ? any one character,
// without regard to case. The empty mask matches every name.
bool matchesMask(std::string_view name, std::string_view mask);

// SAVE TO fileName ALL [LIKE | EXCEPT mask]: writes the visible variables
// whose names match (or, with `except`, do not match) the mask. ".MEM" is
// added when the name has no extension. The file is written beside the
// target under another name and then renamed over it, so a failure never
// leaves half a file. Open failures prompt for a retry; a full disk raises
// "disk full" (the old file stays as it was).
void saveMemory(std::string_view fileName, std::string_view mask = "", bool except = false,
                std::source_location where = std::source_location::current());

// The variables of a memory file (".MEM" added when the name has none), for
// a caller that picks what it takes. A file that cannot be opened prompts
// for a retry.
std::vector<SavedVariable> readMemory(std::string_view fileName,
                                      std::source_location where = std::source_location::current());

// RESTORE FROM fileName: assigns every variable the file holds and touches
// no other; a name no visible variable has becomes a private of the main
// procedure. A file that cannot be opened prompts for a retry.
void restoreMemory(std::string_view fileName,
                   std::source_location where = std::source_location::current());

}  // namespace tobrix
