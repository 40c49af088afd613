#include "files/fcopy.h"

namespace tobrix {

// Placeholder until copying an archive is built.
void FCOPY() {}

}  // namespace tobrix
