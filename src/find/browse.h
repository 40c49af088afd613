#pragma once

namespace tobrix {

// BROWSE: the catalogue from its current record as a four-column list in
// the controlling index's order, until Enter or Esc (LASTKEY() tells
// which); the highlighted record stays current.
void BROWSE();

}  // namespace tobrix
