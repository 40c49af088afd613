#include "reports/creport.h"

namespace tobrix {

// Placeholder until the reports menu is built.
void CREPORT() {}

}  // namespace tobrix
