#include "runtime/lang/settings.h"

namespace tobrix {

namespace {
bool exact = false;
}

void setExact(bool on) { exact = on; }
bool exactOn() { return exact; }

}  // namespace tobrix
