// Starting other programs: the command line is split the way the C run-time
// splits a command tail and the first argument is run exactly as given (no
// PATH search) with posix_spawn. The child reads /dev/null; its output goes to
// /dev/null or to this program's standard error; it inherits no other
// descriptor and starts with default signal handling.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel/kernel_state.h"

extern char** environ;

// WinExec's results below 32, by the original platform's numbering.
enum {
    WINEXEC_OUT_OF_MEMORY = 0,    // the system could not start it
    WINEXEC_FILE_NOT_FOUND = 2,   // no such file
    WINEXEC_PATH_NOT_FOUND = 3,   // a directory of the path is missing
    WINEXEC_ACCESS_DENIED = 5,    // not executable, or access denied
    WINEXEC_NO_MEMORY = 8,        // insufficient memory
    WINEXEC_INVALID_PROGRAM = 11, // not a program the host can run
};

// Host error numbers and the WinExec result each gives.
// clang-format off
static const struct {
    int error;
    UINT result;
} exec_errors[] = {
    {ENOENT,        WINEXEC_FILE_NOT_FOUND},
    {ENOTDIR,       WINEXEC_PATH_NOT_FOUND},
    {ELOOP,         WINEXEC_PATH_NOT_FOUND},
    {ENAMETOOLONG,  WINEXEC_PATH_NOT_FOUND},
    {EACCES,        WINEXEC_ACCESS_DENIED},
    {EPERM,         WINEXEC_ACCESS_DENIED},
    {EISDIR,        WINEXEC_ACCESS_DENIED},
    {ETXTBSY,       WINEXEC_ACCESS_DENIED},
    {ENOMEM,        WINEXEC_NO_MEMORY},
    {E2BIG,         WINEXEC_NO_MEMORY},
    {EAGAIN,        WINEXEC_NO_MEMORY},
    {EMFILE,        WINEXEC_NO_MEMORY},
    {ENFILE,        WINEXEC_NO_MEMORY},
    {ENOEXEC,       WINEXEC_INVALID_PROGRAM},
};
// clang-format on

// The WinExec result for host error ERROR.
static UINT exec_error(int error)
{
    for (size_t i = 0; i < sizeof exec_errors / sizeof exec_errors[0]; i++)
        if (exec_errors[i].error == error)
            return exec_errors[i].result;
    return WINEXEC_OUT_OF_MEMORY;
}

// 1 for the blanks that separate arguments.
static int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Copies one argument starting at *P into OUT, applying the quote and
// backslash rules; leaves *P after it and returns the end of what was written.
static char* take_argument(const char** p, char* out)
{
    const char* s = *p;
    int quoted = 0;
    while (*s != '\0' && (quoted || !is_blank(*s))) {
        if (*s == '\\') {
            size_t n = strspn(s, "\\");
            if (s[n] == '"') {
                memset(out, '\\', n / 2);
                out += n / 2;
                s += n;
                if (n % 2 == 1)
                    *out++ = *s++; // an escaped quote is kept
            } else {
                memcpy(out, s, n);
                out += n;
                s += n;
            }
        } else if (*s == '"') {
            quoted = !quoted;
            s++;
        } else {
            *out++ = *s++;
        }
    }
    *p = s;
    return out;
}

char** kernel_split_command_line(const char* line, int* count)
{
    size_t len = line != nullptr ? strlen(line) : 0;
    // Arguments need a character each and a blank between them, so at most
    // len / 2 + 1 of them; their text never outgrows the line, plus the NULs.
    size_t slots = len / 2 + 2;
    char** argv = (char**)malloc(slots * sizeof(char*) + len + slots);
    if (argv == nullptr)
        return nullptr;
    char* text = (char*)(argv + slots);
    int n = 0;
    const char* p = line != nullptr ? line : "";
    for (;;) {
        while (is_blank(*p))
            p++;
        if (*p == '\0')
            break;
        argv[n++] = text;
        text = take_argument(&p, text);
        *text++ = '\0';
    }
    argv[n] = nullptr;
    *count = n;
    return argv;
}

// Sets up the child's standard streams and closes everything else in it.
static int child_streams(posix_spawn_file_actions_t* actions)
{
    int rc = posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0 && kernel_state.child_output_null) {
        rc = posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (rc == 0)
            rc = posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, STDERR_FILENO);
    } else if (rc == 0) {
        // Our standard output carries the transcript: the child writes to
        // standard error only.
        rc = posix_spawn_file_actions_adddup2(actions, STDERR_FILENO, STDOUT_FILENO);
    }
    // Descriptors are close-on-exec already; this also covers any that a
    // library opened without the flag.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
    return rc;
}

// Default dispositions and an empty signal mask for the child, whatever the
// presenter has installed or blocked here.
static int child_signals(posix_spawnattr_t* attr)
{
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    int rc = posix_spawnattr_setsigdefault(attr, &all);
    if (rc == 0)
        rc = posix_spawnattr_setsigmask(attr, &none);
    if (rc == 0)
        rc = posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    return rc;
}

// Starts ARGV[0] with ARGV; the host error number, 0 with *PID set.
static int spawn_child(char** argv, pid_t* pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0)
        return rc;
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    rc = child_streams(&actions);
    if (rc == 0)
        rc = child_signals(&attr);
    if (rc == 0)
        rc = posix_spawn(pid, argv[0], &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// Why PATH cannot be run, as a host error number; 0 when it looks runnable.
static int check_program(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
        return EACCES;
    return 0;
}

UINT WinExec(LPCSTR command_line, UINT show)
{
    (void)show; // the child has no window on this desktop
    int argc = 0;
    char** argv = kernel_split_command_line(command_line, &argc);
    if (argv == nullptr)
        return WINEXEC_NO_MEMORY;
    UINT result = WINEXEC_FILE_NOT_FOUND;
    int error = argc > 0 ? check_program(argv[0]) : ENOENT;
    pid_t pid = 0;
    if (error == 0)
        error = spawn_child(argv, &pid);
    if (error != 0) {
        result = exec_error(error);
    } else {
        WORD serial = kernel_take_serial();
        if (kernel_add_child(pid, serial, argv[0])) {
            result = (UINT)(uintptr_t)kernel_child_instance(serial);
        } else {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            result = WINEXEC_NO_MEMORY;
        }
    }
    free(argv);
    return result;
}
