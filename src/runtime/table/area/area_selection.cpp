/*
 * Makes a work area current for one scope, then restores the previous one.
 */
#include "runtime/table/area/area_selection.h"

namespace tobrix::table {

AreaSelection::Focus::Focus(AreaSelection& selection, int number)
    : selection_(selection), previous_(selection.current_) {
  if (number != previous_) {
    selection_.current_ = number;
    selection_.changed();
  }
}

AreaSelection::Focus::~Focus() {
  // Tests the number current now, so a switch made inside the scope is undone too.
  if (selection_.current_ != previous_) {
    selection_.current_ = previous_;
    selection_.changed();
  }
}

}  // namespace tobrix::table
