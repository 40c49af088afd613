#pragma once

namespace tobrix {

// The main menu's finding and browsing choices. Each runs with the
// catalogue current, opens the index it needs, and returns to the menu
// with no filter left on the catalogue.

void programNameLookup();  // choice 1
void vendorLookup();       // choice 2
void fileTypeLookup();     // choice 3
void libraryNameLookup();  // choice 4
void releaseDateSearch();  // choice 5
void changeDateSearch();   // choice 6
void browseByType();       // choice 7
void freeTextSearch();     // choice 8

}  // namespace tobrix
