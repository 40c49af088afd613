#pragma once

#include <string>
#include <string_view>

namespace tobrix {

// Asks where the current product's archive is and where to copy it,
// remembers both answers in DEFAULT.MEM, copies the archive and shows the
// copy's outcome until a key is pressed.
void FCOPY();

// ISDIR: whether a file can be created in the directory (absolute, or
// relative to the current one; a trailing backslash or none). Probes with
// a file "deleteme.!!!" that it removes again.
bool ISDIR(std::string_view pathname);

// The location prompts, shared with the document reader. A location is
// edited in a field of 30 columns that scrolls, so a longer location stays
// whole on screen and in DEFAULT.MEM.
inline constexpr int kLocationColumns = 30;

// Makes the location variable (DEFZIP, DEFWORK) ready for its field: "A:"
// when it was never set, and room to type on past the 30 columns.
void prepareLocation(std::string_view variable);
// Shows `prompt` at row 5, column 1 and reads the location into its field
// one column after it.
void readLocation(std::string_view prompt, std::string_view variable);
// Trailing blanks off, upper case, at most two trailing backslashes off;
// then the DEF* variables are saved to DEFAULT.MEM.
void normaliseLocation(std::string_view variable);
// The location's text as normalised ("" while it is not text).
std::string locationText(std::string_view variable);

// Runs a command line through DURORUCL as the copy and the unpacking do:
// no list of places for a memory file, 256 kilobytes to free.
void runSwapped(const std::string& commandLine);

// Whether an archive name (the library file name and ".ZIP") is the name of
// one file in the location's folder. A separator, a "..", a drive, a NUL or
// any other control character makes it no name of a file on the disc: the
// archive is then not found, and nothing is copied or unpacked.
bool isOneFileName(std::string_view name);

// A path shortened in the middle to fit `width` columns of a message: its
// start (the drive and first folder) and as much of its end as fits
// ("C:\TMP\...\ARCHIVES\TAPESAFE.ZIP"). For showing only; the variables and
// the command lines keep the whole path.
std::string shortPath(std::string_view path, std::size_t width);

}  // namespace tobrix
