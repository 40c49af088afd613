#pragma once

#include <string_view>

namespace tobrix {

// Whether an archive name (the library file name and ".ZIP") is the name of
// one file in the location's folder. A separator, a "..", a drive, a NUL or
// any other control character makes it no name of a file on the disc: the
// archive is then not found, and nothing is copied or unpacked.
bool isOneFileName(std::string_view name);

}  // namespace tobrix
