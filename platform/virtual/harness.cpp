// The test harness of the virtual desktop: a fresh desktop on the headless
// presenter in memory, key input, the pump, reading surfaces, message boxes
// and beeps, the failure switches, and program runs in a child process.
// WinMain is referred to weakly: only tests that start a program define it.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/desktop/desktop.h"
#include "platform/virtual/harness.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"

// Drives one process-wide desktop, kernel and headless presenter, so tests in the same process
// share that state and HarnessStart has to come before keys are fed or surfaces read. Key bytes go
// to the presenter's input, posted keys go straight to the desktop's routing, and HarnessPump
// dispatches what is queued. HarnessRunWinMain forks instead: the child builds its own desktop,
// runs the program and exits, while the parent gathers both output pipes and then reaps the child.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show)
    __attribute__((weak));

// The previous instance a harness run may hand to WinMain.
static const uintptr_t HARNESS_PREVIOUS_INSTANCE = 0x0F00;

// Static, so that pointers handed out from these strings outlive the call that set them. argv
// points into args, so args must not change once argv is built.
static struct HarnessState {
    std::vector<std::string> args; // argument strings of a run
    std::vector<char*> argv;       // platform_argv points here
    std::string command_line;      // WinMain's command line
    std::string module_path;       // GetModuleFileName's answer
} harness;

// The default module path: a file name of this process in the temp directory.
static std::string default_module_path()
{
    const char* tmp = getenv("TMPDIR");
    char name[64];
    snprintf(name, sizeof name, "/termpane-harness-%d", (int)getpid());
    // An empty TMPDIR counts as unset. Process 1234 without TMPDIR gets
    // /tmp/termpane-harness-1234.
    return std::string(tmp && *tmp ? tmp : "/tmp") + name;
}

void HarnessStart(const HarnessOptions& options)
{
    // The reset comes first, since it would otherwise undo the version and path set next. Memory
    // mode is chosen before the desktop starts on the presenter.
    kernel_reset();
    kernel_set_version(options.version);
    harness.module_path = options.module_path.empty() ? default_module_path() : options.module_path;
    kernel_set_module_path(harness.module_path.c_str());
    headless_use_memory(1);
    desktop_start(&headless_presenter, options.desktop_width, options.desktop_height);
}

void HarnessStop()
{
    desktop_stop();
    headless_reset();
    kernel_reset();
}

void HarnessSetInput(const std::string& bytes)
{
    // Clearing first makes this replace unread bytes, where HarnessAddInput keeps them.
    headless_clear_input();
    headless_add_input(bytes.data(), bytes.size());
}

void HarnessAddInput(const std::string& bytes)
{
    headless_add_input(bytes.data(), bytes.size());
}

void HarnessSetEndless(bool endless)
{
    headless_set_endless(endless ? 1 : 0);
}

void HarnessPostKey(const KeyEvent& event)
{
    desktop_route_key(&event);
}

KeyEvent HarnessKey(UINT vk, UINT scan, UINT mods, int ch, BOOL extended)
{
    KeyEvent e = {vk, scan, extended, mods, ch};
    return e;
}

int HarnessPump()
{
    int handled = 0;
    MSG msg;
    // Messages posted by a handler during the loop are handled and counted too, so a handler that
    // keeps posting keeps the pump running.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        handled++;
    }
    return handled;
}

std::vector<TextCell> HarnessReadCells(HWND hwnd, int* cols, int* rows)
{
    int c = 0, r = 0;
    // The first call passes no buffer and only asks for the grid's size; the second fills the
    // cells. An empty grid skips the second call.
    ViewReadText(hwnd, nullptr, 0, 0, &c, &r);
    std::vector<TextCell> cells((size_t)c * (size_t)r);
    if (!cells.empty())
        ViewReadText(hwnd, cells.data(), c, r, &c, &r);
    if (cols)
        *cols = c;
    if (rows)
        *rows = r;
    return cells;
}

std::vector<std::string> HarnessReadRows(HWND hwnd)
{
    int cols = 0, rows = 0;
    ViewReadText(hwnd, nullptr, 0, 0, &cols, &rows);
    std::vector<std::string> out;
    // Three bytes hold any UTF-8 character up to U+FFFF, and one more holds the terminator: 80
    // columns need 241 bytes.
    std::vector<char> buffer((size_t)cols * 3 + 1);
    for (int r = 0; r < rows; r++) {
        ViewRowUtf8(hwnd, r, buffer.data(), (int)buffer.size());
        out.push_back(buffer.data());
    }
    return out;
}

std::string HarnessTranscript()
{
    size_t length;
    const char* text = headless_transcript(&length);
    return std::string(text, length);
}

void HarnessFinish()
{
    HWND main = ViewMainWindow();
    if (main)
        desktop_write_final_screen(main);
}

std::vector<std::string> HarnessMessageBoxes()
{
    size_t length;
    const char* text = headless_message_boxes(&length);
    std::vector<std::string> out;
    // The text is a run of zero-terminated strings. With "A: x" and "B: yy" the length is 11, and
    // the position goes from 0 to 5 to 11.
    for (size_t at = 0; at < length;) {
        std::string one(text + at);
        at += one.size() + 1;
        out.push_back(one);
    }
    return out;
}

int HarnessBeeps()
{
    return desktop.beeps;
}

void HarnessFailNextCreateWindow()
{
    desktop.fail_next_create = TRUE;
}

void HarnessFailGlobalAllocAfter(int successes)
{
    kernel_fail_alloc_after(successes);
}

void HarnessRemoveTemplate(LPCSTR name)
{
    desktop_remove_dialog(name);
}

BOOL HarnessPixel(HWND hwnd, int x, int y, SurfacePixel* out)
{
    Window* w = window_of(hwnd);
    // An unknown window, a surface without rows or a point outside it leaves OUT untouched.
    if (!w || !w->surface.rows || x < 0 || y < 0 || x >= w->surface.width || y >= w->surface.height)
        return FALSE;
    const Pixel* p = &w->surface.rows[y][x];
    out->ch = p->ch;
    out->fg = color_of_index(p->fg);
    out->bg = color_of_index(p->bg);
    out->gx = p->gx;
    out->gy = surface_glyph_row(&w->surface, x, y);
    return TRUE;
}

// ---- Program runs in a child process --------------------------------------------

// WinMain's result in a child run; -1 until it returned.
static int child_result = -1;

// The child's end of the process entry's work: finish the desktop at exit,
// and end with 1 instead of 0 when an output was lost.
static void child_at_exit(void)
{
    // Finishing comes first so that an output lost while doing it still counts in the status. exit
    // must not be entered again from its own handler, hence _exit, which skips the stdio buffers
    // and needs the flush before it.
    desktop_finish();
    if (child_result >= 0 && kernel_exit_status(child_result) != child_result) {
        fflush(NULL);
        _exit(kernel_exit_status(child_result));
    }
}

// The child: a fresh desktop with INPUT, then WinMain and exit with its result.
[[noreturn]] static void run_child(const std::vector<std::string>& args, const std::string& input,
                                   bool previous, const HarnessOptions& options,
                                   void (*before)(void))
{
    // Handlers run in reverse order of registration, so being first makes this one run after those
    // the program adds.
    atexit(child_at_exit);
    HarnessStart(options);
    // Undoes the memory mode HarnessStart has just switched on; the input still comes from the
    // buffer filled below.
    headless_use_memory(0);
    headless_input_from_buffer();
    headless_add_input(input.data(), input.size());
    headless_set_endless(0);
    kernel_set_child_output_null(0);
    harness.args = args;
    harness.argv.clear();
    for (std::string& a : harness.args)
        harness.argv.push_back(&a[0]);
    harness.argv.push_back(nullptr);
    platform_argc = (int)harness.args.size();
    platform_argv = harness.argv.data();
    // Appends to a string that is still empty, as only a forked child writes it. Arguments "prog",
    // "a", "b" give "a b".
    for (size_t i = 1; i < harness.args.size(); i++)
        harness.command_line += (i > 1 ? " " : "") + harness.args[i];
    // Called once the desktop and arguments are ready, so the hook can set failure switches that
    // HarnessStart would have reset.
    if (before)
        before();
    int result = 1;
    // An undefined weak function has a null address, which this tests.
    if (WinMain)
        result = WinMain(kernel_instance(), previous ? (HINSTANCE)HARNESS_PREVIOUS_INSTANCE : 0,
                         &harness.command_line[0], SW_SHOWNORMAL);
    else
        fputs("harness: this test binary defines no WinMain\n", stderr);
    // Stored before exit, because child_at_exit reads it there. If the program calls exit itself,
    // it stays -1 and the status is left alone.
    child_result = result;
    exit(result);
}

// Reads both pipes until they close.
static void collect(int out_fd, int err_fd, HarnessRun* run)
{
    // Both pipes are watched together: draining one to its end first could leave the child blocked
    // on the other once that is full.
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_count = 2;
    char buf[4096];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? run->transcript : run->errors).append(buf, (size_t)n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            close(fds[i].fd);
            // poll ignores negative descriptors, so the closed pipe drops out while the other is
            // still read.
            fds[i].fd = -1;
            open_count--;
        }
    }
}

HarnessRun HarnessRunWinMain(const std::vector<std::string>& args, const std::string& input,
                             bool previous_instance, const HarnessOptions& options,
                             void (*before)(void))
{
    HarnessRun run;
    int out[2], err[2];
    if (pipe(out) != 0)
        return run;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    // As in a real run, argument 0 is the module's path unless told otherwise.
    HarnessOptions child_options = options;
    if (child_options.module_path.empty())
        child_options.module_path = args.empty() ? default_module_path() : args[0];
    // Otherwise text still buffered here would be copied by the fork and written by both
    // processes.
    fflush(NULL);
    pid_t pid = fork();
    if (pid == 0) {
        // Keeps the program from reading the test's own standard input.
        int null_fd = open("/dev/null", 0);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
            close(null_fd);
        }
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        run_child(args, input, previous_instance, child_options, before);
    }
    // The pipes report their end only when no write end is left open, so collect would never
    // return if the parent kept these.
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return run;
    }
    // Read before waiting: a child blocked on a full pipe would never exit.
    collect(out[0], err[0], &run);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by signal 11 gives 139. A failed pipe or fork returned earlier with -1.
    if (WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.exit_code = 128 + WTERMSIG(status);
    return run;
}
