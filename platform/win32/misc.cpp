// The platform's own calls on Windows: the argument vector the process entry
// hands on, and the exit that ends the process at once.
#include <stdio.h>
#include <stdlib.h>

#include "platform/win32/win32api.h"

int platform_argc;
char** platform_argv;

void PlatformExitNow(int code)
{
    fflush(NULL);
    _exit(code);
}
