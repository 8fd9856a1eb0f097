// Running other programs and the end of the program: a child is located like
// a DOS program (as given, then .com, .exe, .bat), started with WinExec and
// waited for inside the message pump until its end notification arrives; the
// exit handler waits for a last key on request and destroys the window. Once
// the program has begun to end, exit is never called again.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console_internal.h"
#include "platform/hostfile.h"
#include "platform/quoting.h"
#include "profile/profile.h"

// The longest command line run_program takes (its zero included), and the
// room for run_command's line.
#define PROGRAM_LINE_SIZE 130
#define COMMAND_LINE_SIZE 128

// The interrupt signal: the only number set_interrupt_handler accepts.

// The size the task-list calls are given for their record.
#define TASKENTRY_SIZE 40

// WinExec results from this value up are the started program's instance.
#define WINEXEC_STARTED_MIN 32

// The exit code after a close request.
#define CLOSE_EXIT_CODE 3

// Default extensions tried, in order, after the name as given.
static const char* const program_extensions[] = {".com", ".exe", ".bat"};

// 1 once the program has begun to end: exit must not be called again.
static int exit_begun;

// From now on a close request ends the process at once.
void begin_console_exit(void)
{
    exit_begun = 1;
}

// 1 once the program has begun to end.
int console_exit_begun(void)
{
    return exit_begun;
}

// The end after a close request: exit once, at once when already ending.
void end_after_close(void)
{
    if (exit_begun) {
        unload_console_fonts();
        PlatformExitNow(CLOSE_EXIT_CODE);
    }
    exit_begun = 1;
    exit(CLOSE_EXIT_CODE);
}

// ---- Locating the program ------------------------------------------------------

// PATH on disk (its case variant when only that exists) into OUT, when it is
// an executable regular file. A relative result is made absolute.
static int take_executable(const char* path, char* out, size_t size)
{
    char found[PATH_MAX];
    host_resolve_case(path, found, sizeof found);
    if (!host_is_program_file(found))
        return 0;
    if (host_root_length(found) > 0) {
        return snprintf(out, size, "%s", found) < (int)size;
    }
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == NULL)
        return 0;
    return snprintf(out, size, "%s%c%s", cwd, HOST_DIR_SEPARATOR, found) < (int)size;
}

// Looks for NAME in each directory of the list LIST (separated as the host
// separates lists, empty elements skipped). 1 with the path in OUT when found.
static int search_list(const char* list, const char* name, char* out, size_t size)
{
    while (list != NULL && *list != '\0') {
        size_t length = strcspn(list, HOST_LIST_SEPARATORS);
        if (length > 0) {
            char candidate[PATH_MAX];
            int n = snprintf(candidate, sizeof candidate, "%.*s%c%s", (int)length, list,
                             HOST_DIR_SEPARATOR, name);
            if (n > 0 && n < (int)sizeof candidate && take_executable(candidate, out, size))
                return 1;
        }
        list += length;
        if (*list != '\0')
            list++;
    }
    return 0;
}

// The name as given, as an executable regular file: a name with a directory
// only there; a bare name in the current directory, then along DUXPATH and
// PATH. A new string, or null.
static char* locate_as_given(const char* name)
{
    char found[PATH_MAX];
    int ok;
    if (name[0] == '\0')
        return NULL;
    if (host_last_separator(name) != NULL)
        ok = take_executable(name, found, sizeof found);
    else
        ok = take_executable(name, found, sizeof found) ||
             search_list(getenv("DUXPATH"), name, found, sizeof found) ||
             search_list(getenv("PATH"), name, found, sizeof found);
    return ok ? strdup(found) : NULL;
}

// The program NAME located by the host rules, or null (errno 2) when there is
// none. The caller frees the result.
static char* locate_program(const char* name)
{
    char* found = locate_as_given(name);
    for (size_t i = 0; found == NULL && i < sizeof program_extensions / sizeof *program_extensions;
         i++) {
        unsigned char not_found = 1;
        found = ProfileLocate(name, program_extensions[i], &not_found);
        if (found != NULL && not_found) {
            free(found);
            found = NULL;
        }
    }
    if (found == NULL)
        errno = ENOENT;
    return found;
}

// The command line for PATH and PARAMETERS, as a new string: the path as it
// is when the splitting of command lines gives it back unchanged, else
// between double quotes and escaped as run_command escapes its command, then
// the parameters. Null when memory runs out.
static char* build_program_line(const char* path, const char* parameters)
{
    // Escaping at most doubles each character; two quotes and a zero besides.
    size_t size = 2 * strlen(path) + 3 + strlen(parameters);
    char* line = (char*)malloc(size);
    if (line == NULL)
        return NULL;
    size_t length;
    if (strpbrk(path, " \t\"") == NULL) {
        length = strlen(path);
        memcpy(line, path, length + 1);
    } else {
        line[0] = '"';
        length = host_append_quoted(line, 1, size, path);
    }
    memcpy(line + length, parameters, strlen(parameters) + 1);
    return line;
}

// ---- Running it ------------------------------------------------------------------

// The task of the child with instance CHILD, or null when it has gone.
static HTASK find_child_task(HINSTANCE child)
{
    TASKENTRY entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = TASKENTRY_SIZE;
    for (BOOL more = TaskFirst(&entry); more; more = TaskNext(&entry))
        if (entry.hInst == child)
            return entry.hTask;
    return NULL;
}

// Waits with the pump until CHILD's end is reported; its exit value, or -1
// when its task vanished without a notification.
static int await_child(ConsoleState* state, HINSTANCE child)
{
    HTASK task = find_child_task(child);
    while (state->ended_child != child) {
        if (task == NULL || !IsTask(task))
            return -1;
        pump_messages();
    }
    return (SHORT)LOWORD(state->child_exit);
}

// Locates, starts and awaits the program of LINE; -1 when it did not start.
// The line's limit holds for the line as given: the located path may be as
// long as the host allows.
static int start_and_await(ConsoleState* state, const char* command_line)
{
    if (strlen(command_line) + 1 > PROGRAM_LINE_SIZE) {
        errno = E2BIG;
        return -1;
    }
    const char* blank = strchr(command_line, ' ');
    size_t name_length = blank != NULL ? (size_t)(blank - command_line) : strlen(command_line);
    char* name = (char*)malloc(name_length + 1);
    if (name == NULL)
        return -1;
    memcpy(name, command_line, name_length);
    name[name_length] = '\0';
    char* path = locate_program(name);
    free(name);
    if (path == NULL)
        return -1;
    char* line = build_program_line(path, command_line + name_length);
    free(path);
    if (line == NULL) {
        errno = ENOMEM;
        return -1;
    }
    UINT started = WinExec(line, SW_SHOW);
    free(line);
    if (started < WINEXEC_STARTED_MIN)
        return -1;
    return await_child(state, (HINSTANCE)(uintptr_t)started);
}

// Starts the program of COMMAND_LINE and waits for it; its exit value or -1.
int run_program(const char* command_line)
{
    ConsoleState* state = console_state(GetCurrentTask());
    state->waiting_task = GetCurrentTask();
    FARPROC thunk = MakeProcInstance((FARPROC)NOTIFYCALLBACK, app_instance);
    if (!NotifyRegister(NULL, (LPFNNOTIFYCALLBACK)thunk, NF_NORMAL)) {
        FreeProcInstance(thunk);
        return -1;
    }
    state->ended_child = NULL;
    int result = start_and_await(state, command_line != NULL ? command_line : "");
    NotifyUnRegister(NULL);
    FreeProcInstance(thunk);
    release_console_state(GetCurrentTask());
    return result;
}

// Runs COMMAND through the command interpreter; its exit value or -1.
int run_command(const char* command)
{
    char line[COMMAND_LINE_SIZE];
    if (host_command_line(line, sizeof line, command != NULL ? command : "") == 0) {
        errno = E2BIG;
        return -1;
    }
    return run_program(line);
}

// The end-of-task notification: records the end of the child being awaited.
BOOL CALLBACK NOTIFYCALLBACK(WORD notification, DWORD data)
{
    if (notification != NFY_EXITTASK)
        return 0;
    TASKENTRY entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = TASKENTRY_SIZE;
    if (!TaskFindHandle(&entry, GetCurrentTask()))
        return 0;
    ConsoleState* state = console_state(entry.hTaskParent);
    if (state != NULL && state->waiting_task == entry.hTaskParent) {
        state->ended_child = entry.hInst;
        state->child_exit = data;
    }
    release_console_state(entry.hTaskParent);
    return 0;
}

// ---- The end of the program ----------------------------------------------------------

// Shows the closing prompt and waits for a key typed after it.
static void wait_for_last_key(void)
{
    set_interrupt_handler(SIGNAL_INTERRUPT, NULL);
    put_line("\nPress any key to continue.");
    while (key_ready())
        get_key();
    get_key();
}

// The exit handler: the last key on request, then the window goes.
void console_shutdown(void)
{
    begin_console_exit();
    ConsoleState* state = console_state(GetCurrentTask());
    if (state->screen != NULL && state->wait_on_exit == 1)
        wait_for_last_key();
    if (state->hwnd != NULL) {
        HWND hwnd = state->hwnd;
        state->hwnd = NULL;
        if (state->screen != NULL && IsWindow(hwnd))
            DestroyWindow(hwnd);
    }
    release_console_state(GetCurrentTask());
}

// Installs the close request's handler (signal 2 only); the handler in force.
InterruptHandler set_interrupt_handler(int number, InterruptHandler handler)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (number == SIGNAL_INTERRUPT)
        state->interrupt_handler = handler;
    return state->interrupt_handler;
}

// The console for a program with its own entry: the start-up sequence.
int console_init(HINSTANCE instance, HINSTANCE previous, int show, WORD cols, WORD rows,
                 WORD typeahead_size, int* argc, char*** argv)
{
    return console_startup(instance, previous, show, cols, rows, typeahead_size, argc, argv);
}
