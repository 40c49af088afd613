#pragma once

namespace tobrix::host {

// What goes when a signal ends the program (SIGTERM, SIGHUP, a crash), as
// it would on the program's own way out: the files in the work folder an
// archive was unpacked into, and the temporaries of the files being written
// whole (removeOwnTemporaries, replacing_file.h). The terminal layer's handler for those signals
// calls cleanUpForEndingSignal() before the signal takes its course.

// The open directory `dir` is to be emptied should a signal end the
// program; one folder at a time. Forgotten again with forgetFolderToEmpty.
void emptyFolderOnEndingSignal(int dir);
void forgetFolderToEmpty(int dir);

// For a signal handler: removes the temporaries and empties that folder
// with system calls alone (no memory is allocated, no lock taken). Folders nested deeper than a few
// levels stay; the next unpacking empties the folder first anyway.
void cleanUpForEndingSignal();

}  // namespace tobrix::host
