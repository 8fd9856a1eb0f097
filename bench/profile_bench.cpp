// Benchmarks of the profile engine: loading a 65,499-byte file and one shaped
// like the default file, the Configurator's cycle (load, twelve gets, twelve
// sets, close with saving and the backup) on both (the large one also on a
// memory file system), locating
// a name in the last of twenty PATH directories, and profile-tool's set as a
// whole process beside the start of `true`.
#include "bench/profile_bench_input.h"
#include "profile/profile_internal.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace
{

// A temporary directory that is the current directory while it lives.
struct BenchDir {
    std::string path;
    std::string old_cwd;

    // A directory under BASE: /tmp, or /dev/shm for a memory file system.
    explicit BenchDir(const char* base = "/tmp")
    {
        char buf[4096];
        old_cwd = getcwd(buf, sizeof buf);
        std::string templ = std::string(base) + "/profile-bench-XXXXXX";
        char name[4096];
        snprintf(name, sizeof name, "%s", templ.c_str());
        path = mkdtemp(name);
        if (chdir(path.c_str()) != 0)
            abort();
    }

    ~BenchDir()
    {
        if (chdir(old_cwd.c_str()) != 0)
            abort();
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0)
            abort();
    }
};

// Replaces the content of the file NAME by TEXT (written over the old
// content and cut to length, so that its blocks stay allocated).
void put(const char* name, const std::string& text)
{
    int fd = open(name, O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || write(fd, text.data(), text.size()) != (ssize_t)text.size() ||
        ftruncate(fd, (off_t)text.size()) != 0)
        abort();
    close(fd);
}

// For scale: read the file with one read and split it into lines with memchr.
void BM_PlainReadAndSplit(benchmark::State& state)
{
    BenchDir dir;
    std::string text = bench_large_profile();
    put("DUX.INI", text);
    static char buffer[70000];
    for (auto _ : state) {
        int fd = open("DUX.INI", O_RDONLY);
        ssize_t n = read(fd, buffer, sizeof buffer);
        close(fd);
        size_t lines = 0;
        for (const char* p = buffer; (p = (const char*)memchr(p, '\n', buffer + n - p)) != nullptr;
             p++)
            lines++;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_PlainReadAndSplit);

// Loads TEXT as DUX.INI and closes it again, without saving.
void profile_load(benchmark::State& state, const std::string& text)
{
    BenchDir dir;
    put("DUX.INI", text);
    for (auto _ : state) {
        if (ProfileLoad("DUX.INI") != PROFILE_OK)
            state.SkipWithError("load failed");
        ProfileClose(0, nullptr);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

// For scale: the system calls of one load of the default-shaped file, alone:
// the open that neither waits nor follows a link, the descriptor's status,
// the lock, the current directory for the full path, the one read to the end
// and the close. Whatever its parser does, a load costs at least these.
void BM_LoadSystemCallsDefault(benchmark::State& state)
{
    BenchDir dir;
    std::string text = bench_default_profile();
    put("DUX.INI", text);
    std::string buffer(text.size() + 1, '\0');
    char cwd[4096];
    for (auto _ : state) {
        int fd = open("DUX.INI", O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            getcwd(cwd, sizeof cwd) == nullptr ||
            read(fd, &buffer[0], buffer.size()) != (ssize_t)text.size())
            state.SkipWithError("a system call failed");
        close(fd);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_LoadSystemCallsDefault);

// The rest of that load, in memory: the file's bytes put into the pool as the
// read leaves them, kept, cleaned and parsed. They are copied from the same
// place in a cache line as the one they go to, as the kernel's read copies
// them: the library's copy of a long block between places that differ there
// is many times slower on some processors, and would be measured instead.
// SOURCE is room for the copy's source, *PREPARED where TEXT stands in it.
int16_t take_copy(const std::string& text, std::string& source, char** prepared)
{
    ProfileEngine* e = &profile_engine;
    if (PROFILE_ARM() != 0)
        return e->profile_status;
    char* bytes = (char*)PoolAllocText(text.size() + 1);
    char* from = &source[64 - ((uintptr_t)&source[0] & 63) + ((uintptr_t)bytes & 63)];
    if (from != *prepared)
        memcpy(from, text.c_str(), text.size() + 1);
    *prepared = from;
    memcpy(bytes, from, text.size() + 1);
    e->profile_text = bytes;
    e->profile_size = (int32_t)text.size();
    return ProfileTakeText();
}

void BM_ProfileParseDefault(benchmark::State& state)
{
    std::string text = bench_default_profile();
    std::string source(text.size() + 128, '\0');
    char* prepared = nullptr;
    for (auto _ : state) {
        if (take_copy(text, source, &prepared) != PROFILE_OK)
            state.SkipWithError("parse failed");
        ProfileDiscard();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ProfileParseDefault);

void BM_ProfileLoad(benchmark::State& state)
{
    profile_load(state, bench_large_profile());
}
BENCHMARK(BM_ProfileLoad);

void BM_ProfileLoadDefault(benchmark::State& state)
{
    profile_load(state, bench_default_profile());
}
BENCHMARK(BM_ProfileLoadDefault);

// Load, the twelve gets, twelve sets that change every value, close with
// saving and the backup "bak"; the input file is put back between rounds
// with the clock stopped.
void configurator_cycle(benchmark::State& state, const std::string& text, const char* base = "/tmp")
{
    BenchDir dir(base);
    put("DUX.INI", text);
    for (auto _ : state) {
        int16_t status = ProfileLoad("DUX.INI");
        for (const BenchParameter& p : BENCH_PARAMETERS) {
            const char* value = nullptr;
            if (ProfileGetValue(p.section, p.key, 0, &value) != PROFILE_OK)
                status = PROFILE_ERROR;
            benchmark::DoNotOptimize(value);
        }
        for (const BenchParameter& p : BENCH_PARAMETERS) {
            if (ProfileSetValue(p.section, p.key, 0, p.other_value) != PROFILE_OK)
                status = PROFILE_ERROR;
        }
        if (ProfileClose(1, "bak") != PROFILE_OK || status != PROFILE_OK)
            state.SkipWithError("cycle failed");
        state.PauseTiming();
        put("DUX.INI", text);
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void BM_ConfiguratorCycleLarge(benchmark::State& state)
{
    configurator_cycle(state, bench_large_profile());
}
BENCHMARK(BM_ConfiguratorCycleLarge)->Unit(benchmark::kMicrosecond);

// The same on a memory file system, where no write waits for a disk.
void BM_ConfiguratorCycleLargeMemory(benchmark::State& state)
{
    configurator_cycle(state, bench_large_profile(), "/dev/shm");
}
BENCHMARK(BM_ConfiguratorCycleLargeMemory)->Unit(benchmark::kMicrosecond);

void BM_ConfiguratorCycleDefault(benchmark::State& state)
{
    configurator_cycle(state, bench_default_profile());
}
BENCHMARK(BM_ConfiguratorCycleDefault)->Unit(benchmark::kMicrosecond);

// A bare name found only in the last of twenty PATH directories.
void BM_ProfileLocate(benchmark::State& state)
{
    BenchDir dir;
    std::string path_list;
    for (int i = 0; i < 20; i++) {
        std::string sub = dir.path + "/bin" + std::to_string(i);
        if (mkdir(sub.c_str(), 0755) != 0)
            abort();
        path_list += (i ? ":" : "") + sub;
    }
    put(("bin19/DUX.INI"), "");
    if (chdir("bin0") != 0)
        abort();
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", path_list.c_str(), 1);
    unsetenv("DUXPATH");
    for (auto _ : state) {
        unsigned char not_found = 1;
        char* found = ProfileLocate("DUX.INI", "", &not_found);
        if (found == nullptr || not_found)
            state.SkipWithError("not found");
        free(found);
    }
    setenv("PATH", old_path.c_str(), 1);
    if (chdir(dir.path.c_str()) != 0)
        abort();
}
BENCHMARK(BM_ProfileLocate)->Unit(benchmark::kMicrosecond);

// Runs ARGV as a process and waits for it; its exit status.
int run_process(char* const* argv)
{
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ProcessTrue(benchmark::State& state)
{
    char* argv[] = {(char*)"/bin/true", nullptr};
    for (auto _ : state) {
        if (run_process(argv) != 0)
            state.SkipWithError("true failed");
    }
}
BENCHMARK(BM_ProcessTrue)->Unit(benchmark::kMicrosecond);

// profile-tool set on the default-shaped file, alternating two values so
// that every run writes the backup and the file.
void BM_ProcessProfileToolSet(benchmark::State& state)
{
    BenchDir dir;
    put("DUX.INI", bench_default_profile());
    char* argv_a[] = {(char*)PROFILE_TOOL_PATH,
                      (char*)"set",
                      (char*)"DUX.INI",
                      (char*)"PLOTTERCOMMUNICATION",
                      (char*)"Baud",
                      (char*)"19200",
                      nullptr};
    char* argv_b[] = {(char*)PROFILE_TOOL_PATH,
                      (char*)"set",
                      (char*)"DUX.INI",
                      (char*)"PLOTTERCOMMUNICATION",
                      (char*)"Baud",
                      (char*)"9600",
                      nullptr};
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (run_process(flip ? argv_a : argv_b) != 0)
            state.SkipWithError("profile-tool set failed");
    }
}
BENCHMARK(BM_ProcessProfileToolSet)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
