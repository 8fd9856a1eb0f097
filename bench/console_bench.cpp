// Throughput of the console core on the harness desktop: 100,000 formatted
// lines of 60 characters into the 80 x 25 console, painted (every line feed
// on the last row scrolls the surface and paints the uncovered row) and with
// updates off; and 1 MB of text without line feeds, wrapping at the edge.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "console/console_internal.h"
#include "platform/virtual/harness.h"

// The console library calls the application routine; the benchmark has none.
namespace application
{
int main(int, char**)
{
    return 0;
}
} // namespace application

static const char bench_class[] = "ConsoleBench";
static char bench_program[] = "/opt/tools/VUDEVOR.EXE";

// Lines per run of the line benchmarks.
enum { BENCH_LINES = 100000 };
// Bytes of the wrapping benchmark, and the size of one write_text call.
enum { BENCH_TEXT_BYTES = 1 << 20, BENCH_TEXT_PIECE = 60000 };

// The console window's painting and characters, nothing else.
static LRESULT CALLBACK bench_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        return paint_window(hwnd);
    case WM_CHAR:
        put_key_byte((BYTE)wParam);
        return 0;
    case WM_SETFOCUS:
        place_caret(1);
        return 0;
    case WM_KILLFOCUS:
        DestroyCaret();
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A fresh desktop with an 80 x 25 console in a 640 x 300 client (8 x 12 cells).
static void open_bench_console()
{
    HarnessStart();
    WNDCLASS cls;
    memset(&cls, 0, sizeof cls);
    cls.style = CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT;
    cls.lpfnWndProc = bench_window_proc;
    cls.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    cls.lpszClassName = bench_class;
    RegisterClass(&cls);
    console_font =
        CreateFont(1, 1, 0, 0, 0, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, "Terminal");
    ConsoleState* state = console_state(GetCurrentTask());
    memset(state, 0, sizeof *state);
    state->program_name = bench_program;
    init_console_state(state, 80, 25, 128);
    RECT r = {0, 0, 640, 300};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    state->hwnd = CreateWindow(bench_class, "", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                               r.bottom - r.top, NULL, NULL, NULL, NULL);
    ShowWindow(state->hwnd, SW_SHOWNORMAL);
    place_caret(1);
    clear_area(0);
    while (HarnessPump() > 0) {
    }
}

// Frees the blocks and throws the desktop away.
static void close_bench_console()
{
    ConsoleState* state = console_state(GetCurrentTask());
    GlobalUnlock(state->screen_handle);
    GlobalFree(state->screen_handle);
    GlobalUnlock(state->typeahead_handle);
    GlobalFree(state->typeahead_handle);
    DestroyWindow(state->hwnd);
    memset(state, 0, sizeof *state);
    DeleteObject((HGDIOBJ)console_font);
    console_font = NULL;
    HarnessStop();
}

// 100,000 lines of 60 characters and a line feed through print_formatted.
static void print_lines(benchmark::State& bench, int updates)
{
    open_bench_console();
    set_updates(updates);
    std::string line(60, 'x');
    for (int i = 0; i < 60; i++)
        line[i] = (char)('A' + (i % 26));
    for (auto _ : bench) {
        for (int i = 0; i < BENCH_LINES; i++)
            print_formatted("%s\n", line.c_str());
    }
    bench.SetItemsProcessed(bench.iterations() * BENCH_LINES);
    bench.counters["lines/s"] =
        benchmark::Counter((double)bench.iterations() * BENCH_LINES, benchmark::Counter::kIsRate);
    close_bench_console();
}

static void BM_PrintLinesPainted(benchmark::State& bench)
{
    print_lines(bench, 1);
}
BENCHMARK(BM_PrintLinesPainted)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PrintLinesUpdatesOff(benchmark::State& bench)
{
    print_lines(bench, 0);
}
BENCHMARK(BM_PrintLinesUpdatesOff)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1 MB of text without a line feed: every 80 characters wrap, and scroll.
static void BM_WriteTextWrapping(benchmark::State& bench)
{
    open_bench_console();
    std::string text(BENCH_TEXT_PIECE, ' ');
    for (int i = 0; i < BENCH_TEXT_PIECE; i++)
        text[i] = (char)('a' + (i % 23));
    for (auto _ : bench) {
        for (int done = 0; done < BENCH_TEXT_BYTES; done += BENCH_TEXT_PIECE) {
            int n = BENCH_TEXT_BYTES - done < BENCH_TEXT_PIECE ? BENCH_TEXT_BYTES - done
                                                               : BENCH_TEXT_PIECE;
            write_text(text.data(), (WORD)n, 1, 1, 1);
        }
    }
    bench.SetBytesProcessed(bench.iterations() * (int64_t)BENCH_TEXT_BYTES);
    bench.counters["rows/s"] = benchmark::Counter(
        (double)bench.iterations() * BENCH_TEXT_BYTES / 80, benchmark::Counter::kIsRate);
    close_bench_console();
}
BENCHMARK(BM_WriteTextWrapping)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
