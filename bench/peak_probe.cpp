// Runs a program and prints its peak resident memory (KB) and page faults:
// "peak_kb faults". A small process of its own starts the program, so that
// the peak is the program's and not that of a larger process it came from
// (a started process's peak includes its starter's memory at the start).
// Usage: peak_probe PROGRAM [ARGUMENT...]; standard input and output of the
// program are those of the probe, except that the figures go to descriptor 3.
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 2;
    dprintf(3, "%ld %ld\n", usage.ru_maxrss, usage.ru_minflt);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
