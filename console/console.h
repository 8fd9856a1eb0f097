// The TermPane console window: one scrolling text window that a character
// console program writes to and reads keys from, as if it were a terminal.
// This header is what an application uses. The program defines
// application::main; the library's WinMain starts the window, takes the
// start-up switches ("/LINES", "/PROMPTPARAM", "/WAITONEXIT", ">" and ">>")
// from the command line and calls it with the arguments left. The calls that
// wait (reading keys, running other programs) keep the window painting and
// collecting keys meanwhile. Characters are single bytes of code page 437; a
// key without a character arrives as 0 followed by its PC BIOS scan code.
#pragma once

#include <stddef.h>

#include "platform/winapi.h"

// ---- The application ---------------------------------------------------------

// Every program on the console library defines its application routine here;
// WinMain calls it with the arguments the switches left. Its result is the
// program's exit code.
namespace application
{
int main(int argc, char** argv);
// Optional: the program's own look at its arguments as given, before the
// presenter, the terminal or any window is set up, so that options such as
// --help and --version can print to standard output and end the program.
// Returns the exit code to end with at once, or -1 to start the window.
int early_options(int argc, char** argv);
} // namespace application

// ---- Start-up and the end ------------------------------------------------------

// The console for a program with its own entry instead of the library's
// WinMain: the window of COLS x ROWS cells with a type-ahead ring of
// TYPEAHEAD_SIZE bytes; the switches are taken out of *ARGC and *ARGV.
// Returns 1, or 0 when the window could not be made.
int console_init(HINSTANCE instance, HINSTANCE previous, int show, WORD cols, WORD rows,
                 WORD typeahead_size, int* argc, char*** argv);

// The application's handler for the close request (the interrupt signal).
typedef void (*InterruptHandler)(WORD signal_number);

// The one signal number set_interrupt_handler takes: the close request.
#define SIGNAL_INTERRUPT 2

// Installs HANDLER (or null) for signal NUMBER; only SIGNAL_INTERRUPT is
// taken. The close request clears the handler and calls it instead of ending
// the program with exit code 3. Returns the handler now in force.
InterruptHandler set_interrupt_handler(int number, InterruptHandler handler);

// ---- Character output -----------------------------------------------------------

// printf into the window (line feeds return, tabs expand, the bell sounds), or
// into the ">"/">>" file when output is redirected. Returns the formatted
// length, 0 when redirected, -1 on a write error of the file.
int print_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One character to the window; returns it.
int put_char(int c);
// A text to the window; returns 0.
int put_text(const char* text);
// A text and a line feed to the window; returns 0.
int put_line(const char* text);
// One character without line-feed return or tab expansion; returns it.
int echo_char(int c);
// 1 while print_formatted goes to a file.
int is_redirected(void);

// ---- Keys --------------------------------------------------------------------------

// The next key byte, waiting for one; no echo.
int get_key(void);
// The next key byte, echoed.
int get_key_echo(void);
// The next key byte, echoed only when printable (0x20 to 0x7E).
int get_key_echo_printable(void);
// 1 when a key byte waits; never waits itself.
int key_ready(void);
// An edited line of at most SIZE - 1 bytes into BUFFER, ended by Enter;
// Backspace takes back, Esc starts over. Returns BUFFER.
char* get_line(char* buffer, size_t size);

// ---- The window ------------------------------------------------------------------

// The window title: TEXT, or the program name when TEXT is null.
void set_title(const char* text);
// Enables (FLAG non-zero) or greys Close in the system menu; the previous state.
UINT enable_close(int flag);
// Asks the window to close, as the Close command would.
LRESULT close_console(void);
// The console window; 0 before it exists and after it is gone.
HWND console_window(void);
// With FLAG 0, output is kept and drawn only when updates are turned on again.
void set_updates(int flag);
// Free global memory, as the platform counts it.
DWORD get_free_space(UINT flags);
// The platform's error mode; returns the previous one.
UINT set_error_mode(UINT mode);

// ---- Other programs ----------------------------------------------------------------

// Starts COMMAND_LINE (a program, then a blank and its parameters) and waits
// for it; its exit code, or -1 when it could not be started.
int run_program(const char* command_line);
// Runs COMMAND through the command interpreter; as run_program.
int run_command(const char* command);

// ---- Screen control -----------------------------------------------------------------

// Results of the screen-control calls, read back with last_status.
enum {
    CONSOLE_STATUS_OK = 0,       // done as asked
    CONSOLE_STATUS_ADJUSTED = 3, // an argument was brought into range
    CONSOLE_STATUS_INVALID = -4, // an argument was refused
};

// Moves the cursor to ROW, COL of the text window (from 1), brought into
// range. Returns the previous position: the row in the low 16 bits, the
// column in the high 16 bits.
DWORD move_cursor(SHORT row, SHORT col);
// The cursor position, packed as move_cursor's result.
DWORD cursor_position(void);
// Sets the text window to the screen rows TOP..BOTTOM and columns
// LEFT..RIGHT, from 1, corners included.
void set_window_bounds(SHORT top, SHORT left, SHORT bottom, SHORT right);
// The text window's bounds.
void get_window_bounds(WORD* top, WORD* left, WORD* bottom, WORD* right);
// Turns wrapping at the right edge on (1) or off (0); the previous mode.
WORD set_wrap(WORD mode);
// Text colour 0-31 (16-31: bright background); the previous colour.
WORD set_text_color(SHORT color);
WORD get_text_color(void);
// Background colour 0-7 (others taken modulo 8); the previous colour.
DWORD set_back_color(LONG color);
DWORD get_back_color(void);
// Caret shape as start line << 8 | end line; 0x2000 hides it. The previous shape.
WORD set_cursor_shape(WORD shape);
WORD get_cursor_shape(void);
// Clears AREA 0 (the whole screen) or 2 (the text window) in the current
// colours; the cursor then goes to the text window's top left. Other areas
// only move the cursor home and set CONSOLE_STATUS_INVALID.
void clear_area(WORD area);
// A text at the cursor: line feeds return, tabs and bells are stored as characters.
void write_string(const char* text);
// Writes the screen's columns, rows and colour count into the 3rd, 4th
// and 5th 16-bit fields of RECORD; returns RECORD.
WORD* get_screen_info(WORD* record);
// The result of the last screen-control call: a CONSOLE_STATUS_ value.
SHORT last_status(void);
