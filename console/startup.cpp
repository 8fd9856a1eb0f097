// The road from the program's start to the application: WinMain, the start-up
// sequence that builds the console state and the window, and the command-line
// switches the console takes out of the arguments before the application sees
// them (rows, output redirection, the parameters dialog, wait on exit).
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "console/console_internal.h"
#include "platform/hostfile.h"
#include "resources/resources.h"

// Start-up geometry of the console and the size of its type-ahead ring.
#define START_COLS 80
#define START_ROWS 25
#define START_TYPEAHEAD 128

// The entries of arg_vector, its terminating null included.
#define ARG_VECTOR_SIZE (sizeof((ConsoleState*)0)->arg_vector / sizeof(char*))

// The lines switches, in the order each argument is compared with them.
static const struct {
    const char* name;
    WORD rows;
} lines_switches[] = {
    {"/50LINES", 50},
    {"/43LINES", 43},
    {"/25LINES", 25},
};

// Removes entry INDEX from the null-terminated vector ARGV of *ARGC entries.
static void remove_argument(int* argc, char** argv, int index)
{
    for (int i = index; i < *argc; i++)
        argv[i] = argv[i + 1];
    (*argc)--;
}

// The index of the first argument after argument 0 equal to NAME, ignoring
// the case of A-Z; -1 when there is none.
static int find_switch(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; i++)
        if (strcasecmp(argv[i], name) == 0)
            return i;
    return -1;
}

// Takes the first lines switch out of the arguments; the rows it sets.
WORD take_lines_switch(WORD rows, int* argc, char** argv)
{
    for (int i = 1; i < *argc; i++) {
        for (size_t k = 0; k < sizeof lines_switches / sizeof lines_switches[0]; k++) {
            if (strcasecmp(argv[i], lines_switches[k].name) == 0) {
                remove_argument(argc, argv, i);
                return lines_switches[k].rows;
            }
        }
    }
    return rows;
}

// Opens the redirection file NAME for writing or appending; reports a failure
// in a box owned by the console window.
static void open_redirection(const char* name, int append)
{
    ConsoleState* state = console_state(GetCurrentTask());
    FILE* file = NULL;
    if (name != NULL && name[0] != '\0')
        file = host_fopen_write(name, append ? "a" : "w");
    state->redirect_file = file;
    state->redirect_name = name;
    state->redirect_lost = 0;
    if (file == NULL)
        MessageBox(state->hwnd, "Redirection file not open", "ERROR", MB_OK);
}

// Takes the first ">" or ">>" argument (and its file name) out, opens the file.
void take_redirection(int* argc, char** argv)
{
    int i = 1;
    while (i < *argc && strchr(argv[i], '>') == NULL)
        i++;
    if (i >= *argc)
        return;
    char* arg = argv[i];
    char* first = strchr(arg, '>');
    int append = strstr(arg, ">>") != NULL;
    int alone = strcmp(arg, append ? ">>" : ">") == 0;
    const char* name;
    if (alone) {
        // A ">" or ">>" with nothing after it names no file: only it is dropped.
        name = i + 1 < *argc ? argv[i + 1] : NULL;
        if (name != NULL)
            remove_argument(argc, argv, i + 1);
    } else {
        name = append ? first + strspn(first, ">") : first + 1;
    }
    remove_argument(argc, argv, i);
    open_redirection(name, append);
}

// 1 for the characters that separate typed words.
static int is_word_break(char c)
{
    return c == ' ' || c == '\t';
}

// Ends the word that starts at TEXT; returns where the next one may start and
// leaves *END at the word's last character + 1.
static char* end_word(char* text, char** end)
{
    char* p = text;
    while (*p != '\0' && !is_word_break(*p))
        p++;
    *end = p;
    return p;
}

// Splits the typed text in place into arguments appended to VECTOR from
// *COUNT; a double quote opens an argument that runs to the word ending with
// the closing quote, the first blank after each of its words kept as a blank.
// Stops when the vector has room only for its terminating null.
static void split_typed_words(char* text, char** vector, int* count)
{
    char* p = text;
    while (*count < (int)ARG_VECTOR_SIZE - 1) {
        while (is_word_break(*p))
            p++;
        if (*p == '\0')
            return;
        char* end;
        char* start = p;
        p = end_word(p, &end);
        if (*start == '"') {
            start++;
            while (!(end > start && end[-1] == '"')) {
                if (*p == '\0')
                    break;
                *p = ' ';
                p++;
                while (is_word_break(*p))
                    p++;
                if (*p == '\0')
                    break;
                p = end_word(p, &end);
            }
            if (end > start && end[-1] == '"')
                end[-1] = '\0';
            else
                *end = '\0'; // no closing quote: the argument ends with its last word
        }
        vector[(*count)++] = start;
        if (*p != '\0')
            *p++ = '\0';
    }
}

// "/PROMPTPARAM": asks for more arguments in dialog 200 and rebuilds the vector.
void prompt_parameters(ConsoleState* state, int* argc, char*** argv)
{
    char** args = *argv;
    state->name_text[0] = '\0';
    int index = find_switch(*argc, args, "/PROMPTPARAM");
    if (index < 0) {
        state->arg_vector[0] = args[0];
        return;
    }
    remove_argument(argc, args, index);
    int count = 0;
    for (; count < *argc && count < (int)ARG_VECTOR_SIZE - 1; count++)
        state->arg_vector[count] = args[count];
    state->cursor_on = 0;
    DialogBox(app_instance, MAKEINTRESOURCE(PARAMETER_DIALOG), state->hwnd, parameter_dialog_proc);
    state->cursor_on = 1;
    if (state->name_text[0] == '\0')
        return;
    split_typed_words(state->name_text, state->arg_vector, &count);
    state->arg_vector[count] = NULL;
    *argc = count;
    *argv = state->arg_vector;
}

// "/WAITONEXIT": the exit handler then waits for a key.
void take_waitonexit_switch(ConsoleState* state, int* argc, char** argv)
{
    int index = find_switch(*argc, argv, "/WAITONEXIT");
    state->wait_on_exit = index >= 0;
    if (index >= 0)
        remove_argument(argc, argv, index);
}

// The light grey of the dialog and its static texts.
#define DIALOG_GREY RGB(0xC0, 0xC0, 0xC0)

// Colours of the parameter dialog: black on white in the edit line, grey
// behind everything else.
static BOOL parameter_dialog_colour(WPARAM wParam, LPARAM lParam)
{
    HDC dc = (HDC)wParam;
    switch (HIWORD(lParam)) {
    case CTLCOLOR_EDIT:
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
        return (BOOL)(intptr_t)GetStockObject(WHITE_BRUSH);
    case CTLCOLOR_STATIC:
        SetBkColor(dc, DIALOG_GREY);
        return (BOOL)(intptr_t)GetStockObject(LTGRAY_BRUSH);
    default:
        return (BOOL)(intptr_t)GetStockObject(LTGRAY_BRUSH);
    }
}

// Dialog 200: the typed text goes to name_text on OK; Esc and Close leave it empty.
BOOL CALLBACK parameter_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    ConsoleState* state = console_state(GetCurrentTask());
    HWND edit = GetDlgItem(dialog, PARAMETER_EDIT);
    switch (message) {
    case WM_INITDIALOG:
        SetFocus(edit);
        return FALSE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            SetFocus(edit);
            ShowCaret(edit);
        }
        return FALSE;
    case WM_CTLCOLOR:
        return parameter_dialog_colour(wParam, lParam);
    case WM_COMMAND:
        if (wParam == IDOK) {
            GetDlgItemText(dialog, PARAMETER_EDIT, state->name_text, sizeof state->name_text);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (wParam == IDCANCEL) {
            state->name_text[0] = '\0';
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The program's name without an argument vector: the module's file name,
// whole for any path the host allows.
static void take_module_name(ConsoleState* state)
{
    GetModuleFileName(state->instance, state->module_name, sizeof state->module_name);
    state->module_name[sizeof state->module_name - 1] = '\0';
    state->program_name = state->module_name;
}

// The switches that are taken once the window exists.
static void take_window_switches(ConsoleState* state, int* argc, char*** argv)
{
    take_redirection(argc, *argv);
    prompt_parameters(state, argc, argv);
    take_waitonexit_switch(state, argc, *argv);
    state->program_name = (*argv)[0];
}

// Builds the console state and the window and takes the switches; 1 or 0.
int console_startup(HINSTANCE instance, HINSTANCE previous, int show, WORD cols, WORD rows,
                    WORD typeahead_size, int* argc, char*** argv)
{
    ConsoleState* state = console_state(GetCurrentTask());
    int have_vector = argc != NULL && argv != NULL;
    state->instance = instance;
    if (have_vector)
        state->program_name = (*argv)[0];
    else
        take_module_name(state);
    if (previous == NULL)
        register_console_class(instance, program_file_name(state->program_name));
    accel_table = LoadAccelerators(instance, "TermPaneAccel");
    if (have_vector)
        rows = take_lines_switch(rows, argc, *argv);
    if (!init_console_state(state, cols, rows, typeahead_size) ||
        !create_console_window(instance, previous, show)) {
        free_console_buffers(state);
        release_console_state(GetCurrentTask());
        return 0;
    }
    if (have_vector)
        take_window_switches(state, argc, argv);
    pump_messages();
    atexit(console_shutdown);
    release_console_state(GetCurrentTask());
    return 1;
}

// The program's entry: fonts, classes, the console, then the application.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int show)
{
    app_instance = instance;
    register_console_resources();
    load_console_fonts();
    // Registered before console_shutdown, so that it runs after the window is gone.
    atexit(unload_console_fonts);
    if (previous == NULL) {
        register_console_class(instance, "TermPane");
        accel_table = LoadAccelerators(instance, "TermPaneAccel");
    }
    if (!console_startup(instance, previous, show, START_COLS, START_ROWS, START_TYPEAHEAD,
                         &platform_argc, &platform_argv)) {
        unload_console_fonts();
        return 1;
    }
    int result = application::main(platform_argc, platform_argv);
    begin_console_exit();
    return result;
}
