#include "find/find_choices.h"

namespace tobrix {

// Placeholders until the lookups, searches and browse list are built.
void programNameLookup() {}
void vendorLookup() {}
void fileTypeLookup() {}
void libraryNameLookup() {}
void releaseDateSearch() {}
void changeDateSearch() {}
void browseByType() {}
void freeTextSearch() {}

}  // namespace tobrix
