#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/table/formats/text_line.h"

namespace tobrix::table {

class WorkArea;

// COPY TO a text file: every record the filter lets through, in the area's
// order, one line each (CR LF), memo fields left out; one 1Ah after the last
// line; no record gives an empty file. Streams one record at a time. The
// file `name` is replaced whole (a printer device is written straight); a
// file that does not come out whole is OutputIncomplete (see TextOutput).
// Leaves the area at end of file. Returns the number of lines written.
std::uint64_t copyToText(WorkArea& area, std::string_view name, TextFormat format);

}  // namespace tobrix::table
