// The few POSIX calls the profile and Configurator tests use for their
// fixtures (temporary directories, the environment, modes), over the Windows
// C run-time, so the same tests run on a Windows host. Force-included into
// those tests when they are built for Windows; calls with no Windows meaning
// (fork, flock, signals) fail as unsupported.
#pragma once

#include <direct.h>
#include <errno.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
#include <string>

// mkdir with a mode: Windows directories have no mode bits.
inline int mkdir(const char* path, int)
{
    return _mkdir(path);
}

// Replaces the trailing XXXXXX of TEMPLATE and makes that directory.
inline char* mkdtemp(char* templ)
{
    size_t n = strlen(templ);
    if (n < 6 || strcmp(templ + n - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static unsigned serial;
    for (int attempt = 0; attempt < 1000; attempt++) {
        snprintf(templ + n - 6, 7, "%06u", (unsigned)(_getpid() * 7919u + ++serial) % 1000000u);
        if (_mkdir(templ) == 0)
            return templ;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && getenv(name) != nullptr)
        return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, "");
}

inline int fchmod(int, mode_t)
{
    return 0;
}

inline int lstat(const char* path, struct stat* st)
{
    return stat(path, st);
}

inline int symlink(const char*, const char*)
{
    errno = ENOSYS;
    return -1;
}

// No FIFOs and no pseudo-terminals: the tests that make them are left out.
inline int mkfifo(const char*, int)
{
    errno = ENOSYS;
    return -1;
}

#define O_NOCTTY 0

inline int posix_openpt(int)
{
    errno = ENOSYS;
    return -1;
}

inline int grantpt(int)
{
    return -1;
}

inline int unlockpt(int)
{
    return -1;
}

inline char* ptsname(int)
{
    return nullptr;
}

inline int setsid(void)
{
    errno = ENOSYS;
    return -1;
}

// Windows files have no owner, group or links of the POSIX kind.
typedef int uid_t;
typedef int gid_t;
inline int chown(const char*, uid_t, gid_t)
{
    errno = ENOSYS;
    return -1;
}

inline int getuid(void)
{
    return 0;
}

inline int geteuid(void)
{
    return 0;
}

// Taking another user's identity is refused.
inline int setuid(uid_t)
{
    errno = EPERM;
    return -1;
}

inline int setgid(gid_t)
{
    errno = EPERM;
    return -1;
}

inline int setgroups(size_t, const gid_t*)
{
    errno = EPERM;
    return -1;
}

inline int getgid(void)
{
    return 0;
}

inline int link(const char*, const char*)
{
    errno = ENOSYS;
    return -1;
}

#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif

inline pid_t fork(void)
{
    errno = ENOSYS;
    return -1;
}

inline int pipe(int fds[2])
{
    return _pipe(fds, 256, 0x8000 /* binary */);
}

inline int kill(pid_t, int)
{
    return 0;
}

inline char* strndup(const char* s, size_t n)
{
    size_t length = strnlen(s, n);
    char* copy = (char*)malloc(length + 1);
    if (copy != nullptr) {
        memcpy(copy, s, length);
        copy[length] = '\0';
    }
    return copy;
}

inline int pause(void)
{
    errno = ENOSYS;
    return -1;
}

// fcntl answers F_GETFD only: FD_CLOEXEC when the descriptor's handle is
// not inherited by children.
#define F_GETFD 1
#define FD_CLOEXEC 1
int fcntl(int fd, int command, ...);

// system: the fixtures' "chmod -R u+w 'DIR' && rm -rf 'DIR'" removes DIR
// with everything in it; any other command goes to the real interpreter.
int posix_shim_system(const char* command);
#define system posix_shim_system

#ifndef SIGXFSZ
#define SIGXFSZ 25
#endif
#ifndef SIGKILL
#define SIGKILL 9
#endif
#ifndef S_IWGRP
#define S_IWGRP 0
#define S_IWOTH 0
#define S_IRGRP 0
#define S_IROTH 0
#define S_IXGRP 0
#define S_IXOTH 0
#define S_IRWXG 0
#define S_IRWXO 0
#endif
#endif
