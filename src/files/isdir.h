#pragma once

#include <string_view>

namespace tobrix {

// ISDIR: whether a file can be created in the directory (absolute, or
// relative to the current one; a trailing backslash or none). Probes with
// a file "deleteme.!!!" that it removes again.
bool ISDIR(std::string_view pathname);

}  // namespace tobrix
