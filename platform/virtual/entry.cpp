// The program's real main, linked only into programs: picks the presenter,
// makes argument 0 the program's full path, starts the desktop and calls
// WinMain, then ends through exit with its result so that the atexit
// handlers run. Its own atexit handler is registered first, so it runs last
// and finishes the presenter after the program's handlers. A program may
// answer options such as --help before any of that starts.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/desktop/desktop.h"
#include "platform/kernel.h"

// The environment variable that chooses the presenter.
static const char PRESENTER_VARIABLE[] = "TERMPANE_PRESENTER";

// A program's optional answer to its arguments before the presenter and the
// desktop start: an exit code to end with at once, or -1 to go on. A program
// that does not define it always goes on.
namespace application
{
int early_options(int argc, char** argv) __attribute__((weak));
}

static struct EntryState {
    char exe_path[PATH_MAX]; // argument 0 as the full path
    char* command_line;      // the arguments joined for WinMain
    int result;              // WinMain's result; -1 until it returned
} entry = {{0}, nullptr, -1};

// The presenter to use, or null after saying why not.
static const Presenter* choose_presenter(void)
{
    const char* choice = getenv(PRESENTER_VARIABLE);
    if (!choice || !*choice)
        return isatty(STDIN_FILENO) ? &tty_presenter : &headless_presenter;
    if (strcmp(choice, "tty") == 0)
        return &tty_presenter;
    if (strcmp(choice, "headless") == 0)
        return &headless_presenter;
    fprintf(stderr, "termpane: %s=%s is not a presenter; use \"tty\" or \"headless\"\n",
            PRESENTER_VARIABLE, choice);
    return nullptr;
}

// Joins the arguments after argument 0 with blanks; null without memory.
static char* join_arguments(int argc, char** argv)
{
    size_t length = 1;
    for (int i = 1; i < argc; i++)
        length += strlen(argv[i]) + 1;
    char* line = (char*)malloc(length);
    if (!line)
        return nullptr;
    line[0] = 0;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            strcat(line, " ");
        strcat(line, argv[i]);
    }
    return line;
}

// Runs last at exit: the final screen, then the presenter gives back the
// terminal. A run that ended well but lost an output (the transcript, the
// redirection file) ends with 1 instead.
static void entry_at_exit(void)
{
    desktop_finish();
    if (entry.result >= 0 && kernel_exit_status(entry.result) != entry.result) {
        fflush(NULL);
        _exit(kernel_exit_status(entry.result));
    }
}

int main(int argc, char** argv)
{
    if (application::early_options) {
        int code = application::early_options(argc, argv);
        if (code >= 0) {
            if (fflush(stdout) == 0)
                return code;
            fputs("termpane: standard output could not be written\n", stderr);
            return 1;
        }
    }
    const Presenter* presenter = choose_presenter();
    if (!presenter)
        return 1;
    ssize_t n = readlink("/proc/self/exe", entry.exe_path, sizeof entry.exe_path - 1);
    if (n > 0) {
        entry.exe_path[n] = 0;
        if (argc > 0)
            argv[0] = entry.exe_path;
    }
    entry.command_line = join_arguments(argc, argv);
    if (!entry.command_line) {
        fputs("termpane: out of memory\n", stderr);
        return 1;
    }
    platform_argc = argc;
    platform_argv = argv;
    kernel_set_module_path(n > 0 ? entry.exe_path : (argc > 0 ? argv[0] : ""));
    kernel_set_child_output_null(presenter == &tty_presenter);
    if (!desktop_start(presenter, 0, 0))
        return 1;
    atexit(entry_at_exit);
    entry.result = WinMain(kernel_instance(), 0, entry.command_line, SW_SHOWNORMAL);
    exit(entry.result);
}
