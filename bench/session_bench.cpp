// A whole scripted VUDEVOR session as a process, beside the start of `true`:
// both are started by this driver with posix_spawn (no shell), with the PATH
// the machine has, in a directory on a memory file system. The session runs
// in an empty directory: it creates the default file, goes to the next
// parameter twelve times, saves and takes the last key. The peak resident
// memory and page faults of one more run are reported too, and the two are
// also run in turn, so that their ratio holds while the machine's speed
// drifts.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

// Runs ARGV (looked up in PATH when SEARCH) in DIR with standard input from
// INPUT_FD and its output thrown away, and waits for it. FIGURES_FD, when not
// -1, becomes the process's descriptor 3. Its exit code; -1 when it did not
// end normally.
int run(char* const* argv, char* const* envp, bool search, const char* dir, int input_fd,
        int figures_fd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (figures_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, figures_fd, 3);
    posix_spawn_file_actions_addchdir_np(&actions, dir);
    pid_t pid;
    int rc = search ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv, envp)
                    : posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The peak resident memory (KB) and page faults of one run of PROGRAM,
// started by the small probe; false when the run failed.
bool probe(const char* program, char* const* envp, const char* dir, int input_fd, long* peak_kb,
           long* faults)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return false;
    char* argv[] = {(char*)PEAK_PROBE_PATH, (char*)program, nullptr};
    int status = run(argv, envp, false, dir, input_fd, pipe_fds[1]);
    close(pipe_fds[1]);
    char text[64] = "";
    ssize_t n = read(pipe_fds[0], text, sizeof text - 1);
    close(pipe_fds[0]);
    text[n > 0 ? n : 0] = '\0';
    return status == 0 && sscanf(text, "%ld %ld", peak_kb, faults) == 2;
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

// Removes the files a round made and puts the keys back at their start.
void start_round(const std::string& dir, int input)
{
    unlink((dir + "/DUX.INI").c_str());
    unlink((dir + "/DUX.bak").c_str());
    lseek(input, 0, SEEK_SET);
}

// A fresh memory directory for the rounds, the keys file in it open as their
// input, and the environment that asks for the headless presenter.
struct SessionPlace {
    std::string dir;
    std::string keys_path;
    int input;
    std::vector<char*> env;
};

SessionPlace open_place()
{
    SessionPlace place;
    place.dir = memory_directory();
    place.keys_path = place.dir + "/.keys";
    std::string keys = session_keys();
    FILE* f = fopen(place.keys_path.c_str(), "wb");
    if (f == nullptr || fwrite(keys.data(), 1, keys.size(), f) != keys.size() || fclose(f) != 0)
        abort();
    place.input = open(place.keys_path.c_str(), O_RDONLY | O_CLOEXEC);
    place.env = environment_with("TERMPANE_PRESENTER", "headless");
    return place;
}

void close_place(SessionPlace& place)
{
    start_round(place.dir, place.input);
    close(place.input);
    free(place.env[place.env.size() - 2]);
    unlink(place.keys_path.c_str());
    rmdir(place.dir.c_str());
}

// Runs ARGV once per round in a fresh memory directory, the keys file as its
// input; files the run made are removed between rounds with the clock
// stopped. PROGRAM (the full path of ARGV[0]) is then run once more through
// the probe for its peak memory and page faults.
void run_rounds(benchmark::State& state, char* const* argv, bool search, const char* program)
{
    SessionPlace place = open_place();
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        start_round(place.dir, place.input);
        state.ResumeTiming();
        if (run(argv, place.env.data(), search, place.dir.c_str(), place.input) != 0) {
            state.SkipWithError("the process failed");
            failed = true;
            break;
        }
    }
    long peak_kb = 0, faults = 0;
    start_round(place.dir, place.input);
    if (!failed &&
        !probe(program, place.env.data(), place.dir.c_str(), place.input, &peak_kb, &faults))
        state.SkipWithError("the probe failed");
    close_place(place);
    state.counters["peak_kb"] = (double)peak_kb;
    state.counters["faults"] = (double)faults;
}

// Microseconds of the monotonic clock.
double now_us()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

// The middle value of VALUES (sorted here).
double median(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The full path of NAME as PATH finds it; NAME itself when it is not found.
std::string in_path(const char* name)
{
    const char* path = getenv("PATH");
    std::string list = path ? path : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string candidate = list.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

void BM_StartTrue(benchmark::State& state)
{
    char* argv[] = {(char*)"true", nullptr};
    std::string program = in_path("true");
    run_rounds(state, argv, true, program.c_str());
}
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMicrosecond);

void BM_SessionVudevor(benchmark::State& state)
{
    char* argv[] = {(char*)VUDEVOR_PATH, nullptr};
    run_rounds(state, argv, false, VUDEVOR_PATH);
}
BENCHMARK(BM_SessionVudevor)->Unit(benchmark::kMicrosecond);

// The session and `true` in turn, the order swapped every round, each round
// timing both: a change in the machine's speed during the run then weighs on
// both alike. The counters are the medians of each and of the rounds' ratios.
void BM_SessionBesideTrue(benchmark::State& state)
{
    SessionPlace place = open_place();
    char* peer_argv[] = {(char*)"true", nullptr};
    char* session_argv[] = {(char*)VUDEVOR_PATH, nullptr};
    std::vector<double> peer, session, ratio;
    for (auto _ : state) {
        double took[2] = {0, 0};
        for (int k = 0; k < 2; k++) {
            int which = session.size() % 2 ? 1 - k : k; // 0: true, 1: the session
            start_round(place.dir, place.input);
            double start = now_us();
            int status =
                which == 0
                    ? run(peer_argv, place.env.data(), true, place.dir.c_str(), place.input)
                    : run(session_argv, place.env.data(), false, place.dir.c_str(), place.input);
            took[which] = now_us() - start;
            if (status != 0)
                state.SkipWithError("the process failed");
        }
        peer.push_back(took[0]);
        session.push_back(took[1]);
        ratio.push_back(took[0] > 0 ? took[1] / took[0] : 0);
    }
    close_place(place);
    state.counters["true_us"] = median(peer);
    state.counters["session_us"] = median(session);
    state.counters["ratio"] = median(ratio);
}
BENCHMARK(BM_SessionBesideTrue)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
