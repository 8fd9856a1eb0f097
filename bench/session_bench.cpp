// A whole scripted VUDEVOR session as a process, beside the start of `true`:
// both are started by this driver with posix_spawn (no shell), with the PATH
// the machine has, in a directory on a memory file system. The session runs
// in an empty directory: it creates the default file, goes to the next
// parameter twelve times, saves and takes the last key. Each run's peak
// resident memory and page faults are reported too.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace
{

// The keys of the session: yes to creating the file, twelve times Next,
// yes to saving, and the key that ends the program.
std::string session_keys()
{
    return "y" + std::string(12, 'n') + "y\r";
}

// A fresh directory on a memory file system (/dev/shm when there is one).
std::string memory_directory()
{
    struct stat st;
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string templ = base + "/session-bench-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        abort();
    return name.data();
}

// What one run of a process left behind.
struct RunResult {
    int status;        // the exit code; -1 when it did not end normally
    long peak_kb;      // peak resident memory
    long minor_faults; // page faults that needed no I/O
};

// Runs ARGV (looked up in PATH when SEARCH) in DIR with standard input from
// INPUT_FD and its output thrown away, and waits for it.
RunResult run(char* const* argv, char* const* envp, bool search, const char* dir, int input_fd)
{
    RunResult result = {-1, 0, 0};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir);
    pid_t pid;
    int rc = search ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv, envp)
                    : posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return result;
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peak_kb = usage.ru_maxrss;
    result.minor_faults = usage.ru_minflt;
    return result;
}

// The environment of this process with NAME=VALUE added or replaced.
std::vector<char*> environment_with(const char* name, const char* value)
{
    std::vector<char*> env;
    size_t n = strlen(name);
    for (char** e = environ; *e != nullptr; e++)
        if (!(strncmp(*e, name, n) == 0 && (*e)[n] == '='))
            env.push_back(*e);
    std::string entry = std::string(name) + "=" + value;
    env.push_back(strdup(entry.c_str()));
    env.push_back(nullptr);
    return env;
}

// Runs ARGV once per round in a fresh memory directory, the keys file as its
// input; files the run made are removed between rounds with the clock stopped.
void run_rounds(benchmark::State& state, char* const* argv, bool search)
{
    std::string dir = memory_directory();
    std::string keys_path = dir + "/.keys";
    std::string keys = session_keys();
    FILE* f = fopen(keys_path.c_str(), "wb");
    if (f == nullptr || fwrite(keys.data(), 1, keys.size(), f) != keys.size() || fclose(f) != 0)
        abort();
    int input = open(keys_path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char*> env = environment_with("TERMPANE_PRESENTER", "headless");
    std::string ini = dir + "/DUX.INI", bak = dir + "/DUX.bak";
    long peak_kb = 0, faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        unlink(ini.c_str());
        unlink(bak.c_str());
        lseek(input, 0, SEEK_SET);
        state.ResumeTiming();
        RunResult r = run(argv, env.data(), search, dir.c_str(), input);
        if (r.status != 0) {
            state.SkipWithError("the process failed");
            break;
        }
        peak_kb = r.peak_kb > peak_kb ? r.peak_kb : peak_kb;
        faults += r.minor_faults;
    }
    close(input);
    free(env[env.size() - 2]);
    unlink(ini.c_str());
    unlink(bak.c_str());
    unlink(keys_path.c_str());
    rmdir(dir.c_str());
    state.counters["peak_kb"] = (double)peak_kb;
    state.counters["faults"] =
        state.iterations() > 0 ? (double)faults / (double)state.iterations() : 0.0;
}

void BM_StartTrue(benchmark::State& state)
{
    char* argv[] = {(char*)"true", nullptr};
    run_rounds(state, argv, true);
}
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMicrosecond);

void BM_SessionVudevor(benchmark::State& state)
{
    char* argv[] = {(char*)VUDEVOR_PATH, nullptr};
    run_rounds(state, argv, false);
}
BENCHMARK(BM_SessionVudevor)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
