// Host file rules shared by every subsystem that touches files: names that
// differ only in letter case, read-only files, opens for writing that never
// change a file they refuse, the one replace operation that every whole-file
// write goes through, and how the host spells paths, lists and command lines.
// Every descriptor it returns is close-on-exec (not inherited), in binary
// mode, and holds the host's exclusive lock (flock on POSIX; on Windows the
// open handle itself, which shares only deletion) while open for writing.
// The rules below are the POSIX host's; a Windows host keeps their outcome
// with its own calls (no links, attributes for modes, the system's replace).
//
// The replace operation (host_replace_file) keeps a file whole: a failure or
// a crash at any moment leaves either the old bytes or the new ones, never a
// mix, and it never writes through a name planted by someone else:
//  1. A target that is a symbolic link is replaced at the file it points to
//     (the link stays; a backup goes beside that file). A read-only target,
//     also a read-only backup name, is refused (EACCES): nothing changes.
//  2. The target is locked (flock, a lock held elsewhere waited for about a
//     second) for the whole operation, until after the rename and the
//     directory's fsync. Once the lock is held, the open file must still be
//     the one the name refers to (same device and inode), else the name is
//     opened and locked again. A backup takes no lock of its own: the
//     profile's lock serialises it, and the existing backup name is never
//     opened or followed (a link, FIFO, hard link or directory there is
//     replaced by the rename, or the rename fails and so does the write).
//  3. The new bytes go into a new temporary file in the target's directory,
//     created exclusively (O_EXCL, no link followed). Mode bits: a rewrite
//     keeps the file's own; a backup takes its profile's without setuid,
//     setgid and sticky; a new file gets MODE less the umask. Owner and
//     group: a rewrite keeps the file's own; a backup takes its profile's.
//     Every write and the close are checked; then fsync.
//  4. rename over the target, then fsync of the directory.
//  5. On any failure before the rename the temporary file is removed: the
//     target and any earlier backup are byte for byte what they were. The
//     signals that end a program by default (hang-up, interrupt, quit,
//     terminate, file size limit) are held back until then, so that they
//     end it only once the temporary file is gone.
//  6. Only with HOST_REPLACE_IN_PLACE (the profile), where a rename cannot
//     keep the file whole (it has other hard links, its directory does not
//     let a file be created, or its owner and group cannot be given to a new
//     file), the bytes are written in place under the lock: truncated only
//     once the lock is held, fsync at the end; a write that fails part way
//     puts the old bytes back. A backup is always renamed into place, or it
//     fails.
//  7. A backup whose name is its profile itself (same device and inode)
//     fails before anything is written (EINVAL).
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

// A quota that runs out is reported as EDQUOT where the host has that
// number, else as the disk being full.
#ifndef EDQUOT
#define EDQUOT ENOSPC
#endif

enum {
    HOST_OPEN_READ = 1,       // open for reading too (read-write)
    HOST_OPEN_CREATE = 2,     // create the file when it is missing
    HOST_OPEN_TRUNCATE = 4,   // cut the file to length 0 once the lock is held
    HOST_OPEN_APPEND = 8,     // every write goes to the end of the file
    HOST_OPEN_EXACT = 16,     // host_lock_file: the name as given, no letter-case variant
    HOST_OPEN_READ_ONCE = 32, // host_lock_file: the descriptor is only read, then closed
};

// Finds PATH as it is on disk. When no entry has the exact name, or only a
// directory has it, the first entry (in byte order) of the same directory
// whose name differs only in letter case is taken (beside such a directory,
// only one that is no directory). Writes the path found (or PATH unchanged when there is
// none, or when the variant does not fit) into OUT of SIZE bytes; OUT is left
// alone when PATH itself does not fit. Returns 1 when an existing entry was
// found, 0 otherwise.
int host_resolve_case(const char* path, char* out, size_t size);

#ifndef _WIN32
// The same lookup for the bare NAME in the directory open at DIR_FD, whose
// size is DIR_SIZE bytes (-1 when not known; it decides whether the letter
// case variants are asked for by name or the directory is read). The name
// found goes into FOUND of SIZE bytes (NAME when there is none). When the
// exact name is the one found (no directory), its own status (links not
// followed) is in *ST and *HAVE is 1; else *HAVE is 0. Returns 1 when an
// existing entry was found, 0 otherwise (also when NAME does not fit).
int host_resolve_case_at(int dir_fd, off_t dir_size, const char* name, char* found, size_t size,
                         struct stat* st, int* have);
#endif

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

// The HOST_OPEN_ flags of a stream MODE as host_fopen_write takes it ("w",
// "a", "r" with an optional "+" and "b"), or -1 for another mode.
static inline int host_open_flags_for_mode(const char* mode)
{
    int flags;
    switch (mode[0]) {
    case 'w':
        flags = HOST_OPEN_CREATE | HOST_OPEN_TRUNCATE;
        break;
    case 'a':
        flags = HOST_OPEN_CREATE | HOST_OPEN_APPEND;
        break;
    case 'r':
        flags = HOST_OPEN_READ;
        break;
    default:
        return -1;
    }
    for (const char* p = mode + 1; *p; p++)
        if (*p == '+')
            flags |= HOST_OPEN_READ;
    return flags;
}

// How long a lock held by another process is waited for, in milliseconds.
enum { HOST_LOCK_WAIT_MS = 1000 };

// Opens PATH (links followed) read-write and takes its exclusive lock,
// waiting about a second for another holder (then EWOULDBLOCK); once held,
// the name must still refer to the open file, else it is opened again. The
// name is opened as given; only when it is missing or a directory is its
// letter-case variant taken, as host_resolve_case finds it (never with
// HOST_OPEN_EXACT). A read-only file is refused (EACCES), also for root. With
// HOST_OPEN_CREATE a file missing under both is created empty with MODE (less
// the umask). With HOST_OPEN_READ_ONCE the descriptor is only read, then
// closed: it may be left in non-blocking mode (a read that would wait then
// fails with EAGAIN, which never happens to a regular file on the local
// disks of the systems we know; the reader clears the mode then), and when
// the lock is had without waiting the name is not checked again (a file
// renamed over it in that moment leaves the reader the old file's whole
// text). Returns the
// descriptor (close it to release the lock) or -1 with errno set.
int host_lock_file(const char* path, int flags, mode_t mode);
// The same, giving the file's status in *ST and, when NAME_IS_LINK is given,
// 1 there when the name opened is itself a symbolic link, else 0. The status
// is the one found once the lock was held (its size then is the size no
// cooperating writer changes while the lock is held); with
// HOST_OPEN_READ_ONCE it may be the one found just before the lock was
// taken, so the reader reads on to the file's end rather than trusting the
// size.
int host_lock_file_status(const char* path, int flags, mode_t mode, struct stat* st,
                          int* name_is_link);

// Reads up to SIZE bytes of the file open at FD from its start into BUFFER;
// *GOT the bytes read (fewer only at the file's end). 0, or -1 with errno.
int host_read_start(int fd, char* buffer, size_t size, size_t* got);

// The full path of the file NAME names, open at FD, as realpath would give
// it, into OUT of SIZE bytes, when it can be had without walking the path
// (IS_LINK: the name itself is a symbolic link). Its length, or 0 when it
// cannot be had this way.
size_t host_opened_path(const char* name, int fd, int is_link, char* out, size_t size);

// Reads the whole file open at FD from its start into a new heap buffer
// (*DATA, NUL-terminated, freed by the caller; *SIZE bytes). At most LIMIT
// bytes are read: a longer file gives 0 with errno EFBIG. 1 on success, 0
// with errno set otherwise.
int host_read_all(int fd, size_t limit, char** data, size_t* size);

// The host's read of at most N bytes of FD into BUFFER at offset AT: the
// count, 0 at the end, -1 with errno (an interrupted read is retried by it).
typedef long (*HostReadAt)(int fd, char* buffer, size_t n, size_t at);

// host_read_all's loop, the same on every host: reads FD from offset 0
// through READ_AT into a buffer of ROOM bytes to begin with (the file's
// size and one more, where the host knows it), doubling it as the file
// goes on.
static inline int host_read_growing(int fd, size_t room, size_t limit, char** data, size_t* size,
                                    HostReadAt read_at)
{
    char* buffer = (char*)malloc(room + 1);
    size_t used = 0;
    while (buffer != NULL) {
        if (used == room) {
            if (used > limit)
                break;
            char* grown = (char*)realloc(buffer, room * 2 + 1);
            if (grown == NULL)
                break;
            buffer = grown;
            room *= 2;
        }
        long n = read_at(fd, buffer + used, room - used, used);
        if (n < 0)
            break;
        if (n == 0) {
            if (used > limit) {
                errno = EFBIG;
                break;
            }
            buffer[used] = '\0';
            *data = buffer;
            *size = used;
            return 1;
        }
        used += (size_t)n;
    }
    int err = buffer != NULL && used > limit ? EFBIG : (errno ? errno : ENOMEM);
    free(buffer);
    errno = err;
    return 0;
}

enum {
    HOST_REPLACE_IN_PLACE = 1, // the profile: in place where a rename cannot keep it whole
    HOST_REPLACE_BACKUP = 2,   // a backup of SOURCE_FD's file: never opened, never locked
    HOST_REPLACE_NEW = 4,      // a file of its own: EEXIST when the name exists
};

// The options of one replace; zero-filled except the descriptors (and a null
// status) means "a plain whole-file write that locks its target itself".
struct HostReplace {
    int flags;                 // HOST_REPLACE_* above
    int locked_fd;             // the target's descriptor from host_lock_file whose lock the
                               // caller holds across its own check of the old bytes; -1: none
    int source_fd;             // HOST_REPLACE_BACKUP: the profile it copies (mode, owner,
                               // group taken from it; its own name refused); else -1
    const struct stat* status; // the status of locked_fd (of source_fd for a
                               // backup) as the caller had it under the lock,
                               // so that it is not asked for again; null: none
};

// Replaces the whole content of PATH with SIZE bytes of DATA by the rules
// above; MODE is used (less the umask) when PATH does not exist yet. A
// missing PATH is created without replacing a file that appears meanwhile.
// 0 on success, -1 with errno set (nothing changed).
int host_replace_file(const char* path, const void* data, size_t size, mode_t mode);
// The same with options; HOW null is host_replace_file.
int host_replace_file_with(const char* path, const void* data, size_t size, mode_t mode,
                           const HostReplace* how);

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

// ---- How the host spells paths, lists and commands -------------------------

// The separator a directory and a name are joined with.
extern const char HOST_DIR_SEPARATOR;

// The separators between the directories of DUXPATH and PATH.
extern const char HOST_LIST_SEPARATORS[];

// 1 when C separates the directories of a path.
int host_is_separator(int c);

// The length of the root that begins an absolute PATH ("/" on POSIX; a drive
// with its separator, or a lone separator, on Windows); 0 for a relative one.
size_t host_root_length(const char* path);

// The last separator in PATH (on Windows also the colon of a bare drive),
// or null when PATH names no directory.
const char* host_last_separator(const char* path);

// What tells two names of one directory apart from two directories.
typedef struct HostFileId {
    uint64_t volume; // device or volume serial number
    uint64_t index;  // inode or file index within it
} HostFileId;

// 1 with its identity in ID when PATH is an existing directory.
int host_directory_id(const char* path, HostFileId* id);

// Opens PATH for reading only, without waiting for a writer (a FIFO opens at
// once); the descriptor or -1 with errno set.
int host_open_read(const char* path);

// The local time of WHEN into OUT; 1 on success.
int host_local_time(time_t when, struct tm* out);

// Gives the open file FD the permission bits MODE where the host has them;
// 0 on success.
int host_set_mode(int fd, mode_t mode);

// Copies the rest of the file open at IN into a new file NAME, created
// exclusively (never through a link, never over an existing entry) with IN's
// permission bits less setuid, setgid and sticky (and its owner and group
// where the program may give them), made durable with its directory entry.
// 0 on success; -1 with errno set (EEXIST when NAME exists), no file left.
int host_copy_to_new_file(int in, const char* name);

// The full path of PATH as the file system names it (on POSIX every link
// resolved); a new string (free it), or null when it cannot be had.
char* host_real_path(const char* path);

// 1 when PATH is a regular file the host would run as a program.
int host_is_program_file(const char* path);

// Writes into LINE of SIZE bytes the command interpreter's line that runs
// COMMAND as one command. Returns its length, or 0 when it does not fit.
size_t host_command_line(char* line, size_t size, const char* command);
