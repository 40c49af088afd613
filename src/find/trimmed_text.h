#pragma once

#include <string>
#include <string_view>

namespace tobrix::find {

// TRIM and UPPER(TRIM(...)) of a text.
std::string trimmed(std::string_view text);
std::string upperTrimmed(std::string_view text);

}  // namespace tobrix::find
