// Host file rules shared by every subsystem that touches files: names that
// differ only in letter case, read-only files, and opens for writing that
// never change a file they refuse. Relies on POSIX open/flock/ftruncate only;
// every descriptor it returns is close-on-exec and holds an exclusive flock.
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

enum {
    HOST_OPEN_READ = 1,     // open for reading too (read-write)
    HOST_OPEN_CREATE = 2,   // create the file when it is missing
    HOST_OPEN_TRUNCATE = 4, // cut the file to length 0 once the lock is held
    HOST_OPEN_APPEND = 8,   // every write goes to the end of the file
};

// Finds PATH as it is on disk. When no entry has the exact name, the first
// entry (in byte order) of the same directory whose name differs only in
// letter case is taken. Writes the path found (or PATH unchanged when there is
// none, or when the variant does not fit) into OUT of SIZE bytes; OUT is left
// alone when PATH itself does not fit. Returns 1 when an existing entry was
// found, 0 otherwise.
int host_resolve_case(const char* path, char* out, size_t size);

// 1 when PATH names an existing entry without its owner's write permission.
int host_is_read_only(const char* path);

// Opens PATH for writing (FLAGS from the enum above) the one safe way: the
// case variant on disk is used, a read-only file is refused (EACCES, also for
// root), the file is opened without truncation, an exclusive non-blocking
// flock is taken (EWOULDBLOCK when another holder has it), and only then is it
// truncated. A refused open leaves the file as it was. MODE is used when the
// file is created. Returns the descriptor or -1 with errno set.
int host_open_write(const char* path, int flags, mode_t mode);

// The same for streams: MODE is "w", "a", "r+", "w+" or "a+", with an optional
// "b". The stream owns the descriptor and its lock. Null with errno set.
FILE* host_fopen_write(const char* path, const char* mode);

// What a settings path is wanted for.
enum {
    HOST_SETTINGS_READ = 0,  // the file to read, when one exists
    HOST_SETTINGS_WRITE = 1, // the file to write (its directories made)
};

// Where a program keeps the settings file BESIDE (a path in the program's own
// directory). When that directory lets the program write there, BESIDE
// itself; otherwise (an installed program) the file of the same name in
// FOLDER under the user's configuration directory ($XDG_CONFIG_HOME, an
// absolute path, else ~/.config), which a read takes when it exists (else
// BESIDE, as installed) and for which a write first makes the directories
// (mode 0700). Without a configuration directory BESIDE stays. The path goes
// into OUT of SIZE bytes; returns 0 when it does not fit.
int host_settings_path(const char* beside, const char* folder, int purpose, char* out, size_t size);
