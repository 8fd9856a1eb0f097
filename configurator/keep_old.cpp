// Keeps the bytes of a DUX.INI that could not be loaded before the default
// file replaces it: an exact copy under a name of its own, DUX.old or the
// first free DUX.old1, DUX.old2, ..., that no save touches afterwards. The
// copy is created exclusively (never through a link or over an existing
// entry) and made durable, or it is removed again and the caller is told.
#include <errno.h>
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

// Copies IN into the first free copy name, put into NAME of SIZE bytes; 1
// on success. A name counts as taken when it, or a variant differing only in
// letter case, exists.
static int copy_to_old_file(int in, char* name, size_t size)
{
    for (int number = 0; number <= OLD_NAME_NUMBERS; number++) {
        if (number == 0)
            snprintf(name, size, "%s", OLD_NAME);
        else
            snprintf(name, size, "%s%d", OLD_NAME, number);
        char on_disk[PATH_MAX];
        if (host_resolve_case(name, on_disk, sizeof on_disk))
            continue;
        if (host_copy_to_new_file(in, name) == 0)
            return 1;
        if (errno != EEXIST)
            return 0;
    }
    errno = EEXIST;
    return 0;
}

int keep_old_file(char* name, size_t size)
{
    char found[PATH_MAX];
    if (!host_resolve_case(DUX_INI, found, sizeof found))
        return OLD_FILE_NONE;
    // Not blocking on a FIFO; a name that leads nowhere holds nothing to keep.
    int in = host_open_read(found);
    if (in < 0)
        return errno == ENOENT ? OLD_FILE_NONE : OLD_FILE_FAILED;
    struct stat source;
    int result = OLD_FILE_FAILED;
    if (fstat(in, &source) == 0) {
        if (!S_ISREG(source.st_mode))
            result = OLD_FILE_NONE; // a directory or a device holds no file bytes
        else if (copy_to_old_file(in, name, size))
            result = OLD_FILE_KEPT;
    }
    close(in);
    return result;
}
