#pragma once

#include <span>

#include "dos/file_services.h"
#include "runtime/lang/value.h"

namespace tobrix {

// DISPFILE(file, top, left, bottom, right, bar line, text attribute, bar
// attribute, ending keys, no bar, sideways step, line length): shows a text
// file in a window of the screen until Esc or an ending key. Returns the
// ending key as a one-character string, or "" when the file cannot be
// opened.
Value DISPFILE(std::span<const Value> args);

// The same on a file already open for reading; argument 1 (the name) is
// not looked at. The file stays open.
Value DISPFILE(dos::ReadOnlyFile& file, std::span<const Value> args);

}  // namespace tobrix
