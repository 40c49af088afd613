#pragma once

namespace tobrix {

// Asks where the current product's archive is and where to copy it,
// remembers both answers in DEFAULT.MEM and copies the archive.
void FCOPY();

}  // namespace tobrix
