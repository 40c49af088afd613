#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrix::host {

// The programs that come with tobrix and that it runs by a DOS name in its
// program folder ("C:\CAT\unzip"): the unzip adapter. Installed, they live
// in a folder of their own (libexec/tobrix beside bin/), where they cannot
// shadow the system's programs of the same name; in the build folder they
// are built beside the programs.

// The helper folder relative to the folder the executable is installed in
// ("../libexec/tobrix").
std::string_view helperFolder();

// The host path of this process's executable, links resolved.
std::string runningExecutable();

// The helper `name` that came with the executable at the host path
// `executable` (links are resolved): `name` in the helper folder, or in the
// build folder when the executable runs from there. Empty when there is none.
std::optional<std::string> installedHelper(std::string_view name, const std::string& executable);

// The program to run for a command word that names a file by its path, given
// `found`, the host file the word names if any. A helper's name ("unzip" in
// any case, in any folder) runs the folder's own program when the folder
// holds one and is not the executable's folder (a catalogue folder's own
// link to an adapter); otherwise the helper that came with `executable`
// runs, so an installed tobrix reaches its adapter whatever its program
// folder is, and never the system's unzip that shares its bin folder.
// Any other word gives `found`.
std::optional<std::string> programForWord(std::string_view word, std::optional<std::string> found,
                                          const std::string& executable = runningExecutable());

}  // namespace tobrix::host
