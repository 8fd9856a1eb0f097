// Finding files: ProfileLocate turns a name into the full path of an existing
// file (a bare name is looked for in the current directory, then along
// DUXPATH, then PATH; each directory also by a name differing only in letter
// case), and the directory search with DOS-style wildcards.
#include "profile/profile_internal.h"
#include "platform/hostfile.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum {
    LOCATE_PATH_MAX =
        PATH_MAX - 1,           // longest located path (the host's); longer ones are cut (flag 1)
    LOCATE_WORK = 2 * PATH_MAX, // working room for joined and expanded paths
    SEARCH_NAME_MAX = 12,       // longest name the directory search reports
    SEARCH_CWD_MAX = 64,        // longest current directory FileNextMatch accepts
};

// The search variables, in the order they are tried.
static const char* const SEARCH_VARIABLES[] = {"DUXPATH", "PATH"};

// Writes the current directory into OUT; 0 when it cannot be had (it was
// removed, or is out of reach): then nothing is looked for in it.
static int current_directory(char* out, size_t size)
{
    if (getcwd(out, size) == nullptr || host_root_length(out) == 0) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

// Appends NAME to DIR in OUT with one separator between them; 1 when it fits.
static int join_path(char* out, size_t size, const char* dir, size_t dir_length, const char* name)
{
    size_t name_length = strlen(name);
    int slash = dir_length > 0 && !host_is_separator(dir[dir_length - 1]);
    if (dir_length + (size_t)slash + name_length + 1 > size)
        return 0;
    memcpy(out, dir, dir_length);
    if (slash)
        out[dir_length] = HOST_DIR_SEPARATOR;
    memcpy(out + dir_length + slash, name, name_length + 1);
    return 1;
}

// Removes "." and ".." components and doubled separators from the absolute
// PATH; its root (on Windows with its drive) stays as it is.
static void normalize_path(char* path)
{
    char* root = path + host_root_length(path);
    char* out = root;
    const char* p = root;
    while (*p != '\0') {
        while (host_is_separator(*p))
            p++;
        size_t n = 0;
        while (p[n] != '\0' && !host_is_separator(p[n]))
            n++;
        if (n == 0)
            break;
        int dot = n == 1 && p[0] == '.';
        int dot_dot = n == 2 && p[0] == '.' && p[1] == '.';
        if (dot_dot) {
            while (out > root && !host_is_separator(out[-1]))
                out--; // back over the last component kept...
            if (out > root)
                out--; // ...and the separator before it
        } else if (!dot) {
            if (out > root)
                *out++ = HOST_DIR_SEPARATOR;
            memmove(out, p, n);
            out += n;
        }
        p += n;
    }
    if (out == path)
        *out++ = HOST_DIR_SEPARATOR;
    *out = '\0';
}

// Expands NAME to an absolute path in OUT, relative to the current directory.
static void expand_path(const char* name, char* out, size_t size)
{
    char cwd[LOCATE_WORK];
    if (host_root_length(name) > 0) {
        if (!join_path(out, size, "", 0, name))
            out[0] = '\0';
    } else if (!current_directory(cwd, sizeof cwd)) {
        // Without a current directory the name stays relative, as given.
        if (!join_path(out, size, "", 0, name))
            out[0] = '\0';
        return;
    } else {
        if (!join_path(out, size, cwd, strlen(cwd), name))
            out[0] = '\0';
    }
    normalize_path(out);
}

// 1 when PATH names an existing entry that is not a directory.
static int is_file(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

// The directories one bare-name search has already looked in, by their
// identity on the host (device and inode, volume and file index): the current
// directory comes again with PATH, and directories often stand twice in PATH
// or under two names (/bin and /usr/bin). Looking again cannot find what the
// first look did not, and listing a large directory for the letter-case rule
// is the dearest part of a search.
enum { SEARCHED_DIRS_MAX = 64 };
typedef struct SearchedDirs {
    HostFileId id[SEARCHED_DIRS_MAX];
    int count;
} SearchedDirs;

// 1 when DIR (DIR_LENGTH bytes) is a directory not yet looked in; it is then
// recorded in SEEN.
static int first_look(SearchedDirs* seen, const char* dir, size_t dir_length)
{
    char path[LOCATE_WORK];
    HostFileId id;
    if (dir_length >= sizeof path)
        return 1;
    memcpy(path, dir, dir_length);
    path[dir_length] = '\0';
    if (!host_directory_id(path, &id))
        return 0;
    for (int i = 0; i < seen->count; i++)
        if (seen->id[i].volume == id.volume && seen->id[i].index == id.index)
            return 0;
    if (seen->count < SEARCHED_DIRS_MAX)
        seen->id[seen->count++] = id;
    return 1;
}

// The letter-case rule asks for the entries whose names equal the wanted
// name when both are folded as strcasecmp folds them (each byte through the
// locale's tolower). Reading a large directory to find them costs far more
// than asking for each such spelling by name, and a name has few spellings
// when it has few letters. One lookup by name costs about as much as reading
// PROBE_DIR_BYTES of a directory.
enum { PROBE_DIR_BYTES = 96, SPELLINGS_MAX = 256, SPELLING_NAME_MAX = 255, FOLDS_MAX = 4 };

#ifndef _WIN32
// The bytes that fold as each byte of NAME does: for byte I,
// CHOICES[I][0..COUNTS[I]). The number of spellings, or 0 when NAME is too
// long or has more than SPELLINGS_MAX of them.
static size_t name_spellings(const char* name, unsigned char choices[][FOLDS_MAX], int* counts)
{
    size_t length = strlen(name), spellings = 1;
    if (length == 0 || length > SPELLING_NAME_MAX)
        return 0;
    int fold[UCHAR_MAX + 1];
    for (int c = 0; c <= UCHAR_MAX; c++)
        fold[c] = tolower(c);
    for (size_t i = 0; i < length; i++) {
        int want = fold[(unsigned char)name[i]];
        counts[i] = 0;
        for (int c = 1; c <= UCHAR_MAX; c++) {
            if (c == '/' || fold[c] != want)
                continue;
            if (counts[i] == FOLDS_MAX)
                return 0;
            choices[i][counts[i]++] = (unsigned char)c;
        }
        if (counts[i] == 0)
            return 0;
        spellings *= (size_t)counts[i];
        if (spellings > SPELLINGS_MAX)
            return 0;
    }
    return spellings;
}
#endif

// The letter-case lookup of the bare NAME in its directory, as
// host_resolve_case does it for JOINED (the directory's path ending in a
// separator, DIR_LENGTH bytes, then NAME), but by asking for each spelling
// of NAME instead of reading the directory: on a file system that keeps
// letter case the result, in OUT, is the same. -1 when reading the
// directory is cheaper (or the host's lookup is to be used).
static int resolve_case_by_spellings(const char* joined, size_t dir_length, const char* name,
                                     char* out, size_t size)
{
#ifdef _WIN32
    (void)joined, (void)dir_length, (void)name, (void)out, (void)size;
    return -1;
#else
    unsigned char choices[SPELLING_NAME_MAX][FOLDS_MAX];
    int counts[SPELLING_NAME_MAX];
    size_t length = strlen(name);
    size_t spellings = name_spellings(name, choices, counts);
    if (spellings == 0 || dir_length + length + 1 > size || dir_length + 1 > LOCATE_WORK)
        return -1;
    char dir[LOCATE_WORK];
    memcpy(dir, joined, dir_length);
    dir[dir_length] = '\0';
    // Opened for reading, as a listing opens it: a directory that may not be
    // read gives no variant either way.
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || (off_t)spellings * PROBE_DIR_BYTES >= st.st_size) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    int exact = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    memcpy(out, joined, dir_length + length + 1);
    if (exact && !S_ISDIR(st.st_mode)) {
        close(fd);
        return 1;
    }
    char best[SPELLING_NAME_MAX + 1] = "", spelling[SPELLING_NAME_MAX + 1];
    spelling[length] = '\0';
    for (size_t k = 0; k < spellings; k++) {
        size_t rest = k;
        for (size_t i = 0; i < length; i++) {
            spelling[i] = (char)choices[i][rest % (size_t)counts[i]];
            rest /= (size_t)counts[i];
        }
        if ((exact && strcmp(spelling, name) == 0) ||
            (best[0] != '\0' && strcmp(spelling, best) >= 0))
            continue;
        // Beside a directory of the exact name only a file counts.
        struct stat vs;
        if (fstatat(fd, spelling, &vs, exact ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
            (exact && S_ISDIR(vs.st_mode)))
            continue;
        memcpy(best, spelling, length + 1);
    }
    close(fd);
    if (best[0] == '\0')
        return exact;
    memcpy(out + dir_length, best, length + 1);
    return 1;
#endif
}

// Looks for NAME in DIR (exact name first, then by letter case) unless DIR
// was looked in already; on success the path found, as it is on disk, is in
// OUT.
static int exists_in(SearchedDirs* seen, const char* dir, size_t dir_length, const char* name,
                     char* out, size_t size)
{
    char joined[LOCATE_WORK];
    if (!first_look(seen, dir, dir_length))
        return 0;
    if (!join_path(joined, sizeof joined, dir, dir_length, name))
        return 0;
    // A dangling link of that name leads nowhere: the search goes on in the
    // next directory. (A directory of the name counts for a bare name.)
    struct stat st;
    size_t name_at = strlen(joined) - strlen(name);
    int found = resolve_case_by_spellings(joined, name_at, name, out, size);
    if (found < 0)
        found = host_resolve_case(joined, out, size);
    return found && stat(out, &st) == 0;
}

// The current directory, then every directory of VARIABLE; 1 with the full
// path in OUT when NAME exists in one of them.
static int search_variable(SearchedDirs* seen, const char* variable, const char* name, char* out,
                           size_t size)
{
    char cwd[LOCATE_WORK];
    if (current_directory(cwd, sizeof cwd) && exists_in(seen, cwd, strlen(cwd), name, out, size))
        return 1;
    const char* list = getenv(variable);
    if (list == nullptr)
        return 0;
    while (*list != '\0') {
        size_t n = strcspn(list, HOST_LIST_SEPARATORS);
        if (n > 0 && exists_in(seen, list, n, name, out, size))
            return 1;
        list += n;
        if (*list != '\0')
            list++;
    }
    return 0;
}

// Builds the candidate: NAME with EXTENSION appended when its file part has none.
static char* make_candidate(const char* name, const char* extension)
{
    size_t name_length = strlen(name);
    size_t extension_length = extension ? strlen(extension) : 0;
    char* candidate = (char*)malloc(name_length + extension_length + 1);
    if (candidate == nullptr)
        return nullptr;
    memcpy(candidate, name, name_length + 1);
    if (extension_length > 0) {
        const char* p = candidate + name_length;
        while (p > candidate && p[-1] != '.' && !host_is_separator(p[-1]))
            p--;
        if (p == candidate || p[-1] != '.')
            memcpy(candidate + name_length, extension, extension_length + 1);
    }
    return candidate;
}

// Replaces the found path in PATH by the file system's own name of that
// file: every link resolved and "." and ".." taken as the kernel takes them,
// so that the file read is the one rewritten. A path the system cannot
// resolve is only tidied as text.
static void resolve_found(char* path, size_t size)
{
    char* real = host_real_path(path);
    if (real != nullptr && strlen(real) < size) {
        strcpy(path, real);
    } else {
        char copy[LOCATE_WORK];
        strcpy(copy, path);
        expand_path(copy, path, size);
    }
    free(real);
}

char* ProfileLocate(const char* name, const char* default_extension, unsigned char* not_found)
{
    if (not_found != nullptr)
        *not_found = 1;
    char* candidate = make_candidate(name, default_extension);
    if (candidate == nullptr)
        return nullptr;
    char found[LOCATE_WORK];
    unsigned char missing = 1;
    if (strlen(candidate) >= LOCATE_WORK / 2) {
        // Far beyond the limit of a located path: no such file can be named.
        memcpy(found, candidate, LOCATE_PATH_MAX);
        found[LOCATE_PATH_MAX] = '\0';
    } else if (host_last_separator(candidate) != nullptr) {
        char on_disk[LOCATE_WORK];
        int exists = host_resolve_case(candidate, on_disk, sizeof on_disk) && is_file(on_disk);
        missing = exists ? 0 : 1;
        if (exists) {
            strcpy(found, on_disk);
            resolve_found(found, sizeof found);
        } else {
            expand_path(candidate, found, sizeof found);
        }
    } else {
        missing = 0;
        SearchedDirs seen;
        seen.count = 0;
        if (search_variable(&seen, SEARCH_VARIABLES[0], candidate, found, sizeof found) ||
            search_variable(&seen, SEARCH_VARIABLES[1], candidate, found, sizeof found)) {
            resolve_found(found, sizeof found);
        } else {
            expand_path(candidate, found, sizeof found);
            missing = 1;
        }
    }
    free(candidate);
    size_t length = strlen(found);
    if (length > LOCATE_PATH_MAX) {
        length = LOCATE_PATH_MAX;
        missing = 1;
    }
    char* result = (char*)malloc(length + 1);
    if (result == nullptr)
        return nullptr;
    memcpy(result, found, length);
    result[length] = '\0';
    if (not_found != nullptr)
        *not_found = missing;
    return result;
}

// One directory search: the open directory, its path and the name pattern.
struct FileSearch {
    DIR* dir;                   // the directory being read
    char dir_path[LOCATE_WORK]; // its path, "." for the current directory
    char pattern[LOCATE_WORK];  // the wildcard name
};

// Folds a to z to upper case for the wildcard match.
static char fold_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
}

// DOS-style match of NAME against PATTERN ignoring letter case: "*" any run,
// "?" any one byte; a pattern ending in ".*" also matches a name without ".".
static int wild_match(const char* pattern, const char* name)
{
    for (; *pattern != '\0'; pattern++, name++) {
        if (*pattern == '*') {
            for (;; name++) {
                if (wild_match(pattern + 1, name))
                    return 1;
                if (*name == '\0')
                    return 0;
            }
        }
        if (*name == '\0')
            return strcmp(pattern, ".*") == 0;
        if (*pattern != '?' && fold_upper(*pattern) != fold_upper(*name))
            return 0;
    }
    return *name == '\0';
}

// Reads the next ordinary, visible file of SEARCH whose name matches and is
// at most twelve characters; 1 with the name in NAME.
static int search_next(FileSearch* search, char name[SEARCH_NAME_MAX + 1])
{
    struct dirent* entry;
    while ((entry = readdir(search->dir)) != nullptr) {
        const char* n = entry->d_name;
        if (n[0] == '.' || strlen(n) > SEARCH_NAME_MAX || !wild_match(search->pattern, n))
            continue;
        char path[LOCATE_WORK];
        struct stat st;
        if (!join_path(path, sizeof path, search->dir_path, strlen(search->dir_path), n) ||
            stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        strcpy(name, n);
        return 1;
    }
    return 0;
}

// Frees a search record.
static void search_free(FileSearch* search)
{
    if (search->dir != nullptr)
        closedir(search->dir);
    free(search);
}

int FileFindFirst(const char* pattern, char name[13], FileSearch** handle, int16_t* done)
{
    *handle = nullptr;
    FileSearch* search = (FileSearch*)calloc(1, sizeof(FileSearch));
    if (search == nullptr) {
        *done = 0;
        return 1;
    }
    const char* slash = host_last_separator(pattern);
    size_t dir_length = slash ? (size_t)(slash - pattern) + 1 : 0;
    int code = ENAMETOOLONG;
    if (dir_length < sizeof search->dir_path && strlen(pattern) < sizeof search->pattern) {
        memcpy(search->dir_path, pattern, dir_length);
        strcpy(search->dir_path + dir_length, dir_length ? "" : ".");
        strcpy(search->pattern, pattern + dir_length);
        search->dir = opendir(search->dir_path);
        code = search->dir ? ENOENT : errno;
    }
    if (search->dir != nullptr && search_next(search, name)) {
        *handle = search;
        *done = 0;
        return 0;
    }
    search_free(search);
    *done = 1;
    return code;
}

int FileFindNext(FileSearch** handle, char name[13], int16_t* done)
{
    if (*handle != nullptr && search_next(*handle, name)) {
        *done = 0;
        return 0;
    }
    FileFindEnd(handle);
    *done = 1;
    return ENOENT;
}

void FileFindEnd(FileSearch** handle)
{
    if (*handle != nullptr)
        search_free(*handle);
    *handle = nullptr;
}

char* FileNextMatch(const char* pattern, FileSearch** handle, int16_t* flag)
{
    char dir[LOCATE_WORK];
    const char* slash = host_last_separator(pattern);
    *flag = 0;
    if (slash != nullptr) {
        size_t n = (size_t)(slash - pattern) + 1;
        if (n >= sizeof dir)
            return nullptr;
        memcpy(dir, pattern, n);
        dir[n] = '\0';
    } else {
        current_directory(dir, sizeof dir);
        if (strlen(dir) > SEARCH_CWD_MAX)
            return nullptr;
        size_t length = strlen(dir);
        if (!host_is_separator(dir[length - 1])) {
            dir[length] = HOST_DIR_SEPARATOR;
            dir[length + 1] = '\0';
        }
    }
    char name[SEARCH_NAME_MAX + 1];
    int16_t done = 0;
    int code = *handle == nullptr ? FileFindFirst(pattern, name, handle, &done)
                                  : FileFindNext(handle, name, &done);
    if (code != 0) {
        *flag = done;
        return nullptr;
    }
    size_t dir_length = strlen(dir);
    char* result = (char*)malloc(dir_length + strlen(name) + 1);
    if (result == nullptr) {
        FileFindEnd(handle);
        return nullptr;
    }
    memcpy(result, dir, dir_length);
    strcpy(result + dir_length, name);
    return result;
}

int FileExists(const char* pattern)
{
    FileSearch* search = nullptr;
    char name[SEARCH_NAME_MAX + 1];
    int16_t done = 0;
    int found = FileFindFirst(pattern, name, &search, &done) == 0;
    FileFindEnd(&search);
    return found;
}

// FAT packed date and time limits: years 1980 to 2107.
enum { FAT_YEAR_FIRST = 1980, FAT_YEAR_LAST = 2107 };

// A broken-down time of the given calendar fields.
static struct tm tm_of(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

int FileGetTimestamp(const char* name, uint16_t* date, uint16_t* time)
{
    char on_disk[LOCATE_WORK];
    if (strlen(name) >= sizeof on_disk)
        return ENAMETOOLONG;
    host_resolve_case(name, on_disk, sizeof on_disk);
    int fd = host_open_read(on_disk);
    if (fd < 0)
        return errno;
    struct stat st;
    int code = fstat(fd, &st) == 0 ? 0 : errno;
    close(fd);
    if (code != 0)
        return code;
    struct tm tm;
    time_t when = st.st_mtime;
    if (!host_local_time(when, &tm))
        return EOVERFLOW;
    long year = (long)tm.tm_year + 1900;
    if (year < FAT_YEAR_FIRST) {
        tm = tm_of(FAT_YEAR_FIRST, 1, 1, 0, 0, 0);
        year = FAT_YEAR_FIRST;
    } else if (year > FAT_YEAR_LAST) {
        tm = tm_of(FAT_YEAR_LAST, 12, 31, 23, 59, 58);
        year = FAT_YEAR_LAST;
    }
    *date = (uint16_t)(((year - FAT_YEAR_FIRST) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return 0;
}
