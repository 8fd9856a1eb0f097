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
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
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
