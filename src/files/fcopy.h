#pragma once

namespace tobrix {

// Asks where the current product's archive is and where to copy it,
// remembers both answers in DEFAULT.MEM, copies the archive and shows the
// copy's outcome until a key is pressed.
void FCOPY();

}  // namespace tobrix
