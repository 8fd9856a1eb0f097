// Advisory file locks do not exist on Windows: the lock is the open handle.
#pragma once
#include <errno.h>
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
static inline int flock(int, int)
{
    errno = ENOSYS;
    return -1;
}
