#pragma once

namespace tobrix {

// DISKLIST: TYPELIST.TXT, every product with an archive grouped under a
// banner per file type, each with its archive name, release date, disk
// number and wrapped description. Leaves the index TEMP on type and
// library name controlling the main table.
void DISKLIST();

// DISKLIST.TXT: one line per product from disk 1 on, in disk order, under
// the filter that is set. Leaves the main table without an index.
void listByDiskNumber();

}  // namespace tobrix
