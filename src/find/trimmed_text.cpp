/*
 * Trims text on the right into a new string; upperTrimmed starts from trimmed and capitalizes that
 * copy in place.
 */
#include "find/trimmed_text.h"

#include "runtime/lang/text_case.h"

namespace tobrix::find {

std::string trimmed(std::string_view text) { return std::string(trimRight(text)); }

std::string upperTrimmed(std::string_view text) {
  std::string result = trimmed(text);
  toUpperAscii(result.data(), result.size());
  return result;
}

}  // namespace tobrix::find
