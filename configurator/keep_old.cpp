// Keeps the bytes of a DUX.INI that could not be loaded before the default
// file replaces it: an exact copy under a name of its own, DUX.old or the
// first free DUX.old1, DUX.old2, ..., that no save touches afterwards. The
// copy is created exclusively (never through a link or over an existing
// entry) and made durable, or it is removed again and the caller is told.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "configurator/configurator.h"
#include "platform/hostfile.h"

// The name of the file the copy is made of, as the default file writer uses it.
static const char DUX_INI[] = "DUX.INI";
// The copy's name, and how many numbered names after it are tried.
static const char OLD_NAME[] = "DUX.old";
enum { OLD_NAME_NUMBERS = 9999 };

// Writes LENGTH bytes of DATA to FD, continuing after short writes; 1 when all were written.
static int write_all(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        data += n;
        length -= (size_t)n;
    }
    return 1;
}

// Copies the rest of IN to OUT; 1 when every byte was read and written.
static int copy_bytes(int in, int out)
{
    char chunk[16384];
    for (;;) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        if (n == 0)
            return 1;
        if (!write_all(out, chunk, (size_t)n))
            return 0;
    }
}

// Creates the first free copy name exclusively into NAME of SIZE bytes. A
// name counts as taken when it, or a variant differing only in letter case,
// exists. The descriptor, or -1 with errno set.
static int create_old_file(char* name, size_t size)
{
    for (int number = 0; number <= OLD_NAME_NUMBERS; number++) {
        if (number == 0)
            snprintf(name, size, "%s", OLD_NAME);
        else
            snprintf(name, size, "%s%d", OLD_NAME, number);
        char on_disk[PATH_MAX];
        if (host_resolve_case(name, on_disk, sizeof on_disk))
            continue;
        // O_EXCL never follows a link, not even a dangling one; O_NOFOLLOW says so twice.
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes the new directory entry of the copy durable.
static int sync_directory(void)
{
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// Copies IN, whose status is SOURCE, into a new file; 1 with its name in NAME.
static int copy_to_old_file(int in, const struct stat* source, char* name, size_t size)
{
    int out = create_old_file(name, size);
    if (out < 0)
        return 0;
    // The copy takes the file's permission bits, without setuid, setgid and
    // sticky, and (where the program may give them) its owner and group.
    int kept = fchmod(out, source->st_mode & 0777) == 0;
    if (kept && fchown(out, source->st_uid, source->st_gid) != 0 && errno != EPERM)
        kept = 0;
    kept = kept && copy_bytes(in, out) && fsync(out) == 0;
    if (close(out) != 0)
        kept = 0;
    kept = kept && sync_directory();
    if (!kept)
        unlink(name);
    return kept;
}

int keep_old_file(char* name, size_t size)
{
    char found[PATH_MAX];
    if (!host_resolve_case(DUX_INI, found, sizeof found))
        return OLD_FILE_NONE;
    // Not blocking on a FIFO; a name that leads nowhere holds nothing to keep.
    int in = open(found, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno == ENOENT ? OLD_FILE_NONE : OLD_FILE_FAILED;
    struct stat source;
    int result = OLD_FILE_FAILED;
    if (fstat(in, &source) == 0) {
        if (!S_ISREG(source.st_mode))
            result = OLD_FILE_NONE; // a directory or a device holds no file bytes
        else if (copy_to_old_file(in, &source, name, size))
            result = OLD_FILE_KEPT;
    }
    close(in);
    return result;
}
