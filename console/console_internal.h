// The console library's insides, shared by the files of console/ and by the
// tests and by nothing else: the one state record and the values beside it,
// the state and buffer calls, start-up, the pump, the output core, painting,
// the window procedure and the window. Applications include console/console.h.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <stdio.h>

#include "console/console.h"

// ---- State -------------------------------------------------------------------

// One character cell of the text buffer: an OEM character and its attribute
// (bits 0-3 text colour, 4-6 background, 7 bit 4 of the text colour).
typedef struct ConsoleCell {
    BYTE ch;
    BYTE attr;
} ConsoleCell;

typedef struct ConsoleState {
    FILE* redirect_file;                // ">"/">>" output file; null: output goes to the window
    const char* redirect_name;          // its name as given (in the argument vector)
    int redirect_lost;                  // 1: a write to it failed and was said
    ConsoleCell* screen;                // locked text buffer; null: the console is not alive
    ConsoleCell* cursor_cell;           // the cell under the cursor
    WORD screen_rows;                   // rows of the text buffer (25, 43 or 50)
    WORD screen_cols;                   // columns; also the cells from one row to the next
    WORD text_color;                    // foreground colour 0-31
    WORD back_color;                    // background colour 0-7
    WORD cursor_shape;                  // start line << 8 | end line; 0x2000: no caret
    WORD cursor_on;                     // 1: caret shown
    WORD wrap_on;                       // 1: output wraps at the text window's right edge
    SHORT status;                       // last screen-control result: 0, 3 adjusted, -4 invalid
    WORD win_top;                       // text window's top row on the screen, from 1
    WORD win_left;                      // text window's left column, from 1
    ConsoleCell* win_origin;            // cell at the text window's top-left corner
    WORD win_rows;                      // text window height
    WORD win_cols;                      // text window width
    WORD cur_row;                       // cursor row in the text window, from 1
    WORD cur_col;                       // cursor column, from 1; win_cols + 1: past the edge
    WORD pending_row;                   // row where the undrawn run begins
    WORD pending_col;                   // column where it begins
    WORD updates_on;                    // 1: written text is drawn at once
    InterruptHandler interrupt_handler; // null: the close request ends the program
    HGLOBAL screen_handle;              // block of the text buffer
    HGLOBAL typeahead_handle;           // block of the type-ahead ring
    HWND hwnd;                          // the console window; 0 before creation and after exit
    BYTE* typeahead;                    // first byte of the type-ahead ring
    BYTE* typeahead_in;                 // where the next typed byte goes
    BYTE* typeahead_out;                // where the next byte is taken from
    WORD typeahead_size;                // ring size in bytes
    HINSTANCE instance;                 // the program's instance
    HTASK waiting_task;                 // task waiting for a child program
    HINSTANCE ended_child;              // instance of the child whose end was reported; 0: none
    DWORD child_exit;                   // data of the end notification; low byte: exit code
    char* program_name;                 // argument 0, or module_name
    WORD wait_on_exit;                  // 1: "/WAITONEXIT" was given
    char name_text[128];                // the parameter dialog's text
    char module_name[PATH_MAX];         // module file name when there is no argument vector
    char* arg_vector[64];               // vector rebuilt after "/PROMPTPARAM"; null-terminated
} ConsoleState;

extern HINSTANCE app_instance;   // saved first thing by WinMain
extern HACCEL accel_table;       // "TermPaneAccel"; 0 when the program has none
extern HFONT console_font;       // the 1 x 1 "Terminal" font used for all drawing
extern char format_buffer[4096]; // where print_formatted formats

#define CONSOLE_FORMAT_SIZE 4096

// ---- State and buffers --------------------------------------------------------

ConsoleState* console_state(HTASK task);
void release_console_state(HTASK task);
int init_console_state(ConsoleState* state, WORD cols, WORD rows, WORD typeahead_size);
int alloc_console_buffers(ConsoleState* state, WORD cols, WORD rows, WORD typeahead_size);
int take_key_byte(void);
int put_key_byte(BYTE byte);
// Stores a two-byte key (0 and its code) whole: 1, or 0 after a beep when
// the ring has not room for both bytes.
int put_key_pair(BYTE first, BYTE second);

// ---- Start-up -------------------------------------------------------------------

int console_startup(HINSTANCE instance, HINSTANCE previous, int show, WORD cols, WORD rows,
                    WORD typeahead_size, int* argc, char*** argv);
WORD take_lines_switch(WORD rows, int* argc, char** argv);
void take_redirection(int* argc, char** argv);
void prompt_parameters(ConsoleState* state, int* argc, char*** argv);
void take_waitonexit_switch(ConsoleState* state, int* argc, char** argv);
BOOL CALLBACK parameter_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- The message pump and redirection ------------------------------------------------

// Writes LENGTH bytes of TEXT to the redirection file; 0, or -1 on failure.
int write_redirected(const char* text, size_t length);
// Says once that a write to the redirection file failed with ERROR; the
// run's exit status 0 becomes 1.
void redirection_lost(int error);
int pump_messages(void);
int wait_and_pump(void);

// ---- Other programs and the end -------------------------------------------------------

BOOL CALLBACK NOTIFYCALLBACK(WORD notification, DWORD data);
void console_shutdown(void);
// Marks that the program has begun to end (exit was called, WinMain returned,
// the exit handler or a close request runs): from then on exit must not be
// called again.
void begin_console_exit(void);
// 1 once begin_console_exit has run.
int console_exit_begun(void);
// Ends the program with exit code 3 after a close request destroyed the
// window: through the run-time exit the first time, at once (fonts removed,
// PlatformExitNow) when the program is already ending. Does not return.
[[noreturn]] void end_after_close(void);

// ---- Output core ------------------------------------------------------------------------

void write_text(const char* text, WORD count, WORD lf_returns, WORD expand_tabs, WORD sound_bell);
void store_char(BYTE byte);
void next_line(BYTE byte, WORD lf_returns);
void blank_row(ConsoleCell* cell);
void scroll_up(WORD lines);

// ---- Painting and the caret ---------------------------------------------------------------

void set_grid_mapping(HDC dc);
int paint_window(HWND hwnd);
void flush_pending(void);
void place_caret(WORD create);
int take_run(char* destination, const ConsoleCell* first, int count);
COLORREF color_of(WORD index);

// ---- Window procedure ---------------------------------------------------------------------

// The commands start-up appends to the system menu.
enum {
    SYSCMD_ENLARGE = 100, // "&Enlarge": the next larger cell size
    SYSCMD_REDUCE = 101,  // "&Reduce": the next smaller cell size
    SYSCMD_ABOUT = 102,   // "&About...": the About box
};

LRESULT CALLBACK console_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void fit_client_size(HWND hwnd, int width, int height);
BOOL CALLBACK about_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- The window ---------------------------------------------------------------------------

void register_console_class(HINSTANCE instance, const char* class_name);
void load_console_fonts(void);
void unload_console_fonts(void);
int create_console_window(HINSTANCE instance, HINSTANCE previous, int show);
void read_window_placement(int* left, int* top, int* width, int* height);
int console_destroyed(HWND hwnd);
// Unlocks and frees the text and type-ahead blocks; screen becomes null.
void free_console_buffers(ConsoleState* state);
int error_box(const char* text);
// The file name part of PATH (after its last "/"): the window class name.
const char* program_file_name(const char* path);
// The window profile of the program PATH into OUT of SIZE bytes: the extension
// of its file name replaced by "ini", or ".ini" appended when it has none.
// Returns 0 when the path does not fit.
int window_profile_path(const char* path, char* out, size_t size);
// Where the window profile of program PATH is read (PURPOSE HOST_SETTINGS_READ)
// or written (HOST_SETTINGS_WRITE): beside the program when its directory lets
// the program write there, else under the user's configuration directory, in
// "termpane/" (see host_settings_path). Returns 0 when the path does not fit.
int window_profile_place(const char* path, int purpose, char* out, size_t size);

// ---- Helpers of the output and painting files ------------------------------------------

// The longest run one TextOut draws: a screen row of up to this many cells.
#define RUN_TEXT_SIZE 256

// Scratch string for one run of cells of equal attribute, filled by take_run.
extern char run_text[RUN_TEXT_SIZE + 1];

// Attribute bits of a cell.
#define ATTR_FORE_MASK 0x0F // bits 0-3: text colour, bits 0-3
#define ATTR_BACK_SHIFT 4   // bits 4-6: background colour
#define ATTR_BACK_MASK 0x07
#define ATTR_BRIGHT_BIT 0x80 // bit 7: bit 4 of the text colour
#define TEXT_COLOR_BIT4 0x10

// The attribute byte of a cell written now with the state's colours.
BYTE current_attribute(const ConsoleState* state);

// Palette index of a cell's background: colours 16-31 give a bright one.
WORD back_index_of(BYTE attr);

// Hides the caret before drawing or moving, only when place_caret will show
// it again (caret on and updates on), so the hide count stays balanced.
void hide_caret(const ConsoleState* state);
// Shows the caret again after hide_caret, under the same condition.
void show_caret(const ConsoleState* state);

// write_text for a text of any length, in pieces of at most 0xFFFF bytes.
void write_counted(const char* text, size_t length, WORD lf_returns, WORD expand_tabs,
                   WORD sound_bell);
