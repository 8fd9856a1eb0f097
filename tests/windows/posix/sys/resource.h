// Resource limits do not exist on Windows: every limit reads as unlimited.
#pragma once
#include <errno.h>
typedef unsigned long long rlim_t;
struct rlimit {
    rlim_t rlim_cur;
    rlim_t rlim_max;
};
#define RLIM_INFINITY (~0ull)
#define RLIMIT_FSIZE 1
#define RLIMIT_NOFILE 7
static inline int getrlimit(int, struct rlimit* limit)
{
    limit->rlim_cur = limit->rlim_max = RLIM_INFINITY;
    return 0;
}
static inline int setrlimit(int, const struct rlimit*)
{
    errno = ENOSYS;
    return -1;
}
