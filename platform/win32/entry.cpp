// The program's real main on Windows, linked only into programs: the
// program's own early look at its arguments first, then argument 0 becomes
// the program's full path, the arguments are handed on as the run-time split
// them, and WinMain gets the rest of the command line. The result goes
// through exit, so that the program's atexit handlers run; a run that ended
// well but lost an output ends with 1 instead.
// Every file the program opens is in binary mode: the bytes read and written
// are the bytes on disk, line ends included.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/win32/win32api.h"

namespace application
{
int early_options(int argc, char** argv) __attribute__((weak));
}

static struct EntryState {
    char exe_path[MAX_PATH * 4]; // argument 0 as the full path
    int result;                  // WinMain's result; -1 before it returned
} entry = {"", -1};

// The command line after the program's name, as the system holds it.
static LPSTR command_tail(void)
{
    LPSTR line = GetCommandLineA();
    int quoted = 0;
    while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) {
        if (*line == '"')
            quoted = !quoted;
        line++;
    }
    while (*line == ' ' || *line == '\t')
        line++;
    return line;
}

// Runs last at exit: a lost output turns a successful end into 1.
static void entry_at_exit(void)
{
    if (entry.result >= 0 && win32_exit_status(entry.result) != entry.result) {
        fflush(NULL);
        _exit(win32_exit_status(entry.result));
    }
}

int main(int argc, char** argv)
{
    _fmode = _O_BINARY;
    if (application::early_options) {
        int code = application::early_options(argc, argv);
        if (code >= 0) {
            if (fflush(stdout) == 0)
                return code;
            fputs("termpane: standard output could not be written\n", stderr);
            return 1;
        }
    }
    DWORD n = GetModuleFileNameA(NULL, entry.exe_path, sizeof entry.exe_path);
    if (n > 0 && n < sizeof entry.exe_path && argc > 0)
        argv[0] = entry.exe_path;
    platform_argc = argc;
    platform_argv = argv;
    atexit(entry_at_exit);
    entry.result = WinMain(GetModuleHandleA(NULL), NULL, command_tail(), SW_SHOWNORMAL);
    exit(entry.result);
}
