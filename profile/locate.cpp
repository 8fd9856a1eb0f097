// Finding files: ProfileLocate turns a name into the full path of an existing
// file (a bare name is looked for in the current directory, then along
// DUXPATH, then PATH; each directory also by a name differing only in letter
// case), and the directory search with DOS-style wildcards.
#include "profile/profile_internal.h"
#include "platform/hostfile.h"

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

// Expands NAME to an absolute path in OUT, relative to the current directory
// CWD (null: asked for here; empty: there is none).
static void expand_path(const char* name, const char* cwd, char* out, size_t size)
{
    char own[LOCATE_WORK];
    if (host_root_length(name) == 0 && cwd == nullptr) {
        current_directory(own, sizeof own);
        cwd = own;
    }
    if (host_root_length(name) > 0) {
        if (!join_path(out, size, "", 0, name))
            out[0] = '\0';
    } else if (cwd[0] == '\0') {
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
// identity on the host (device and inode, volume and file index), and the
// text each was named by: directories often stand twice in the lists, or
// under two names (/bin and /usr/bin). Looking again cannot find what the
// first look did not, and listing a large directory for the letter-case rule
// is the dearest part of a search. The texts point into the lists searched.
enum { SEARCHED_DIRS_MAX = 64 };
typedef struct SearchedDirs {
    HostFileId id[SEARCHED_DIRS_MAX];
    const char* text[SEARCHED_DIRS_MAX];
    size_t length[SEARCHED_DIRS_MAX];
    int count;
} SearchedDirs;

// 1 when the directory named by the DIR_LENGTH bytes of DIR was looked in
// under that very name: no system call tells more.
static int named_before(const SearchedDirs* seen, const char* dir, size_t dir_length)
{
    for (int i = 0; i < seen->count; i++)
        if (seen->length[i] == dir_length && memcmp(seen->text[i], dir, dir_length) == 0)
            return 1;
    return 0;
}

// 1 when the directory of identity ID was not yet looked in; it is then
// recorded in SEEN with the name DIR (DIR_LENGTH bytes).
static int first_look_at(SearchedDirs* seen, const HostFileId* id, const char* dir,
                         size_t dir_length)
{
    for (int i = 0; i < seen->count; i++)
        if (seen->id[i].volume == id->volume && seen->id[i].index == id->index)
            return 0;
    if (seen->count < SEARCHED_DIRS_MAX) {
        seen->id[seen->count] = *id;
        seen->text[seen->count] = dir;
        seen->length[seen->count++] = dir_length;
    }
    return 1;
}

// Looks for NAME in the directory PATH (DIR_LENGTH bytes) by its path:
// exact name first, then by letter case. On success the path found, as it
// is on disk, is in OUT.
static int exists_by_path(const char* path, size_t dir_length, const char* name, char* out,
                          size_t size)
{
    char joined[LOCATE_WORK];
    if (!join_path(joined, sizeof joined, path, dir_length, name))
        return 0;
    // A dangling link of that name leads nowhere: the search goes on in the
    // next directory. (A directory of the name counts for a bare name.)
    struct stat st;
    return host_resolve_case(joined, out, size) && stat(out, &st) == 0;
}

// Looks for NAME in DIR (DIR_LENGTH bytes) unless it was looked in already;
// on success the path found, as it is on disk, is in OUT. The names asked
// for and the listing go through one descriptor of the directory.
static int exists_in(SearchedDirs* seen, const char* dir, size_t dir_length, const char* name,
                     char* out, size_t size)
{
    char path[LOCATE_WORK];
    if (dir_length >= sizeof path || named_before(seen, dir, dir_length))
        return 0;
    memcpy(path, dir, dir_length);
    path[dir_length] = '\0';
#ifndef _WIN32
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    HostFileId id = {(uint64_t)st.st_dev, (uint64_t)st.st_ino};
    if (!first_look_at(seen, &id, dir, dir_length))
        return 0;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) // searched but not read: the exact name still shows through the path
        return exists_by_path(path, dir_length, name, out, size);
    char leaf[NAME_MAX + 1];
    struct stat entry;
    int have = 0;
    // A dangling link of that name leads nowhere: the search goes on in the
    // next directory. (A directory of the name counts for a bare name.)
    int found = host_resolve_case_at(fd, st.st_size, name, leaf, sizeof leaf, &entry, &have) &&
                ((have && !S_ISLNK(entry.st_mode)) || fstatat(fd, leaf, &entry, 0) == 0) &&
                join_path(out, size, path, dir_length, leaf);
    close(fd);
    return found;
#else
    HostFileId id;
    if (!host_directory_id(path, &id) || !first_look_at(seen, &id, dir, dir_length))
        return 0;
    return exists_by_path(path, dir_length, name, out, size);
#endif
}

// The current directory CWD (empty: none), then every directory of
// VARIABLE; 1 with the full path in OUT when NAME exists in one of them.
static int search_variable(SearchedDirs* seen, const char* cwd, const char* variable,
                           const char* name, char* out, size_t size)
{
    if (cwd[0] != '\0' && exists_in(seen, cwd, strlen(cwd), name, out, size))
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
        expand_path(copy, nullptr, path, size);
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
            expand_path(candidate, nullptr, found, sizeof found);
        }
    } else {
        missing = 0;
        SearchedDirs seen;
        seen.count = 0;
        // The current directory is asked for once: it comes first in both
        // searches (the second need not look in it again) and gives the
        // full path of a name found nowhere.
        char cwd[LOCATE_WORK];
        current_directory(cwd, sizeof cwd);
        if (search_variable(&seen, cwd, SEARCH_VARIABLES[0], candidate, found, sizeof found) ||
            search_variable(&seen, "", SEARCH_VARIABLES[1], candidate, found, sizeof found)) {
            resolve_found(found, sizeof found);
        } else {
            expand_path(candidate, cwd, found, sizeof found);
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
