#pragma once

namespace tobrix {

// The two exports of the main table under its filter and in its order, memo
// fields left out: DATABASE.COL, every field at its full width, and
// DATABASE.DEL, comma-separated with the texts in double quotes.
void exportColumnar();
void exportDelimited();

}  // namespace tobrix
