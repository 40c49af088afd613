#include "files/view.h"

namespace tobrix {

// Placeholder until reading an archive's documents is built.
void VIEW(Value&) {}

}  // namespace tobrix
