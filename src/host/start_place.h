#pragma once

#include <string>
#include <string_view>

namespace tobrix::host {

// `tobrix PATH`: the catalogue in a folder or a disc image, made the
// current drive and folder before the program starts.

// Whether a command-line word is such a PATH rather than a DOS word (/M):
// it names an existing folder or file, and is not a switch ("/M", "/MONO":
// a slash and no other), so a host folder of one component is given as
// "/media/" or "./media".
bool isStartPath(std::string_view word);

// What is wrong with a word written as a PATH (a slash in it, and not a
// switch) that names nothing, such as a mistyped image: "WORD: No such file
// or directory". Empty for every other word.
std::string missingStartPath(std::string_view word);

// Goes to the catalogue PATH names. A folder becomes the working
// directory. An image becomes a drive: the letter TOBRIX_DRIVES gives it,
// else D: (which it then takes over), set in TOBRIX_DRIVES for the
// programs started from here too; the catalogue is its root, or else the
// one folder of the image that holds TOBRIX.DBF, and that drive and folder
// become current. Returns what went wrong, for the user; empty when done.
std::string goToStartPath(const std::string& path);

}  // namespace tobrix::host
