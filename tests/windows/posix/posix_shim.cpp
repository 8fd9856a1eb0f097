// The stand-ins of posix_shim.h that need the system's own calls.
#include <stdarg.h>

#include <string>

#include "platform/win32/win32api.h"
#include "posix_shim.h"

#undef system

// Answers a descriptor query and a quoted directory removal through Win32 calls. posix_shim_system
// cuts the directory out of the command and hands it to remove_tree, which empties it depth first;
// other commands reach the C run-time's system, because the macro is undefined above.
int fcntl(int fd, int command, ...)
{
    if (command != F_GETFD) {
        errno = EINVAL;
        return -1;
    }
    HANDLE handle = (HANDLE)_get_osfhandle(fd);
    DWORD flags = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetHandleInformation(handle, &flags)) {
        errno = EBADF;
        return -1;
    }
    // The senses are opposite: an inheritable handle means close-on-exec is off, so it gives 0.
    return (flags & HANDLE_FLAG_INHERIT) ? 0 : FD_CLOEXEC;
}

// Removes PATH and everything under it, read-only entries included.
static void remove_tree(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            // DeleteFileA refuses a read-only file, so the attribute is cleared first.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(path.c_str());
}

int posix_shim_system(const char* command)
{
    static const char removal[] = "rm -rf '";
    const char* at = command != NULL ? strstr(command, removal) : NULL;
    if (at == NULL)
        return system(command);
    // sizeof counts the terminating NUL: 9 - 1 skips the 8 characters through the opening quote.
    const char* start = at + sizeof removal - 1;
    const char* end = strchr(start, '\'');
    if (end == NULL)
        return system(command);
    remove_tree(std::string(start, end));
    return 0;
}
