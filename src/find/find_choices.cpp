#include "find/find_choices.h"

namespace tobrix {

// Placeholders until the searches and the browse list are built.
void releaseDateSearch() {}
void changeDateSearch() {}
void browseByType() {}
void freeTextSearch() {}

}  // namespace tobrix
