#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrix {

// The main procedure: start-up, then the main menu until the user leaves.
// `word` is the one command-line word, when there was one.
void KORVENTA(std::optional<std::string> word);

// A table that start-up could not open, after the user declined to retry:
// the name it was opened by, the host folder it was looked for in, and the
// system's error number. Empty when start-up got past the table opens.
struct StartupOpenFailure {
  std::string file;
  std::string folder;
  int osError = 0;
};
const std::optional<StartupOpenFailure>& startupOpenFailure();

// The directory part of the program's path without its drive
// (\CAT\SUB\PROGRAM.EXE gives \CAT\SUB; \PROGRAM.EXE gives \).
std::string programDirectory(std::string_view path);

// Opens the catalogue in the current work area as KORVEN and sets TITLE.
void PRODNAME();

}  // namespace tobrix
