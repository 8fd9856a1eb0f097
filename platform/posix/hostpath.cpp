// How a POSIX host spells paths, lists and commands: "/" alone separates
// directories, DUXPATH and PATH lists take ";" and ":", and the command
// interpreter is /bin/sh, which receives the whole command as one argument.
// Nothing here keeps state.
#include "platform/hostfile.h"
#include "platform/quoting.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

const char HOST_DIR_SEPARATOR = '/';
const char HOST_LIST_SEPARATORS[] = ";:";

// The command interpreter and its option for one command, up to its quote.
static const char shell_prefix[] = "/bin/sh -c \"";

int host_is_separator(int c)
{
    return c == '/';
}

size_t host_root_length(const char* path)
{
    return path[0] == '/' ? 1 : 0;
}

const char* host_last_separator(const char* path)
{
    return strrchr(path, '/');
}

int host_directory_id(const char* path, HostFileId* id)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    id->volume = (uint64_t)st.st_dev;
    id->index = (uint64_t)st.st_ino;
    return 1;
}

int host_open_read(const char* path)
{
    return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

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

// Makes the entries of the directory of NAME durable.
static int sync_directory_of(const char* name)
{
    const char* slash = strrchr(name, '/');
    char dir[PATH_MAX];
    int n = slash == NULL
                ? snprintf(dir, sizeof dir, ".")
                : snprintf(dir, sizeof dir, "%.*s", slash == name ? 1 : (int)(slash - name), name);
    if (n <= 0 || (size_t)n >= sizeof dir)
        return 0;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

int host_copy_to_new_file(int in, const char* name)
{
    struct stat source;
    if (fstat(in, &source) != 0)
        return -1;
    // O_EXCL never follows a link, not even a dangling one; O_NOFOLLOW says so twice.
    int out = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return -1;
    int kept = fchmod(out, source.st_mode & 0777) == 0;
    if (kept && fchown(out, source.st_uid, source.st_gid) != 0 && errno != EPERM)
        kept = 0;
    kept = kept && copy_bytes(in, out) && fsync(out) == 0;
    int err = errno;
    if (close(out) != 0 && kept) {
        kept = 0;
        err = errno;
    }
    if (kept && !sync_directory_of(name)) {
        kept = 0;
        err = errno;
    }
    if (!kept) {
        unlink(name);
        errno = err != 0 ? err : EIO;
        return -1;
    }
    return 0;
}

int host_local_time(time_t when, struct tm* out)
{
    return localtime_r(&when, out) != NULL;
}

int host_set_mode(int fd, mode_t mode)
{
    return fchmod(fd, mode);
}

char* host_real_path(const char* path)
{
    return realpath(path, NULL);
}

int host_is_program_file(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

size_t host_command_line(char* line, size_t size, const char* command)
{
    size_t length = sizeof shell_prefix - 1;
    if (length + 1 > size)
        return 0;
    memcpy(line, shell_prefix, length + 1);
    return host_append_quoted(line, length, size, command);
}
