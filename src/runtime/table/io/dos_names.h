#pragma once

#include <string>
#include <string_view>

#include "host/replacing_file.h"

namespace tobrix::table {

// Removes a file named by a DOS name; a missing file is no error.
void removeFile(std::string_view name);
// True when a file of that DOS name exists.
bool fileExists(std::string_view name);
// Flushes the directory entry of a host path (see the host layer).
using host::syncDirectoryOf;

// The name with `extension` (".DBF") added when its last component has none.
std::string withDefaultExtension(std::string_view name, std::string_view extension);
// The name with its extension replaced by `extension`.
std::string withExtension(std::string_view name, std::string_view extension);
// The last component without directory and extension, upper case: the
// default alias of a table.
std::string baseNameUpper(std::string_view name);

}  // namespace tobrix::table
