// The program's real main on Windows, linked only into programs: argument 0
// becomes the program's full path, the arguments are handed on as the
// run-time split them, and WinMain gets the rest of the command line. The
// result goes through exit, so that the program's atexit handlers run.
// Every file the program opens is in binary mode: the bytes read and written
// are the bytes on disk, line ends included.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>

#include "platform/win32/win32api.h"

static struct EntryState {
    char exe_path[MAX_PATH * 4]; // argument 0 as the full path
} entry;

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

int main(int argc, char** argv)
{
    _fmode = _O_BINARY;
    DWORD n = GetModuleFileNameA(NULL, entry.exe_path, sizeof entry.exe_path);
    if (n > 0 && n < sizeof entry.exe_path && argc > 0)
        argv[0] = entry.exe_path;
    platform_argc = argc;
    platform_argv = argv;
    exit(WinMain(GetModuleHandleA(NULL), NULL, command_tail(), SW_SHOWNORMAL));
}
