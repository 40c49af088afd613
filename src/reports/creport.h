#pragma once

namespace tobrix {

// The reports menu: the listings by type and by disk number, the two
// exports, and printing or reading the disc's README.
void CREPORT();

}  // namespace tobrix
