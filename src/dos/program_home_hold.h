#pragma once

#include <optional>
#include <source_location>
#include <string>

namespace tobrix::host {
struct ProgramHome;
}  // namespace tobrix::host

namespace tobrix::dos {

// The program's directory as start-up takes it: one program at a time. A
// running program's index files, memory file and work folder are touched
// by no other.

// Set once by main(): the directory chosen for this run (host/program_home.h),
// already made, and the catalogue folder. Until then the calls below do
// nothing.
void setProgramHome(const host::ProgramHome& home, const std::string& catalogueFolder);

// Holds the program's directory for the rest of the run and makes sure the
// index files in it are the catalogue's.
// While another program holds it, an open error (the sharing violation, 32)
// with its Retry prompt; N ends the program. A folder that cannot be had
// ends the program with the reason (std::runtime_error).
void holdProgramHome(std::source_location where = std::source_location::current());

// After the program changed the catalogue itself (the start-up merge): the
// index files in its directory are still its own.
void programChangedCatalogue();

// When the user declined to wait for the directory: which one it was and
// what held it, said on the terminal once the screen is given back.
std::optional<std::string> programHomeInUse();

}  // namespace tobrix::dos
