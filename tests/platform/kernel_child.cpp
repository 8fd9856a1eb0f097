// A child program for the kernel tests: it reports what it was started with
// (its arguments, its standard streams, the descriptors it inherited, its
// process id) into the file named by KERNEL_CHILD_REPORT, and can write to
// its standard streams or wait to be killed.
#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Writes the target of descriptor FD as "fdN=target\n" into OUT.
static void report_fd(FILE* out, int fd)
{
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    target[n > 0 ? n : 0] = '\0';
    fprintf(out, "fd%d=%s\n", fd, n > 0 ? target : "closed");
}

// Lists every open descriptor above 2 (but the directory being read).
static void report_extra_fds(FILE* out)
{
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return;
    int own = dirfd(dir);
    int report = fileno(out);
    struct dirent* e;
    while ((e = readdir(dir)) != nullptr) {
        int fd = atoi(e->d_name);
        if (e->d_name[0] != '.' && fd > 2 && fd != own && fd != report)
            fprintf(out, "extra=%d\n", fd);
    }
    closedir(dir);
}

// Modes (argument 1): "args" writes every argument after the program name, one
// per line between brackets; "streams" reports descriptors; "print" writes
// "OUT" to standard output and "ERR" to standard error; "sleep" writes the
// process id and waits.
int main(int argc, char** argv)
{
    const char* name = getenv("KERNEL_CHILD_REPORT");
    FILE* out = name != nullptr ? fopen(name, "we") : nullptr;
    const char* mode = argc > 1 ? argv[1] : "";
    if (out != nullptr && strcmp(mode, "args") == 0) {
        for (int i = 2; i < argc; i++)
            fprintf(out, "[%s]\n", argv[i]);
    } else if (out != nullptr && strcmp(mode, "streams") == 0) {
        for (int fd = 0; fd <= 2; fd++)
            report_fd(out, fd);
        report_extra_fds(out);
    } else if (strcmp(mode, "print") == 0) {
        fputs("OUT\n", stdout);
        fputs("ERR\n", stderr);
    } else if (out != nullptr && strcmp(mode, "sleep") == 0) {
        fprintf(out, "%ld\n", (long)getpid());
        fclose(out);
        out = nullptr;
        pause();
    }
    if (out != nullptr)
        fclose(out);
    return 0;
}
