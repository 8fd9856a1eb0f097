// The peers the project's benchmarks are compared with, measured the same
// way: a minimal ncurses program printing the console benchmark's lines into
// an 80 x 25 screen whose terminal output goes to a file in memory, refreshed after
// every line; and the small C INI parser reading the profile benchmark's two
// files from the same kind of directory as the profile benchmark.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <ini.h>
#include <ncurses.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "bench/profile_bench_input.h"

namespace
{

// Lines per run, as in the console benchmark.
enum { PEER_LINES = 100000 };

// 100,000 lines of 60 characters and a line feed through printw, with a
// refresh after each: the screen scrolls at the last row like the console.
// What ncurses sends to the terminal goes to a file in memory.
void BM_CursesPrintLines(benchmark::State& bench)
{
    int out_fd = memfd_create("curses-output", MFD_CLOEXEC);
    FILE* out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
    FILE* in = fopen("/dev/null", "r");
    if (out == nullptr || in == nullptr)
        abort();
    SCREEN* screen = newterm("xterm-256color", out, in);
    if (screen == nullptr) {
        bench.SkipWithError("no xterm-256color terminal description");
        return;
    }
    resize_term(25, 80);
    // Input that is always readable would make ncurses put every update off.
    typeahead(-1);
    scrollok(stdscr, TRUE);
    std::string line(60, 'x');
    for (int i = 0; i < 60; i++)
        line[i] = (char)('A' + (i % 26));
    for (auto _ : bench) {
        for (int i = 0; i < PEER_LINES; i++) {
            printw("%s\n", line.c_str());
            refresh();
        }
    }
    endwin();
    delscreen(screen);
    fflush(out);
    off_t sent = lseek(out_fd, 0, SEEK_END);
    fclose(out);
    fclose(in);
    bench.counters["lines/s"] =
        benchmark::Counter((double)bench.iterations() * PEER_LINES, benchmark::Counter::kIsRate);
    double lines = (double)bench.iterations() * PEER_LINES;
    bench.counters["bytes/line"] = lines > 0 ? (double)sent / lines : 0.0;
}
BENCHMARK(BM_CursesPrintLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every name and value the parser reports, as a caller would take them.
int take_entry(void* user, const char* section, const char* name, const char* value)
{
    *(size_t*)user += strlen(section) + strlen(name) + strlen(value);
    return 1;
}

// A directory under /tmp (where the profile benchmark loads its files)
// holding TEXT as DUX.INI; its path.
std::string put_in_directory(const std::string& text)
{
    std::string templ = "/tmp/peer-bench-XXXXXX";
    char* name = strdup(templ.c_str());
    if (mkdtemp(name) == nullptr)
        abort();
    std::string dir = name;
    free(name);
    std::string file = dir + "/DUX.INI";
    FILE* f = fopen(file.c_str(), "wb");
    if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0)
        abort();
    return dir;
}

void parse_file(benchmark::State& bench, const std::string& text)
{
    std::string dir = put_in_directory(text);
    std::string file = dir + "/DUX.INI";
    for (auto _ : bench) {
        size_t taken = 0;
        if (ini_parse(file.c_str(), take_entry, &taken) < 0)
            bench.SkipWithError("parse failed");
        benchmark::DoNotOptimize(taken);
    }
    bench.SetBytesProcessed((int64_t)bench.iterations() * (int64_t)text.size());
    unlink(file.c_str());
    rmdir(dir.c_str());
}

void BM_IniParseDefault(benchmark::State& bench)
{
    parse_file(bench, bench_default_profile());
}
BENCHMARK(BM_IniParseDefault);

// The same parse from memory, without the file's system calls: the parser
// reads a stream over the text with the same line reads as from the file.
void BM_IniParseMemoryDefault(benchmark::State& bench)
{
    std::string text = bench_default_profile();
    for (auto _ : bench) {
        size_t taken = 0;
        FILE* in = fmemopen(&text[0], text.size(), "r");
        if (in == nullptr || ini_parse_file(in, take_entry, &taken) < 0)
            bench.SkipWithError("parse failed");
        if (in != nullptr)
            fclose(in);
        benchmark::DoNotOptimize(taken);
    }
    bench.SetBytesProcessed((int64_t)bench.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_IniParseMemoryDefault);

void BM_IniParseLarge(benchmark::State& bench)
{
    parse_file(bench, bench_large_profile());
}
BENCHMARK(BM_IniParseLarge);

} // namespace

BENCHMARK_MAIN();
