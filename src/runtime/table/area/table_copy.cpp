/*
 * Writes the area's records as text lines, from its top to end of file in the area's current
 * order. The lines collect in one buffer that is written out whenever it is full enough, and the
 * area is left at end of file.
 */
#include "runtime/table/area/table_copy.h"

#include <string>

#include "runtime/table/area/work_area.h"
#include "runtime/table/formats/text_line.h"
#include "runtime/table/io/text_output.h"

namespace tobrix::table {

namespace {
// Lines are gathered into pieces of this size before they are written.
constexpr std::size_t kPieceBytes = 1024 * 1024;
}  // namespace

std::uint64_t copyToText(WorkArea& area, std::string_view name, TextFormat format) {
  TextOutput out(name);
  TextLineBuilder builder(area.table().fields(), format);
  // Fullness is tested only after a line, so a longest line must still fit behind kPieceBytes - 1
  // bytes.
  std::string piece(kPieceBytes + builder.maxLineBytes() + 1, '\0');
  char* const start = piece.data();
  char* at = start;
  std::uint64_t lines = 0;
  for (area.goTop(); !area.eof(); area.skip(1)) {
    at = builder.write(area.table().record(), at);
    ++lines;
    if (static_cast<std::size_t>(at - start) >= kPieceBytes) {
      out.write(std::string_view(start, static_cast<std::size_t>(at - start)));
      at = start;
    }
  }
  // The DOS end-of-file character; a copy without lines gets none.
  if (lines > 0) *at++ = '\x1A';
  out.write(std::string_view(start, static_cast<std::size_t>(at - start)));
  out.finish();
  return lines;
}

}  // namespace tobrix::table
