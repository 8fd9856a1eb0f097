// Host file rules: case-insensitive fallback for names, read-only refusal and
// locked, non-destructive opens for writing. Nothing here keeps state; every
// descriptor is close-on-exec and carries an exclusive flock while open.
#include "platform/hostfile.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

// Copies SRC into OUT when it fits; 1 on success.
// The process's umask, read without changing it for longer than the call.
static mode_t umask_now(void)
{
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

static int copy_path(char* out, size_t size, const char* src)
{
    size_t n = strlen(src);
    if (n + 1 > size)
        return 0;
    memcpy(out, src, n + 1);
    return 1;
}

// ---- Letter case ---------------------------------------------------------------

// The letter-case rule takes the entries whose names equal the wanted name
// when both are folded as strcasecmp folds them (each byte through the
// locale's tolower). Reading a large directory to find them costs far more
// than asking for each such spelling by name, and a name has few spellings
// when it has few letters: one lookup by name costs about as much as reading
// PROBE_DIR_BYTES of a directory's size. A listing reads LISTING_BYTES of
// entries per call.
enum {
    PROBE_DIR_BYTES = 96,
    SPELLINGS_MAX = 256,
    FOLDS_MAX = 4,
    LISTING_BYTES = 16384,
};

// The spellings of a name: byte I is one of CHOICES[I][0..COUNTS[I]), in
// increasing order.
struct Spellings {
    unsigned char choices[NAME_MAX][FOLDS_MAX];
    unsigned char counts[NAME_MAX];
    size_t length;
};

// The spellings of NAME into *S; their number, or 0 when NAME is longer than
// a name on disk can be or has more than SPELLINGS_MAX of them.
static size_t name_spellings(const char* name, Spellings* s)
{
    size_t length = strlen(name), spellings = 1;
    s->length = length;
    if (length == 0 || length > NAME_MAX)
        return 0;
    // The bytes that fold to each value, in increasing order; a count past
    // FOLDS_MAX marks a value with too many.
    unsigned char folds_to[UCHAR_MAX + 1][FOLDS_MAX];
    unsigned char count[UCHAR_MAX + 1] = {0};
    unsigned char fold[UCHAR_MAX + 1];
    for (int c = 1; c <= UCHAR_MAX; c++) {
        int f = tolower(c);
        fold[c] = (unsigned char)(f >= 0 && f <= UCHAR_MAX ? f : c);
        if (c == '/')
            continue;
        if (count[fold[c]] < FOLDS_MAX)
            folds_to[fold[c]][count[fold[c]]] = (unsigned char)c;
        if (count[fold[c]] <= FOLDS_MAX)
            count[fold[c]]++;
    }
    for (size_t i = 0; i < length; i++) {
        unsigned char want = fold[(unsigned char)name[i]];
        if (count[want] == 0 || count[want] > FOLDS_MAX)
            return 0;
        memcpy(s->choices[i], folds_to[want], count[want]);
        s->counts[i] = count[want];
        spellings *= count[want];
        if (spellings > SPELLINGS_MAX)
            return 0;
    }
    return spellings;
}

// 1 when the entry NAME of the directory open at DIR_FD may stand for the
// wanted name: beside an entry of the exact name (EXACT, then a directory)
// only one that is no directory once links are followed; else any entry.
static int variant_counts(int dir_fd, const char* name, int exact)
{
    struct stat st;
    if (!exact)
        return fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    return fstatat(dir_fd, name, &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

// The variant of NAME found by asking for each of its COUNT spellings S in
// byte order: the first that exists is the one a listing would choose.
static int variant_by_spellings(int dir_fd, const char* name, int exact, const Spellings* s,
                                size_t count, char best[NAME_MAX + 1])
{
    size_t length = s->length;
    unsigned char at[NAME_MAX] = {0};
    for (size_t k = 0; k < count; k++) {
        if (k > 0) {
            // The next spelling: the last byte turns fastest.
            size_t i = length;
            while (i > 0 && ++at[i - 1] == s->counts[i - 1])
                at[--i] = 0;
        }
        for (size_t i = 0; i < length; i++)
            best[i] = (char)s->choices[i][at[i]];
        best[length] = '\0';
        // The exact name was asked for already.
        if (memcmp(best, name, length) != 0 && variant_counts(dir_fd, best, exact))
            return 1;
    }
    return 0;
}

// Considers the entry ENTRY of a listing for the variant of NAME: BEST
// becomes it when it is one that counts and comes before BEST in byte order.
// EXACT_SEEN, when not null, is set when ENTRY is NAME itself (whether it
// exists was not known; variants then count as without one).
static void consider_entry(int dir_fd, const char* entry, const char* name, int exact,
                           char best[NAME_MAX + 1], int* exact_seen)
{
    if (strcasecmp(entry, name) != 0)
        return;
    if (strcmp(entry, name) == 0 && (exact || exact_seen != NULL)) {
        if (exact_seen != NULL)
            *exact_seen = 1;
        return;
    }
    if (best[0] != '\0' && strcmp(entry, best) >= 0)
        return;
    // Beside a directory of the exact name only a file counts.
    if (exact && !variant_counts(dir_fd, entry, exact))
        return;
    size_t n = strlen(entry);
    if (n <= NAME_MAX)
        memcpy(best, entry, n + 1);
}

// The variant of NAME found by reading the whole directory open at DIR_FD
// from its start; EXACT_SEEN as consider_entry takes it.
static int variant_by_listing(int dir_fd, const char* name, int exact, char best[NAME_MAX + 1],
                              int* exact_seen)
{
    best[0] = '\0';
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 30)
    // The entries straight from the system, many per call, without the
    // stream's own allocation and status call.
    union {
        struct dirent64 first;
        char bytes[LISTING_BYTES];
    } buffer;
    for (;;) {
        ssize_t n = getdents64(dir_fd, buffer.bytes, sizeof buffer.bytes);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const struct dirent64* e = (const struct dirent64*)(buffer.bytes + at);
            at += e->d_reclen;
            consider_entry(dir_fd, e->d_name, name, exact, best, exact_seen);
        }
    }
#else
    int copy = dup(dir_fd);
    DIR* d = copy >= 0 ? fdopendir(copy) : NULL;
    if (d == NULL) {
        if (copy >= 0)
            close(copy);
        return 0;
    }
    struct dirent* e;
    while ((e = readdir(d)) != NULL)
        consider_entry(dir_fd, e->d_name, name, exact, best, exact_seen);
    closedir(d);
#endif
    return best[0] != '\0';
}

// 1 when the variants of NAME (COUNT spellings, 0: too many to ask for)
// are cheaper to ask for by name than to list in a directory of DIR_SIZE
// bytes.
static int probe_is_cheaper(size_t count, off_t dir_size)
{
    return count > 0 && (off_t)count * PROBE_DIR_BYTES < dir_size;
}

// The variant of NAME in the directory open at DIR_FD into BEST: by its
// spellings when that is cheaper for a directory of DIR_SIZE bytes (-1:
// not known yet, then asked for only when it decides), else by a listing.
static int case_variant_at(int dir_fd, off_t dir_size, const char* name, int exact,
                           char best[NAME_MAX + 1])
{
    Spellings s;
    size_t count = name_spellings(name, &s);
    if (count > 0 && dir_size < 0) {
        struct stat st;
        dir_size = fstat(dir_fd, &st) == 0 ? st.st_size : 0;
    }
    if (probe_is_cheaper(count, dir_size))
        return variant_by_spellings(dir_fd, name, exact, &s, count, best);
    return variant_by_listing(dir_fd, name, exact, best, NULL);
}

int host_resolve_case_at(int dir_fd, off_t dir_size, const char* name, char* found, size_t size,
                         struct stat* st, int* have)
{
    *have = 0;
    size_t length = strlen(name);
    if (length + 1 > size)
        return 0;
    memcpy(found, name, length + 1);
    char best[NAME_MAX + 1];
    Spellings s;
    if (dir_size >= 0 && !probe_is_cheaper(name_spellings(name, &s), dir_size)) {
        // The directory is read anyway: the listing also shows whether the
        // exact name is there, and its status is asked for only then.
        int seen = 0;
        int variant = variant_by_listing(dir_fd, name, 0, best, &seen);
        int exact = seen && fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
        if (exact && !S_ISDIR(st->st_mode)) {
            *have = 1;
            return 1;
        }
        // Beside a directory of the exact name only a variant that is no
        // directory counts: the listing is read again for those.
        if (exact)
            variant =
                lseek(dir_fd, 0, SEEK_SET) == 0 && variant_by_listing(dir_fd, name, 1, best, NULL);
        if (!variant || strlen(best) + 1 > size)
            return exact;
        strcpy(found, best);
        return 1;
    }
    int exact = fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exact && !S_ISDIR(st->st_mode)) {
        *have = 1;
        return 1;
    }
    if (!case_variant_at(dir_fd, dir_size, name, exact, best) || strlen(best) + 1 > size)
        return exact;
    strcpy(found, best);
    return 1;
}

// host_resolve_case that also gives the exact name's own status (not
// followed) in *ST when that name is the one found (*HAVE 1; else 0).
static int resolve_case_status(const char* path, char* out, size_t size, struct stat* exact_st,
                               int* have)
{
    struct stat own;
    struct stat& st = exact_st != NULL ? *exact_st : own;
    if (have != NULL)
        *have = 0;
    if (out != path && !copy_path(out, size, path))
        return 0;
    // An exact name is taken unless it is a directory, which does not hide
    // a file whose name differs only in letter case.
    int exact = lstat(path, &st) == 0;
    if (exact && !S_ISDIR(st.st_mode)) {
        if (have != NULL)
            *have = 1;
        return 1;
    }

    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    size_t dir_len = slash ? (size_t)(slash - path) + 1 : 0;
    if (*name == '\0' || dir_len + 1 > PATH_MAX)
        return exact;
    char dir[PATH_MAX];
    if (dir_len == 0) {
        strcpy(dir, ".");
    } else {
        memcpy(dir, path, dir_len);
        dir[dir_len] = '\0';
    }

    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return exact;
    char best[NAME_MAX + 1];
    int found = case_variant_at(fd, -1, name, exact, best);
    close(fd);
    if (!found || dir_len + strlen(best) + 1 > size)
        return exact;
    memcpy(out, path, dir_len);
    strcpy(out + dir_len, best);
    return 1;
}

int host_resolve_case(const char* path, char* out, size_t size)
{
    return resolve_case_status(path, out, size, NULL, NULL);
}

int host_is_read_only(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// Closes FD keeping errno; -1, for the failure paths.
static int close_failed(int fd)
{
    int err = errno;
    if (fd >= 0)
        close(fd);
    errno = err;
    return -1;
}

// Takes FD's exclusive lock, waiting about HOST_LOCK_WAIT_MS for another
// holder; 0 when it was had at once, 1 after a wait, or -1 with errno
// (EWOULDBLOCK when the wait ran out).
static int lock_waiting(int fd)
{
    const int step_ms = 10;
    for (int waited = 0;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return waited > 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || waited >= HOST_LOCK_WAIT_MS)
            return -1;
        struct timespec pause = {0, step_ms * 1000000L};
        nanosleep(&pause, NULL);
        waited += step_ms;
    }
}

int host_open_write(const char* path, int flags, mode_t mode)
{
    char real[PATH_MAX];
    if (strlen(path) >= sizeof real) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Whether the file exists comes from the case lookup; its permission from
    // the descriptor: one lookup of the name and one open.
    int existed = host_resolve_case(path, real, sizeof real);
    const char* use = real;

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
        if (existed || !(flags & HOST_OPEN_CREATE) || st.st_size != 0) {
            close(fd);
            errno = EACCES;
            return -1;
        }
    }
    if (lock_waiting(fd) < 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    // A device (a terminal, /dev/null) has no length to cut; only a regular
    // file is emptied.
    if ((flags & HOST_OPEN_TRUNCATE) && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

FILE* host_fopen_write(const char* path, const char* mode)
{
    int flags = host_open_flags_for_mode(mode);
    if (flags < 0) {
        errno = EINVAL;
        return NULL;
    }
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

// One open and lock of NAME: OFLAGS for the open, O_CREAT in them when a
// missing file may be made by it. What is no regular file (a device, a FIFO,
// a directory: EISDIR for a directory, else EINVAL) or has no write
// permission for its owner (EACCES, also for root) is refused by the
// descriptor's own status, before the lock and before any byte is read; the
// open neither waits nor makes a terminal the controlling one. Only an open
// that may create the file looks at the name first, so that an existing
// read-only or empty file is told from one this open has made.
//
// HOST_OPEN_READ_ONCE in FLAGS: the descriptor is only read, then closed.
// It keeps its non-blocking mode, and when the lock was had at once the
// name is not checked again: *NOW is the status from before the lock (the
// reader reads to the end of the file whatever its size then is), and a
// file renamed over the name in the moment between the open and the lock
// leaves the old text, whole, to the reader (a save compares the file's
// bytes with those read, under its own lock). LINK, when given, then comes
// from the open itself: one that does not follow a link fails for a name
// that is one, and the name is then opened through it. A lock that had to
// be waited for was held by a writer, which may have renamed a new file
// over the name: then the name is checked as for any other open.
//
// Otherwise, once the lock is held the name must still refer to the open
// file; its status then goes to *NOW, and *LINK (when given) is 1 when the
// name itself is a symbolic link. The descriptor; -1 with errno; -2 when
// the name now refers to another file (open it again).
static int lock_once(const char* name, int oflags, mode_t mode, int flags, struct stat* now,
                     int* link)
{
    int read_once = (flags & HOST_OPEN_READ_ONCE) != 0;
    struct stat st;
    if (oflags & O_CREAT) {
        if (stat(name, &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
                return -1;
            }
            if ((st.st_mode & S_IWUSR) == 0) {
                errno = EACCES;
                return -1;
            }
        } else if (errno != ENOENT) {
            return -1; // the open could not do better
        }
    }
    int nofollow = read_once && link != NULL;
    int fd = open(name, oflags | O_NOCTTY | O_NONBLOCK | (nofollow ? O_NOFOLLOW : 0), mode);
    if (nofollow) {
        // ELOOP (EMLINK on some systems): the name is a link.
        *link = fd < 0 && (errno == ELOOP || errno == EMLINK);
        if (*link)
            fd = open(name, oflags | O_NOCTTY | O_NONBLOCK, mode);
    }
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0)
        return close_failed(fd);
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // Of the flags F_SETFL sets, the open gave only O_NONBLOCK: clearing
    // them all takes it away. A descriptor that is only read before it is
    // closed keeps it: the reads of a regular file wait for the data alike.
    if (!read_once && fcntl(fd, F_SETFL, 0) != 0)
        return close_failed(fd);
    // Only a file this open has just created read-only by MODE is taken.
    if ((st.st_mode & S_IWUSR) == 0 && (!(oflags & O_CREAT) || st.st_size != 0)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    int waited = lock_waiting(fd);
    if (waited < 0)
        return close_failed(fd);
    if (read_once && !waited) {
        *now = st;
        return fd;
    }
    // The name itself first: only a link needs the second look through it.
    int found = lstat(name, now) == 0;
    int is_link = found && S_ISLNK(now->st_mode);
    if (link != NULL)
        *link = is_link;
    if (is_link)
        found = stat(name, now) == 0;
    if (found && now->st_dev == st.st_dev && now->st_ino == st.st_ino)
        return fd;
    close(fd);
    return -2;
}

int host_lock_file_status(const char* path, int flags, mode_t mode, struct stat* now,
                          int* name_is_link)
{
    int link = 0;
    char real[PATH_MAX];
    if (strlen(path) >= sizeof real) {
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(real, path);
    int oflags = O_RDWR | O_CLOEXEC;
    // A reader that is not asked whether the name is a link does not look.
    int* want_link = (flags & HOST_OPEN_READ_ONCE) && name_is_link == NULL ? NULL : &link;
    // The name as given first: when it opens, it is the exact name on disk
    // and no directory, which is what the case lookup would have chosen.
    // Only a missing name, or one that is a directory, is looked up by
    // letter case, and only then may the open create the file.
    int fd = lock_once(real, oflags, mode, flags, now, want_link);
    if (fd == -1 && (errno == ENOENT || errno == EISDIR) && !(flags & HOST_OPEN_EXACT)) {
        int err = errno;
        host_resolve_case(path, real, sizeof real);
        if (!(flags & HOST_OPEN_CREATE) && strcmp(real, path) == 0) {
            errno = err == EISDIR ? EINVAL : err; // a directory is no regular file
            return -1;
        }
        if (flags & HOST_OPEN_CREATE)
            oflags |= O_CREAT;
        fd = lock_once(real, oflags, mode, flags, now, want_link);
    }
    // Another writer may rename a new file over the name while this one
    // waits for the lock of the old: then the name is opened again.
    for (int attempt = 1; fd == -2 && attempt < 100; attempt++)
        fd = lock_once(real, oflags, mode, flags, now, want_link);
    if (fd == -2) {
        errno = EAGAIN;
        return -1;
    }
    if (fd < 0 && errno == EISDIR)
        errno = EINVAL; // a directory is as much no regular file as a device
    if (fd < 0)
        return -1;
    if (name_is_link != NULL)
        *name_is_link = link;
    return fd;
}

int host_lock_file(const char* path, int flags, mode_t mode)
{
    struct stat now;
    return host_lock_file_status(path, flags, mode, &now, NULL);
}

// A regular file gives fewer bytes than asked only at its end: a short read
// ends the reading without a last one that gives nothing.
int host_read_start(int fd, char* buffer, size_t size, size_t* got)
{
    *got = 0;
    while (*got < size) {
        size_t want = size - *got;
        ssize_t n = pread(fd, buffer + *got, want, (off_t)*got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        *got += (size_t)n;
        if ((size_t)n < want)
            break;
    }
    return 0;
}

// For a bare name that is no link, the current directory (which the system
// names without links) and the name; else the path the system gives the
// open descriptor.
size_t host_opened_path(const char* name, int fd, int is_link, char* out, size_t size)
{
    size_t name_length = strlen(name);
    if (!is_link && strchr(name, '/') == NULL) {
        if (getcwd(out, size) == NULL || out[0] != '/')
            return 0;
        size_t dir_length = strlen(out);
        if (dir_length == 1)
            dir_length = 0; // the root: "/" and the name
        if (dir_length + 1 + name_length >= size - 1)
            return 0;
        out[dir_length] = '/';
        memcpy(out + dir_length + 1, name, name_length + 1);
        return dir_length + 1 + name_length;
    }
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, size);
    static const char DELETED[] = " (deleted)";
    const size_t deleted = sizeof DELETED - 1;
    if (n <= 0 || (size_t)n >= size - 1 || out[0] != '/' ||
        ((size_t)n >= deleted && memcmp(out + n - deleted, DELETED, deleted) == 0))
        return 0;
    out[n] = '\0';
    return (size_t)n;
}

// One pread of the whole-file read, retried when a signal interrupts it.
static long read_at(int fd, char* buffer, size_t n, size_t at)
{
    for (;;) {
        ssize_t got = pread(fd, buffer, n, (off_t)at);
        if (got >= 0 || errno != EINTR)
            return (long)got;
    }
}

int host_read_all(int fd, size_t limit, char** data, size_t* size)
{
    size_t room = 4096;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size >= 0 && (size_t)st.st_size < limit)
        room = (size_t)st.st_size + 1;
    return host_read_growing(fd, room, limit, data, size, read_at);
}

// Writes SIZE bytes of DATA to FD from offset AT, continuing after short
// writes; 0, or -1 with errno (ENOSPC for a write that stops without one).
static int write_whole(int fd, const char* data, size_t size, off_t at)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, at + (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0) {
            errno = ENOSPC;
            return -1;
        }
        done += (size_t)n;
    }
    return 0;
}

// Makes the entries of the directory open at DIR_FD durable. A file system
// that cannot sync a directory (EINVAL) has nothing more to give.
static int sync_directory(int dir_fd)
{
    if (fsync(dir_fd) == 0 || errno == EINVAL)
        return 0;
    return -1;
}

// Splits PATH into its directory (DIR, "." when none) and its file name.
static int split_path(const char* path, char dir[PATH_MAX], const char** name)
{
    const char* slash = strrchr(path, '/');
    *name = slash ? slash + 1 : path;
    if (**name == '\0') {
        errno = EISDIR;
        return 0;
    }
    if (slash == NULL) {
        strcpy(dir, ".");
        return 1;
    }
    size_t n = slash == path ? 1 : (size_t)(slash - path);
    memcpy(dir, path, n);
    dir[n] = '\0';
    return 1;
}

// The mode a temporary file may be created with: MODE itself when its group
// bits grant nothing its other bits do not (then the group the new file has
// before it is given its own learns nothing and can change nothing), else
// the owner's bits alone until the mode is set.
static mode_t creation_mode(mode_t mode)
{
    mode_t group = (mode >> 3) & 07;
    mode_t other = mode & 07;
    return (group & ~other) == 0 ? (mode & 0777) : (mode & 0700);
}

// Creates a new temporary file beside the target (in the directory open at
// DIR_FD, named after NAME) exclusively, without following links; its name
// in that directory goes to TEMP. Names are relative to the directory, so a
// target whose path is near the host's limit still has room for one. It is
// created with MODE (less the umask) as creation_mode allows. The
// descriptor, or -1 with errno.
static int create_temporary(int dir_fd, const char* name, char temp[NAME_MAX + 1], mode_t mode)
{
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    enum { RANDOM_LETTERS = 6, ATTEMPTS = 100 };
    size_t name_room = NAME_MAX - 1 - RANDOM_LETTERS; // "." + name + letters
    size_t name_length = strlen(name) < name_room ? strlen(name) : name_room;
    static unsigned long counter;
    // The process number is asked for once: a child made by fork that
    // kept the parent's still differs by the clock and the counter, and the
    // exclusive creation never takes a name that exists.
    static unsigned long pid;
    if (pid == 0)
        pid = (unsigned long)getpid();
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long seed =
        (unsigned long)now.tv_nsec ^ ((unsigned long)now.tv_sec << 30) ^ (pid << 12);
    for (int attempt = 0; attempt < ATTEMPTS; attempt++) {
        unsigned long v = seed ^ (++counter * 2654435761ul);
        char letters[RANDOM_LETTERS + 1];
        for (int i = 0; i < RANDOM_LETTERS; i++, v /= sizeof LETTERS - 1)
            letters[i] = LETTERS[v % (sizeof LETTERS - 1)];
        letters[RANDOM_LETTERS] = '\0';
        snprintf(temp, NAME_MAX + 1, ".%.*s%s", (int)name_length, name, letters);
        // O_CREAT | O_EXCL never follows a link.
        int fd = openat(dir_fd, temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        creation_mode(mode));
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Where the bytes go: the target's final path, the lock and what the new
// file takes from the old one.
struct ReplacePlan {
    char target[PATH_MAX]; // the name to be replaced (links resolved for a rewrite)
    int exists;            // 1 when the target exists
    int lock_fd;           // descriptor whose lock covers the operation; -1: none
    int own_lock;          // 1 when lock_fd was taken here
    mode_t mode;           // mode bits of the new file
    int keep_owner;        // 1: give the new file UID and GID
    uid_t uid;
    gid_t gid;
    nlink_t links; // hard links of the existing target
};

// Finds the target of a backup named PATH: the name itself, never followed;
// its case variant on disk when there is one. Mode, owner and group come
// from the profile open at SOURCE_FD.
static int plan_backup(const char* path, const HostReplace* how, ReplacePlan* plan)
{
    struct stat source;
    if (how->source_fd < 0 || (how->status == NULL && fstat(how->source_fd, &source) != 0)) {
        errno = EBADF;
        return -1;
    }
    if (how->status != NULL)
        source = *how->status;
    struct stat st;
    int have = 0;
    plan->exists = resolve_case_status(path, plan->target, sizeof plan->target, &st, &have);
    if (plan->exists && (have || lstat(plan->target, &st) == 0)) {
        if (st.st_dev == source.st_dev && st.st_ino == source.st_ino) {
            errno = EINVAL; // the backup would be the profile itself
            return -1;
        }
        if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
            errno = EACCES;
            return -1;
        }
    }
    plan->mode = source.st_mode & 0777;
    plan->keep_owner = 1;
    plan->uid = source.st_uid;
    plan->gid = source.st_gid;
    return 0;
}

// Finds the target of a rewrite or a new file named PATH: its case variant,
// a link resolved to the file it points to, and locks it.
static int plan_rewrite(const char* path, mode_t mode, const HostReplace* how, ReplacePlan* plan)
{
    char found[PATH_MAX];
    struct stat st;
    int have = 0;
    plan->exists = resolve_case_status(path, found, sizeof found, &st, &have);
    if (plan->exists && (have || lstat(found, &st) == 0) && S_ISLNK(st.st_mode)) {
        char* real = realpath(found, NULL);
        if (real == NULL)
            return -1; // a dangling link: there is no file to replace
        if (strlen(real) >= sizeof plan->target) {
            free(real);
            errno = ENAMETOOLONG;
            return -1;
        }
        strcpy(plan->target, real);
        free(real);
    } else {
        strcpy(plan->target, found);
    }
    if ((how->flags & HOST_REPLACE_NEW) && plan->exists) {
        errno = EEXIST;
        return -1;
    }
    plan->lock_fd = how->locked_fd;
    if (plan->lock_fd < 0 && plan->exists) {
        plan->lock_fd = host_lock_file(plan->target, 0, 0);
        if (plan->lock_fd < 0)
            return -1;
        plan->own_lock = 1;
    }
    if (plan->lock_fd < 0) {
        plan->mode = mode & ~umask_now();
        return 0;
    }
    if (plan->own_lock || how->status == NULL) {
        if (fstat(plan->lock_fd, &st) != 0)
            return -1;
    } else {
        st = *how->status;
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        errno = EACCES;
        return -1;
    }
    plan->exists = 1;
    plan->mode = st.st_mode & 07777;
    plan->keep_owner = 1;
    plan->uid = st.st_uid;
    plan->gid = st.st_gid;
    plan->links = st.st_nlink;
    return 0;
}

// Cuts the file at FD to length 0 and writes SIZE bytes of DATA into it,
// made durable; 0, or -1 with errno.
static int write_over(int fd, const char* data, size_t size)
{
    if (ftruncate(fd, 0) != 0 || write_whole(fd, data, size, 0) != 0 || fsync(fd) != 0)
        return -1;
    return 0;
}

// Writes the bytes into the locked file itself: cut once the lock is held,
// written, made durable. When that fails part way (a full disk, a file size
// limit), the bytes the file held are written back, so that the failure
// leaves the old file rather than a cut one; the errno is the first
// failure's.
static int replace_in_place(int fd, const char* data, size_t size)
{
    char* old = NULL;
    size_t old_size = 0;
    if (!host_read_all(fd, (size_t)-1 / 2, &old, &old_size))
        return -1;
    int status = write_over(fd, data, size);
    if (status != 0) {
        int err = errno;
        write_over(fd, old, old_size);
        errno = err;
    }
    free(old);
    return status;
}

// Fills the temporary file at FD (path TEMP): owner, mode, bytes, fsync and
// the close, every step checked. 1 when done; 0 with errno (FD closed); 2
// when only the owner could not be given (FD closed).
static int fill_temporary(int fd, const ReplacePlan* plan, int is_backup, const char* data,
                          size_t size)
{
    // The mode is set unless the file already has it (a change of owner
    // may have cleared bits).
    int set_mode = 1;
    if (plan->keep_owner) {
        struct stat st;
        if (fstat(fd, &st) != 0)
            return close_failed(fd), 0;
        int owner_given = st.st_uid != plan->uid || st.st_gid != plan->gid;
        set_mode = owner_given || (st.st_mode & 07777) != plan->mode;
        if (owner_given && fchown(fd, plan->uid, plan->gid) != 0) {
            // A backup keeps the profile's group where its owner cannot be
            // given; a rewrite that cannot keep both is written in place.
            if (!is_backup) {
                close(fd);
                return 2;
            }
            if (fchown(fd, (uid_t)-1, plan->gid) != 0) {
                // The backup stays this user's, with the profile's mode bits.
            }
        }
    }
    if ((set_mode && fchmod(fd, plan->mode) != 0) || write_whole(fd, data, size, 0) != 0 ||
        fsync(fd) != 0)
        return close_failed(fd), 0;
    if (close(fd) != 0)
        return 0;
    return 1;
}

int host_replace_file_with(const char* path, const void* data, size_t size, mode_t mode,
                           const HostReplace* how)
{
    HostReplace plain = {0, -1, -1, NULL};
    if (how == NULL)
        how = &plain;
    if (strlen(path) >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const char* bytes = (const char*)data;
    int is_backup = (how->flags & HOST_REPLACE_BACKUP) != 0;
    ReplacePlan plan;
    memset(&plan, 0, sizeof plan);
    plan.lock_fd = -1;
    int status = is_backup ? plan_backup(path, how, &plan) : plan_rewrite(path, mode, how, &plan);
    char dir[PATH_MAX];
    const char* name = NULL;
    if (status == 0 && !split_path(plan.target, dir, &name))
        status = -1;
    // Every name below is taken relative to the target's directory.
    int dir_fd = -1;
    if (status == 0) {
        dir_fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd < 0)
            status = -1;
    }
    // The signals that end a program by default wait until the temporary
    // file is gone and an in-place write is whole or undone: a file size
    // limit then fails the write (EFBIG) instead of ending the program in
    // the middle, and the program still ends afterwards.
    static const int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ};
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : ENDING_SIGNALS)
        sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, &before);
    int in_place = 0;
    if (status == 0 && !is_backup && (how->flags & HOST_REPLACE_IN_PLACE) && plan.links > 1)
        in_place = 1;
    char temp[NAME_MAX + 1] = "";
    if (status == 0 && !in_place) {
        int fd = create_temporary(dir_fd, name, temp, plan.mode);
        if (fd < 0) {
            temp[0] = '\0';
            int no_create = errno == EACCES || errno == EPERM;
            if (no_create && !is_backup && (how->flags & HOST_REPLACE_IN_PLACE) && plan.exists)
                in_place = 1;
            else
                status = -1;
        } else {
            int filled = fill_temporary(fd, &plan, is_backup, bytes, size);
            if (filled == 2 && (how->flags & HOST_REPLACE_IN_PLACE)) {
                in_place = 1;
            } else if (filled != 1) {
                if (filled == 2)
                    errno = EPERM;
                status = -1;
            }
        }
        if (in_place && temp[0] != '\0') {
            unlinkat(dir_fd, temp, 0);
            temp[0] = '\0';
        }
    }
    if (status == 0 && in_place) {
        status = replace_in_place(plan.lock_fd, bytes, size);
    } else if (status == 0) {
        // A new file never takes the place of one that appeared meanwhile:
        // link fails when the name exists. Where hard links are not to be
        // had, rename is the way.
        int placed;
        if (!plan.exists) {
            placed = linkat(dir_fd, temp, dir_fd, name, 0) == 0;
            if (!placed &&
                (errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP || errno == EMLINK))
                placed = renameat(dir_fd, temp, dir_fd, name) == 0;
            else if (placed)
                unlinkat(dir_fd, temp, 0);
        } else {
            placed = renameat(dir_fd, temp, dir_fd, name) == 0;
        }
        if (!placed)
            status = -1;
        else {
            temp[0] = '\0';
            status = sync_directory(dir_fd);
        }
    }
    int err = errno;
    if (temp[0] != '\0')
        unlinkat(dir_fd, temp, 0);
    if (dir_fd >= 0)
        close(dir_fd);
    if (plan.own_lock)
        close(plan.lock_fd);
    sigprocmask(SIG_SETMASK, &before, NULL);
    errno = err;
    return status;
}

int host_replace_file(const char* path, const void* data, size_t size, mode_t mode)
{
    return host_replace_file_with(path, data, size, mode, NULL);
}
