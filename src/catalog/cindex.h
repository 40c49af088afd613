#pragma once

namespace tobrix {

// Builds every index file of the catalogue and the type table, showing a
// label line that grows as each file is made. Leaves the catalogue current
// with NAME controlling it, on its first record.
void CINDEX();

}  // namespace tobrix
