// The console's one state record and the values beside it, the allocation of
// its two memory blocks (text buffer and type-ahead ring), and the ring itself:
// bytes go in from the window procedure and come out in the reading calls. One
// slot of the ring always stays free, so "in == out" means empty. Here too is
// the program's way into the run-time exit, which marks the end begun.
#include <string.h>

#include "console/console_internal.h"

HINSTANCE app_instance;
HACCEL accel_table;
HFONT console_font;
char format_buffer[CONSOLE_FORMAT_SIZE];

// The one record of the program, zero when the program is loaded.
static ConsoleState the_console;

// A requested ring size of 0 gives this many bytes.
#define DEFAULT_TYPEAHEAD_SIZE 256

// Box texts of the two allocation failures.
static const char screen_alloc_error[] = "Could not allocate\nconsole I/O buffer";
static const char typeahead_alloc_error[] = "Could not allocate\ntype ahead buffer";

ConsoleState* console_state(HTASK task)
{
    (void)task;
    return &the_console;
}

void release_console_state(HTASK task)
{
    (void)task;
}

// Shows an allocation failure in an owner-less "ERROR" box.
static void alloc_error_box(const char* text)
{
    MessageBox(NULL, text, "ERROR", MB_OK);
}

int alloc_console_buffers(ConsoleState* state, WORD cols, WORD rows, WORD typeahead_size)
{
    DWORD screen_bytes = (DWORD)cols * rows * sizeof(ConsoleCell);
    state->screen_handle = GlobalAlloc(GMEM_MOVEABLE, screen_bytes);
    state->screen = state->screen_handle ? (ConsoleCell*)GlobalLock(state->screen_handle) : NULL;
    if (state->screen == NULL) {
        alloc_error_box(screen_alloc_error);
        return 0;
    }
    state->typeahead_handle = GlobalAlloc(GMEM_MOVEABLE, typeahead_size);
    state->typeahead = state->typeahead_handle ? (BYTE*)GlobalLock(state->typeahead_handle) : NULL;
    if (state->typeahead == NULL) {
        alloc_error_box(typeahead_alloc_error);
        return 0;
    }
    return 1;
}

// Sets the fields that do not depend on the blocks to their starting values.
static void reset_console_fields(ConsoleState* state, WORD cols, WORD rows)
{
    state->screen_rows = state->win_rows = rows;
    state->screen_cols = state->win_cols = cols;
    state->text_color = 7;
    state->back_color = 0;
    state->cursor_shape = 0x0007;
    state->cursor_on = 1;
    state->wrap_on = 1;
    state->status = 0;
    state->win_top = state->win_left = 1;
    state->cur_row = state->cur_col = 1;
    state->pending_row = state->pending_col = 1;
    state->updates_on = 1;
    state->redirect_file = NULL;
    state->redirect_name = NULL;
    state->redirect_lost = 0;
    state->interrupt_handler = NULL;
    state->wait_on_exit = 0;
    state->waiting_task = NULL;
    state->ended_child = NULL;
    state->child_exit = 0;
}

int init_console_state(ConsoleState* state, WORD cols, WORD rows, WORD typeahead_size)
{
    reset_console_fields(state, cols, rows);
    state->typeahead_size = typeahead_size ? typeahead_size : DEFAULT_TYPEAHEAD_SIZE;
    if (!alloc_console_buffers(state, cols, rows, state->typeahead_size))
        return 0;
    // The whole screen is the text window until start-up clears it anew.
    state->cursor_cell = state->win_origin = state->screen;
    memset(state->screen, 0, (size_t)cols * rows * sizeof(ConsoleCell));
    state->typeahead_in = state->typeahead_out = state->typeahead;
    return 1;
}

// The ring position after P, back to the start at the end of the block.
static BYTE* ring_next(const ConsoleState* state, BYTE* p)
{
    p++;
    return p == state->typeahead + state->typeahead_size ? state->typeahead : p;
}

int take_key_byte(void)
{
    ConsoleState* state = console_state(GetCurrentTask());
    while (state->typeahead != NULL && state->typeahead_in == state->typeahead_out)
        wait_and_pump();
    // The ring is gone once the window has been destroyed: no key can ever
    // come, so the wait ends the run as a close request at the end of input
    // does (exit code 3), instead of returning at once to a caller that loops.
    if (state->typeahead == NULL)
        end_after_close();
    BYTE byte = *state->typeahead_out;
    state->typeahead_out = ring_next(state, state->typeahead_out);
    return byte;
}

// The bytes that can still go into the ring (one slot always stays free).
static size_t ring_room(const ConsoleState* state)
{
    size_t used = (size_t)(state->typeahead_in - state->typeahead_out + state->typeahead_size) %
                  state->typeahead_size;
    return state->typeahead_size - 1 - used;
}

int put_key_pair(BYTE first, BYTE second)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (state->typeahead == NULL)
        return 0;
    // A key is taken whole or not at all: half of it would be read as a key.
    if (ring_room(state) < 2) {
        MessageBeep(0);
        return 0;
    }
    put_key_byte(first);
    put_key_byte(second);
    return 1;
}

int put_key_byte(BYTE byte)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (state->typeahead == NULL)
        return 0;
    BYTE* next = ring_next(state, state->typeahead_in);
    if (next == state->typeahead_out) {
        MessageBeep(0);
        return 0;
    }
    *state->typeahead_in = byte;
    state->typeahead_in = next;
    return 1;
}

// ---- The run-time exit ------------------------------------------------------------

// The run-time library's own exit, reached through the wrapper below.
extern "C" [[noreturn]] void __real_exit(int code);

// Every call of exit in a program on the console lands here (the console's
// link options wrap the symbol). The end of the run is marked begun before the
// run-time calls the first exit handler: the application's own handlers run
// before the console's, and a close request from inside one of them (a handler
// that pumps) must then end the process at once rather than call exit again.
// A second call of exit, from inside a handler, ends the process at once too.
extern "C" [[noreturn]] void __wrap_exit(int code)
{
    static int exit_running;
    begin_console_exit();
    if (exit_running)
        PlatformExitNow(code);
    exit_running = 1;
    __real_exit(code);
}
