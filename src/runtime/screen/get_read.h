#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/value.h"

namespace tobrix {

// SET SCOREBOARD: on, READ shows the insert mode and "Invalid date" on
// row 0; off, row 0 is left alone.
void setScoreboard(bool on);

// A display-only field: the value at its full width in the unselected
// colour (dates MM/DD/YY, numbers right-aligned at their width). The cursor
// ends one column after it.
void displayField(double row, double col, const Value& value);

// The pending edit fields (@ ... GET) and READ over them.
class GetList {
 public:
  // An edit field on a memory variable, found by name when READ starts.
  // "undefined identifier NAME" when no such variable is visible.
  void addVariable(double row, double col, std::string_view name, std::string_view picture = {},
                   std::string_view valid = {},
                   std::source_location where = std::source_location::current());
  // An edit field on a value the caller keeps alive until READ ends.
  void add(double row, double col, Value& target, std::string_view picture = {},
           std::string_view valid = {});

  // READ: edits the fields in order until the last one is left, or Esc,
  // PgUp, PgDn or Ctrl-W. Character, date, numeric and logical values can be
  // edited. Picture "!" or "@!" upper-cases typed letters; "@S<n>" shows
  // n columns of the text, which scrolls within them with the cursor, while
  // the value keeps its whole length. A VALID
  // expression (text) is tested whenever a field is left except by Esc, and
  // while it is false the cursor stays in the field; a date that does not
  // exist cannot be left either. Typing into the last position leaves the
  // field. Esc keeps the value the current field had. The fields are
  // cleared afterwards. Returns true when a value was changed.
  bool read(std::source_location where = std::source_location::current());

  // CLEAR GETS.
  void clear() { fields_.clear(); }
  std::size_t size() const { return fields_.size(); }

 private:
  struct Field {
    int row = 0;
    int col = 0;
    std::string name;         // the memory variable, or empty
    Value* target = nullptr;  // the value edited (set from `name` by READ)
    std::string picture;
    std::string valid;
    int scroll = 0;  // columns shown of a scrolling field, 0 for all
  };
  void draw(const Field& field, bool active) const;

  std::vector<Field> fields_;
};

GetList& getList();

}  // namespace tobrix
