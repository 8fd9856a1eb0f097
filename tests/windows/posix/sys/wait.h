// Waiting for child processes: no child is ever started by fork on Windows.
#pragma once
#include <sys/types.h>
static inline pid_t waitpid(pid_t, int*, int)
{
    return -1;
}
#define WIFEXITED(s) ((void)(s), 0)
#define WEXITSTATUS(s) 0
