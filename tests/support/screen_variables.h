#pragma once

#include <string>

#include "runtime/lang/memvars.h"

namespace tobrix::testing {

// The public variables every screen reads, set as the program sets them on a
// colour screen; `notice` stands where the edition's notice follows the title.
inline void declareScreenVariables(const std::string& notice = ", Test Edition") {
  for (const char* name : {"NORM", "HI", "REVERSE", "TITLE", "CNOTICE"})
    memvars().declarePublic(name);
  memvars().assign("NORM", Value::character("w/b"));
  memvars().assign("HI", Value::character("+gr/b"));
  memvars().assign("REVERSE", Value::character("n/w"));
  memvars().assign("TITLE", Value::character("Tobrix Products Directory"));
  memvars().assign("CNOTICE", Value::character(notice));
}

}  // namespace tobrix::testing
