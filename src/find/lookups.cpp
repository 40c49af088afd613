// Choices 1 to 4: the lookups by the beginning of a key, typed or picked.
#include "find/catalogue.h"
#include "find/custedit.h"
#include "find/find_choices.h"
#include "find/not_found_message.h"
#include "find/pickit.h"
#include "find/trimmed_text.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"

namespace tobrix {

namespace {

struct TypedLookup {
  const char* index;
  const char* prompt;    // at row 21, column 2; the field follows it
  const char* hint;      // at row 22, column 5
  const char* argument;  // for CUSTEDIT, which does not use it
};

// SEEK lands on the first key that begins with the typed text; SOFTSEEK is
// off here, so a text no key begins with gives end of file.
void lookUp(const TypedLookup& lookup) {
  table::WorkArea& area = find::catalogue();
  area.closeIndexes();
  area.setIndex(lookup.index);
  area.goTop();
  Value& findname = memvars().assign("FINDNAME", Value::character(std::string(10, ' ')));
  screen().writeAt(21, 2, lookup.prompt);
  getList().addVariable(21, screen().col() + 1, "FINDNAME");
  screen().writeAt(22, 5, lookup.hint);
  getList().read();
  if (LASTKEY() == key::kEsc) return;
  area.seek(Value::character(find::upperTrimmed(findname.text())));
  if (area.eof()) {
    find::notFoundMessage(23);
    return;
  }
  CUSTEDIT(lookup.argument);
}

}  // namespace

void programNameLookup() {
  lookUp({"NAME", "Enter first few letters of the program's name: ",
          "(Leave blank to browse programs starting from first)", ""});
}

void vendorLookup() {
  lookUp({"VENDOR", "Enter the first few letters of the vendor's name: ",
          "(Leave blank to browse starting from first vendor)", ""});
}

// The picker opens again after each product shown, on the type picked
// last, until Esc.
void fileTypeLookup() {
  Value& item = memvars().assign("ITEM", Value::numeric(1));
  for (;;) {
    Value& findname = memvars().assign("FINDNAME", Value::character(std::string(10, ' ')));
    PICKIT(findname, item);
    table::WorkArea& area = find::catalogue();
    if (LASTKEY() == key::kEsc) break;
    area.closeIndexes();
    area.setIndex("TYPE");
    area.goTop();
    area.seek(Value::character(find::upperTrimmed(findname.text())));
    if (area.eof()) {
      screen().clearToEndOfRow(23, 0);
      screen().clearToEndOfRow(24, 0);
      find::notFoundMessage(23);
    } else {
      CUSTEDIT("");
    }
  }
}

void libraryNameLookup() {
  lookUp({"LIBNAME", "Enter first few letters of the programs' library name: ",
          "(Leave blank to browse starting with first file)", " "});
}

}  // namespace tobrix
