// How many files and sockets the program may hold open at once.
//
// open_file_limit_posix.cpp holds the POSIX form; a Windows build, where sockets have no such
// per-process limit, supplies a file whose function does nothing.
#pragma once

namespace kivo {

// Raises the process's limit on open files and sockets as far as the system lets the program
// raise it by itself. Service managers and shells commonly start programs with a limit of 1024,
// which a thousand idle clients would use up: the server could then take in no new connection,
// however ready its request, until one of them timed out. Does nothing when the limit cannot be
// raised.
void RaiseOpenFileLimit();

}  // namespace kivo
