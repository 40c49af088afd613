#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/value.h"

namespace tobrix::dos {

// The drive and directory functions, as the procedures call them: an
// operating-system failure is -1 (0 for success); none raises an error.

// CD: changes the current directory of the drive the path names, or of the
// default drive; never changes which drive is the default.
int changeDirectory(std::string_view path);
// MD: creates a directory; -1 when anything of that name exists.
int makeDirectory(std::string_view path);
// CURDRIVE: the default drive, 0 = A:.
int currentDrive();
// SETDRIVE: selects drive `drive` (low 8 bits, 0 = A:); a drive that does
// not exist is ignored.
void setCurrentDrive(long long drive);
// CURDIR: the current directory of the default drive, or of the drive given
// by the first character of `drive` (any case), relative to its root with no
// leading or trailing backslash; "" for a root and for a drive that does not
// exist (an empty `drive` names none).
std::string currentDirectory();
std::string currentDirectoryOf(std::string_view drive);
// The host path of the default drive's current directory, for messages that
// must name the directory as the host knows it; none when it has none.
std::optional<std::string> currentHostDirectory();
// The host path of the existing file a DOS name stands for, for telling the
// user where it is; none when there is no such file.
std::optional<std::string> hostPathOf(std::string_view name);
// _GETARGV: element n of the argument vector, "" outside it.
std::string argument(long long n);
// CURDRV: the default drive as "C:".
std::string currentDriveName();
// SETDRV: selects the drive named by the first letter of `drive`; anything
// else selects nothing.
void selectDriveNamed(std::string_view drive);

// The same as functions an expression calls by name: each takes its
// arguments as the runtime passes them and returns its result, or NIL for
// "no result".

// CD(path): changes the current directory of the drive the path names, or
// of the default drive; never changes which drive is the default.
Value CD(std::span<const Value> args);
// MD(path): creates a directory; -1 when anything of that name exists.
Value MD(std::span<const Value> args);
// CURDRIVE(): the default drive, 0 = A:.
Value CURDRIVE(std::span<const Value> args);
// SETDRIVE(n): selects drive n (low 8 bits, 0 = A:); a drive that does not
// exist is ignored. No result.
Value SETDRIVE(std::span<const Value> args);
// CURDIR([drive]): the current directory of the drive given by the string's
// first character (any case; the default drive without a string), relative
// to its root with no leading or trailing backslash; "" for a root and for
// a drive that does not exist.
Value CURDIR(std::span<const Value> args);
// _GETARGV([n]): element n of the argument vector (0 when n is not a
// number), "" outside it. Registered as _GETARGV; a leading underscore with
// a capital is reserved in C++, hence the name here.
Value GETARGV(std::span<const Value> args);
// CURDRV(): the default drive as "C:".
Value CURDRV(std::span<const Value> args);
// SETDRV(spec): selects the drive named by the first letter of the string;
// anything else selects nothing. Always true.
Value SETDRV(std::span<const Value> args);

// The argument vector: element 0 the program's full path in DOS form (the
// path it was started by, made absolute without resolving links, or found on
// PATH when started by a bare name; "C" when there is none), then the
// command-line words. Set once from main(); until then it is read from the
// system's record of our command line.
void setArgumentVector(int argc, const char* const* argv);
const std::vector<std::string>& argumentVector();

// The host path a program was started by (argv[0]): made absolute against
// the working directory, or found on PATH when it is a bare name; links are
// not resolved, "." components go.
std::string programHostPath(std::string_view argv0);

// Gives the program a program directory other than its own folder (an
// installed program, see host/program_home.h): element 0 of the argument
// vector then names the program inside that folder, so that start-up's walk
// from the program's path to its directory ends there.
void setProgramDirectory(const std::string& hostFolder);

// Makes the functions above callable by name from expressions and
// procedures, together with the file functions of file_services.h.
void registerDosFunctions();

}  // namespace tobrix::dos
