#pragma once

namespace tobrix {

// Builds every index file of the catalogue and the type table, showing a
// label line that grows as each file is made. Leaves the catalogue current
// with NAME controlling it, on its first record.
void CINDEX();

// Removes, in the current directory (the program's), what a browser that
// was killed while it wrote one of its files left of it: the temporaries of
// the index files, the listings, the exports and DEFAULT.MEM that no
// running program holds. Start-up and CINDEX run it.
void removeLeftTemporaries();

}  // namespace tobrix
