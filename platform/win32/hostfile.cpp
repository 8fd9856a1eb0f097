// Host file rules on Windows: the file system already ignores letter case,
// the read-only attribute refuses writing, and the lock is the open handle
// itself, which denies reading and writing to every other opener but shares
// deletion so that the file can still be replaced by name while it is held.
// Every descriptor is in binary mode and is not inherited by children.
#include "platform/hostfile.h"

#include <errno.h>
#include <stdlib.h>
#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/win32/win32api.h"

// Copies SRC into OUT when it fits; 1 on success.
static int copy_path(char* out, size_t size, const char* src)
{
    size_t n = strlen(src);
    if (n + 1 > size)
        return 0;
    memmove(out, src, n + 1);
    return 1;
}

// errno for the last failed file call.
static int errno_from_last_error(void)
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EWOULDBLOCK;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

int host_resolve_case(const char* path, char* out, size_t size)
{
    if (out != path && !copy_path(out, size, path))
        return 0;
    // The file system ignores letter case itself; the name is given as it is
    // on disk, so that a rewrite keeps that spelling.
    WIN32_FIND_DATAA found;
    if (strpbrk(path, "*?") != NULL)
        return 0;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; // a root or a drive
    FindClose(search);
    const char* last = host_last_separator(path);
    size_t dir_length = last != NULL ? (size_t)(last - path) + 1 : 0;
    size_t name_length = strlen(found.cFileName);
    if (strlen(path) - dir_length == name_length && dir_length + name_length + 1 <= size)
        memcpy(out + dir_length, found.cFileName, name_length + 1);
    return 1;
}

int host_is_read_only(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

int host_open_write(const char* path, int flags, mode_t mode)
{
    (void)mode;
    if (host_is_read_only(path)) {
        errno = EACCES;
        return -1;
    }
    DWORD access = GENERIC_WRITE | ((flags & HOST_OPEN_READ) ? GENERIC_READ : 0);
    DWORD disposition = (flags & HOST_OPEN_CREATE) ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE handle = CreateFileA(path, access, FILE_SHARE_DELETE, NULL, disposition,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_from_last_error();
        return -1;
    }
    if ((flags & HOST_OPEN_TRUNCATE) && !SetEndOfFile(handle)) {
        errno = errno_from_last_error();
        CloseHandle(handle);
        return -1;
    }
    int oflags = _O_BINARY | _O_NOINHERIT;
    if (flags & HOST_OPEN_APPEND)
        oflags |= _O_APPEND;
    if (!(flags & HOST_OPEN_READ))
        oflags |= _O_WRONLY;
    int fd = _open_osfhandle((intptr_t)handle, oflags);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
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
    int plus = strchr(mode, '+') != NULL;
    int fd = host_open_write(path, flags, 0666);
    if (fd < 0)
        return NULL;
    // Always binary: the bytes written are the bytes on disk.
    char binary_mode[4] = {mode[0], 0, 0, 0};
    size_t n = 1;
    if (plus)
        binary_mode[n++] = '+';
    binary_mode[n] = 'b';
    FILE* f = _fdopen(fd, binary_mode);
    if (f == NULL) {
        int err = errno;
        _close(fd);
        errno = err;
    }
    return f;
}

// ---- How Windows spells paths, lists and commands ------------------------------

const char HOST_DIR_SEPARATOR = '\\';
const char HOST_LIST_SEPARATORS[] = ";";

// The command interpreter and its options for one command, up to its quote:
// with /s the interpreter drops the outer quotes and runs the rest as typed.
static const char shell_prefix[] = "cmd /s /c \"";

int host_is_separator(int c)
{
    return c == '\\' || c == '/';
}

// 1 when PATH begins with a drive letter and its colon.
static int has_drive(const char* path)
{
    char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

size_t host_root_length(const char* path)
{
    if (has_drive(path))
        return host_is_separator(path[2]) ? 3 : 2;
    return host_is_separator(path[0]) ? 1 : 0;
}

const char* host_last_separator(const char* path)
{
    const char* last = NULL;
    for (const char* p = path; *p != '\0'; p++)
        if (host_is_separator(*p))
            last = p;
    if (last == NULL && has_drive(path))
        last = path + 1;
    return last;
}

int host_directory_id(const char* path, HostFileId* id)
{
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info;
    int ok = GetFileInformationByHandle(handle, &info) &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(handle);
    if (!ok)
        return 0;
    id->volume = info.dwVolumeSerialNumber;
    id->index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 1;
}

int host_open_read(const char* path)
{
    return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int host_local_time(time_t when, struct tm* out)
{
    return localtime_s(out, &when) == 0;
}

int host_set_mode(int fd, mode_t mode)
{
    HANDLE handle = (HANDLE)_get_osfhandle(fd);
    FILE_BASIC_INFO info;
    if (handle == INVALID_HANDLE_VALUE ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info))
        return -1;
    DWORD attributes = info.FileAttributes & ~(DWORD)FILE_ATTRIBUTE_NORMAL;
    if (mode & _S_IWRITE)
        attributes &= ~(DWORD)FILE_ATTRIBUTE_READONLY;
    else
        attributes |= FILE_ATTRIBUTE_READONLY;
    info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) ? 0 : -1;
}

int host_is_program_file(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    const char* dot = strrchr(path, '.');
    const char* last = host_last_separator(path);
    if (dot == NULL || (last != NULL && dot < last))
        return 0;
    static const char* const extensions[] = {".com", ".exe", ".bat", ".cmd"};
    for (const char* extension : extensions)
        if (_stricmp(dot, extension) == 0)
            return 1;
    return 0;
}

size_t host_command_line(char* line, size_t size, const char* command)
{
    size_t prefix = sizeof shell_prefix - 1;
    size_t length = strlen(command);
    if (prefix + length + 2 > size)
        return 0;
    memcpy(line, shell_prefix, prefix);
    memcpy(line + prefix, command, length);
    line[prefix + length] = '"';
    line[prefix + length + 1] = '\0';
    return prefix + length + 1;
}

// ---- Where settings are kept ---------------------------------------------------------

// 1 when the program may create files in DIR: a file is made there and removed.
static int directory_writable(const char* dir)
{
    char probe[MAX_PATH];
    if (GetTempFileNameA(dir, "set", 0, probe) == 0)
        return 0;
    DeleteFileA(probe);
    return 1;
}

int host_settings_path(const char* beside, const char* folder, int purpose, char* out, size_t size)
{
    const char* slash = host_last_separator(beside);
    const char* name = slash ? slash + 1 : beside;
    char dir[MAX_PATH * 4], place[MAX_PATH * 4], moved[MAX_PATH * 4];
    int n = !slash ? snprintf(dir, sizeof dir, ".")
                   : snprintf(dir, sizeof dir, "%.*s", (int)(slash - beside) + 1, beside);
    const char* home = getenv("APPDATA");
    if (n <= 0 || (size_t)n >= sizeof dir || directory_writable(dir) || home == NULL ||
        host_root_length(home) == 0)
        return copy_path(out, size, beside);
    n = snprintf(place, sizeof place, "%s\\%s", home, folder);
    int m = snprintf(moved, sizeof moved, "%s\\%s", place, name);
    if (n <= 0 || (size_t)n >= sizeof place || m <= 0 || (size_t)m >= sizeof moved)
        return copy_path(out, size, beside);
    if (purpose == HOST_SETTINGS_READ && GetFileAttributesA(moved) == INVALID_FILE_ATTRIBUTES)
        return copy_path(out, size, beside); // nothing kept for this user yet: the installed file
    if (purpose == HOST_SETTINGS_WRITE)
        CreateDirectoryA(place, NULL);
    return copy_path(out, size, moved);
}

char* host_real_path(const char* path)
{
    return _fullpath(NULL, path, 0);
}

// ---- The lock and whole reads ---------------------------------------------------------

// The identity of the file open at HANDLE; 1 on success.
static int handle_id(HANDLE handle, HostFileId* id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return 0;
    id->volume = info.dwVolumeSerialNumber;
    id->index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 1;
}

// The identity of the file PATH names now; 1 when it exists. Asking for its
// attributes only, the open never conflicts with a lock.
static int name_id(const char* path, HostFileId* id)
{
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    int ok = handle_id(handle, id);
    CloseHandle(handle);
    return ok;
}

// A descriptor of its own for HANDLE, in binary mode; -1 (HANDLE closed) without one.
static int descriptor_of(HANDLE handle, int oflags)
{
    int fd = _open_osfhandle((intptr_t)handle, oflags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

// Polls for a lock held elsewhere this often, in milliseconds.
#define LOCK_POLL_MS 20

int host_lock_file(const char* path, int flags, mode_t mode)
{
    (void)mode;
    // Another writer may replace the file by name while this one waits for
    // the lock of the old: then the name is opened again.
    for (int attempt = 0; attempt < 100; attempt++) {
        if (host_is_read_only(path)) {
            errno = EACCES;
            return -1;
        }
        DWORD disposition = (flags & HOST_OPEN_CREATE) ? OPEN_ALWAYS : OPEN_EXISTING;
        HANDLE handle = INVALID_HANDLE_VALUE;
        for (int waited = 0;; waited += LOCK_POLL_MS) {
            handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, NULL,
                                 disposition, FILE_ATTRIBUTE_NORMAL, NULL);
            if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
                waited >= HOST_LOCK_WAIT_MS)
                break;
            Sleep(LOCK_POLL_MS);
        }
        if (handle == INVALID_HANDLE_VALUE) {
            errno = errno_from_last_error();
            return -1;
        }
        HostFileId held, named;
        if (handle_id(handle, &held) && name_id(path, &named) && held.volume == named.volume &&
            held.index == named.index)
            return descriptor_of(handle, 0);
        CloseHandle(handle);
    }
    errno = EAGAIN;
    return -1;
}

// Letter case makes no difference to this host's names, so the exact name
// and its variants are one; no name is a link here.
int host_lock_file_status(const char* path, int flags, mode_t mode, struct stat* st,
                          int* name_is_link)
{
    int fd = host_lock_file(path, flags & ~HOST_OPEN_EXACT, mode);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (name_is_link != NULL)
        *name_is_link = 0;
    return fd;
}

int host_read_start(int fd, char* buffer, size_t size, size_t* got)
{
    *got = 0;
    if (_lseek(fd, 0, SEEK_SET) != 0)
        return -1;
    while (*got < size) {
        size_t want = size - *got;
        int n = _read(fd, buffer + *got, want > 0x40000000u ? 0x40000000u : (unsigned)want);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        *got += (size_t)n;
    }
    return 0;
}

// The search names the file here: nothing is had without it.
size_t host_opened_path(const char* name, int fd, int is_link, char* out, size_t size)
{
    (void)name;
    (void)fd;
    (void)is_link;
    (void)out;
    (void)size;
    return 0;
}

// One read of the whole-file read, which goes from the start in order (AT
// is where the descriptor already stands); at most a gigabyte a call.
static long read_on(int fd, char* buffer, size_t n, size_t at)
{
    (void)at;
    return _read(fd, buffer, (unsigned)(n < 0x40000000u ? n : 0x40000000u));
}

int host_read_all(int fd, size_t limit, char** data, size_t* size)
{
    if (_lseeki64(fd, 0, SEEK_SET) != 0)
        return 0;
    return host_read_growing(fd, 4096, limit, data, size, read_on);
}

// ---- The replace operation ----------------------------------------------------------------

// Writes SIZE bytes of DATA to HANDLE at its position, then makes them
// durable; 1 on success, 0 with errno set.
static int write_durably(HANDLE handle, const char* data, size_t size)
{
    while (size > 0) {
        DWORD chunk = size < 0x40000000u ? (DWORD)size : 0x40000000u;
        DWORD done = 0;
        if (!WriteFile(handle, data, chunk, &done, NULL) || done == 0) {
            errno = done == 0 && GetLastError() == ERROR_SUCCESS ? ENOSPC : errno_from_last_error();
            return 0;
        }
        data += done;
        size -= done;
    }
    if (!FlushFileBuffers(handle)) {
        errno = errno_from_last_error();
        return 0;
    }
    return 1;
}

// Makes a new temporary file beside TARGET (never an existing one) holding
// the bytes, durable and closed; its name in TEMP. 1 on success.
static int make_temporary(const char* target, const char* data, size_t size, int read_only,
                          char* temp, size_t temp_size)
{
    static unsigned serial;
    for (int attempt = 0; attempt < 100; attempt++) {
        int n = snprintf(temp, temp_size, "%s.%lu-%u.tmp", target, GetCurrentProcessId(), ++serial);
        if (n <= 0 || (size_t)n >= temp_size) {
            errno = ENAMETOOLONG;
            return 0;
        }
        HANDLE handle =
            CreateFileA(temp, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            errno = errno_from_last_error();
            return 0;
        }
        int ok = write_durably(handle, data, size);
        int err = errno;
        if (!CloseHandle(handle) && ok) {
            ok = 0;
            err = errno_from_last_error();
        }
        if (ok && read_only)
            SetFileAttributesA(temp, FILE_ATTRIBUTE_READONLY);
        if (!ok) {
            DeleteFileA(temp);
            errno = err;
        }
        return ok;
    }
    errno = EEXIST;
    return 0;
}

// Puts TEMP in the place of the existing TARGET: a rename over it, or where
// the host refuses that for a file held open, the system's replace, which
// swaps the names and keeps the target's attributes.
static int put_in_place(const char* temp, const char* target)
{
    if (MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 1;
    DWORD error = GetLastError();
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
        ReplaceFileA(target, temp, NULL, REPLACEFILE_IGNORE_MERGE_ERRORS, NULL, NULL))
        return 1;
    errno = errno_from_last_error();
    return 0;
}

// Writes the bytes into the locked file itself: from its start, cut to
// their length, made durable.
static int write_in_place(int fd, const char* data, size_t size)
{
    HANDLE handle = (HANDLE)_get_osfhandle(fd);
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (handle == INVALID_HANDLE_VALUE || !SetFilePointerEx(handle, start, NULL, FILE_BEGIN)) {
        errno = EBADF;
        return -1;
    }
    if (!write_durably(handle, data, size))
        return -1;
    if (!SetEndOfFile(handle) || !FlushFileBuffers(handle)) {
        errno = errno_from_last_error();
        return -1;
    }
    return 0;
}

int host_replace_file_with(const char* path, const void* data, size_t size, mode_t mode,
                           const HostReplace* how)
{
    HostReplace plain = {0, -1, -1, NULL};
    if (how == NULL)
        how = &plain;
    const char* bytes = (const char*)data;
    int is_backup = (how->flags & HOST_REPLACE_BACKUP) != 0;
    char temp[MAX_PATH * 4];
    char target[MAX_PATH * 4];
    if (strlen(path) + 32 >= sizeof temp) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // The target by its full name as it is on disk: the system's replace
    // takes no other spelling of an existing file.
    char* full = _fullpath(NULL, path, 0);
    int fits = full != NULL && strlen(full) + 32 < sizeof target;
    if (fits)
        strcpy(target, full);
    free(full);
    if (!fits) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int exists = host_resolve_case(target, target, sizeof target);
    path = target;
    int read_only = 0;
    int lock_fd = -1;
    int own_lock = 0;
    if (is_backup) {
        // The backup name is never opened: only its identity is compared
        // with the profile's, and a read-only one is refused.
        HostFileId source, named;
        HANDLE source_handle =
            how->source_fd >= 0 ? (HANDLE)_get_osfhandle(how->source_fd) : INVALID_HANDLE_VALUE;
        if (source_handle == INVALID_HANDLE_VALUE || !handle_id(source_handle, &source)) {
            errno = EBADF;
            return -1;
        }
        if (exists && name_id(path, &named) && named.volume == source.volume &&
            named.index == source.index) {
            errno = EINVAL; // the backup would be the profile itself
            return -1;
        }
        if (exists && host_is_read_only(path)) {
            errno = EACCES;
            return -1;
        }
    } else {
        if ((how->flags & HOST_REPLACE_NEW) && exists) {
            errno = EEXIST;
            return -1;
        }
        lock_fd = how->locked_fd;
        if (lock_fd < 0 && exists) {
            lock_fd = host_lock_file(path, 0, 0);
            if (lock_fd < 0)
                return -1;
            own_lock = 1;
        }
        if (exists && host_is_read_only(path)) {
            if (own_lock)
                _close(lock_fd);
            errno = EACCES;
            return -1;
        }
        read_only = !exists && !(mode & _S_IWRITE);
    }
    int status = 0;
    if (!make_temporary(path, bytes, size, read_only, temp, sizeof temp)) {
        // A directory that takes no new file: the profile is written in place.
        int no_create = errno == EACCES;
        if (no_create && !is_backup && (how->flags & HOST_REPLACE_IN_PLACE) && exists &&
            lock_fd >= 0)
            status = write_in_place(lock_fd, bytes, size);
        else
            status = -1;
    } else if (exists) {
        status = put_in_place(temp, path) ? 0 : -1;
    } else {
        // A new file never takes the place of one that appeared meanwhile.
        if (!MoveFileExA(temp, path, MOVEFILE_WRITE_THROUGH)) {
            errno = errno_from_last_error();
            status = -1;
        }
    }
    int err = errno;
    if (status != 0)
        DeleteFileA(temp);
    if (own_lock)
        _close(lock_fd);
    errno = err;
    return status;
}

int host_replace_file(const char* path, const void* data, size_t size, mode_t mode)
{
    return host_replace_file_with(path, data, size, mode, NULL);
}

int host_copy_to_new_file(int in, const char* name)
{
    HANDLE source = (HANDLE)_get_osfhandle(in);
    BY_HANDLE_FILE_INFORMATION info;
    if (source == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(source, &info)) {
        errno = EBADF;
        return -1;
    }
    HANDLE out = CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (out == INVALID_HANDLE_VALUE) {
        errno = errno_from_last_error();
        return -1;
    }
    int kept = 1;
    char chunk[16384];
    for (;;) {
        int n = _read(in, chunk, sizeof chunk);
        if (n < 0) {
            kept = 0;
            break;
        }
        if (n == 0)
            break;
        if (!write_durably(out, chunk, (size_t)n)) {
            kept = 0;
            break;
        }
    }
    int err = errno;
    if (kept && !FlushFileBuffers(out)) {
        kept = 0;
        err = errno_from_last_error();
    }
    if (!CloseHandle(out) && kept) {
        kept = 0;
        err = errno_from_last_error();
    }
    if (!kept) {
        DeleteFileA(name);
        errno = err != 0 ? err : EIO;
        return -1;
    }
    // The copy is read-only where its file is.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(name, FILE_ATTRIBUTE_READONLY);
    return 0;
}
