#include "files/dispfile.h"

namespace tobrix {

// Placeholder until the text viewer is built.
Value DISPFILE(std::span<const Value>) { return Value::character(""); }

}  // namespace tobrix
