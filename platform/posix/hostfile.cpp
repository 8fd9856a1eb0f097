// Host file rules: case-insensitive fallback for names, read-only refusal and
// locked, non-destructive opens for writing. Nothing here keeps state; every
// descriptor is close-on-exec and carries an exclusive flock while open.
#include "platform/hostfile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Copies SRC into OUT when it fits; 1 on success.
static int copy_path(char* out, size_t size, const char* src)
{
    size_t n = strlen(src);
    if (n + 1 > size)
        return 0;
    memcpy(out, src, n + 1);
    return 1;
}

int host_resolve_case(const char* path, char* out, size_t size)
{
    struct stat st;
    if (out != path && !copy_path(out, size, path))
        return 0;
    if (lstat(path, &st) == 0)
        return 1;

    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    size_t dir_len = slash ? (size_t)(slash - path) + 1 : 0;
    if (*name == '\0' || dir_len + 1 > 4096)
        return 0;
    char dir[4096];
    if (dir_len == 0) {
        strcpy(dir, ".");
    } else {
        memcpy(dir, path, dir_len);
        dir[dir_len] = '\0';
    }

    DIR* d = opendir(dir);
    if (d == NULL)
        return 0;
    char best[256] = "";
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
        if (strcasecmp(e->d_name, name) != 0)
            continue;
        if (best[0] == '\0' || strcmp(e->d_name, best) < 0) {
            strncpy(best, e->d_name, sizeof best - 1);
            best[sizeof best - 1] = '\0';
        }
    }
    closedir(d);
    if (best[0] == '\0' || dir_len + strlen(best) + 1 > size)
        return 0;
    memcpy(out, path, dir_len);
    strcpy(out + dir_len, best);
    return 1;
}

int host_is_read_only(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

int host_open_write(const char* path, int flags, mode_t mode)
{
    char real[4096];
    if (strlen(path) >= sizeof real) {
        errno = ENAMETOOLONG;
        return -1;
    }
    host_resolve_case(path, real, sizeof real);
    const char* use = real;

    if (host_is_read_only(use)) {
        errno = EACCES;
        return -1;
    }
    int oflags = ((flags & HOST_OPEN_READ) ? O_RDWR : O_WRONLY) | O_CLOEXEC;
    if (flags & HOST_OPEN_CREATE)
        oflags |= O_CREAT;
    if (flags & HOST_OPEN_APPEND)
        oflags |= O_APPEND;
    int fd = open(use, oflags, mode);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        // Created read-only by MODE is fine; an existing read-only file is not.
        if (!(flags & HOST_OPEN_CREATE) || st.st_size != 0) {
            close(fd);
            errno = EACCES;
            return -1;
        }
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if ((flags & HOST_OPEN_TRUNCATE) && ftruncate(fd, 0) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

FILE* host_fopen_write(const char* path, const char* mode)
{
    int flags = 0;
    int plus = strchr(mode, '+') != NULL;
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
        errno = EINVAL;
        return NULL;
    }
    if (plus)
        flags |= HOST_OPEN_READ;
    int fd = host_open_write(path, flags, 0666);
    if (fd < 0)
        return NULL;
    FILE* f = fdopen(fd, mode);
    if (f == NULL) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

// 1 when the program may create files in directory DIR: the host grants it
// and the directory has its owner's write permission (the read-only rule).
static int directory_writable(const char* dir)
{
    return access(dir, W_OK | X_OK) == 0 && !host_is_read_only(dir);
}

// The user's configuration directory into OUT of SIZE; 0 when there is none
// (XDG_CONFIG_HOME must be absolute to count, HOME then gives ~/.config).
static int config_home(char* out, size_t size)
{
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return copy_path(out, size, xdg);
    const char* home = getenv("HOME");
    if (!home || home[0] != '/')
        return 0;
    int n = snprintf(out, size, "%s/.config", home);
    return n > 0 && (size_t)n < size;
}

// Makes directory DIR (mode 0700) unless it exists; 1 when it is there.
static int make_directory(const char* dir)
{
    struct stat st;
    if (mkdir(dir, 0700) == 0)
        return 1;
    return errno == EEXIST && stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

int host_settings_path(const char* beside, const char* folder, int purpose, char* out, size_t size)
{
    const char* slash = strrchr(beside, '/');
    const char* name = slash ? slash + 1 : beside;
    char dir[4096], home[4096], place[4096], moved[4096];
    int n = !slash ? snprintf(dir, sizeof dir, ".")
                   : snprintf(dir, sizeof dir, "%.*s", slash == beside ? 1 : (int)(slash - beside),
                              beside);
    if (n <= 0 || (size_t)n >= sizeof dir || directory_writable(dir) ||
        !config_home(home, sizeof home))
        return copy_path(out, size, beside);
    n = snprintf(place, sizeof place, "%s/%s", home, folder);
    int m = snprintf(moved, sizeof moved, "%s/%s", place, name);
    if (n <= 0 || (size_t)n >= sizeof place || m <= 0 || (size_t)m >= sizeof moved)
        return copy_path(out, size, beside);
    if (purpose == HOST_SETTINGS_READ && access(moved, F_OK) != 0)
        return copy_path(out, size, beside); // nothing kept for this user yet: the installed file
    if (purpose == HOST_SETTINGS_WRITE && make_directory(home))
        make_directory(place);
    return copy_path(out, size, moved);
}

int host_lock_file(const char* path, int flags, mode_t mode)
{
    (void)path;
    (void)flags;
    (void)mode;
    errno = ENOSYS;
    return -1;
}

int host_read_all(int fd, size_t limit, char** data, size_t* size)
{
    (void)fd;
    (void)limit;
    (void)data;
    (void)size;
    errno = ENOSYS;
    return 0;
}

int host_replace_file_with(const char* path, const void* data, size_t size, mode_t mode,
                           const HostReplace* how)
{
    (void)path;
    (void)data;
    (void)size;
    (void)mode;
    (void)how;
    errno = ENOSYS;
    return -1;
}

int host_replace_file(const char* path, const void* data, size_t size, mode_t mode)
{
    return host_replace_file_with(path, data, size, mode, NULL);
}
