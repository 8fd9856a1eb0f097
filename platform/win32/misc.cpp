// The platform's own calls on Windows: the argument vector the process entry
// hands on, the exit that ends the process at once, and the report of an
// output that could not be written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/win32/win32api.h"

int platform_argc;
char** platform_argv;

// 1 once an output of the program could not be written.
static int output_failed;

void PlatformExitNow(int code)
{
    fflush(NULL);
    _exit(win32_exit_status(code));
}

void PlatformReportOutputError(const char* file, int error)
{
    output_failed = 1;
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        strcpy(path, "termpane");
    char* name = path;
    for (char* p = path; *p != '\0'; p++)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    fprintf(stderr, "%s: %s: %s\n", name, file, strerror(error));
    fflush(stderr);
}

int win32_exit_status(int code)
{
    return code == 0 && output_failed ? 1 : code;
}
