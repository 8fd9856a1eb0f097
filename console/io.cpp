// The character I/O calls of the console (formatted print, characters and
// texts, key reads with and without echo, line input, the title and a few
// window services) and the message pump that runs inside every wait. All
// output goes through write_text; all input comes from the type-ahead ring.
#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include "console/console_internal.h"

// The title buffer holds this many characters and a terminating zero.
#define TITLE_SIZE 128

// The printable bytes that get_key_echo_printable echoes.
#define FIRST_PRINTABLE 0x20
#define LAST_PRINTABLE 0x7E

// Key bytes with a meaning of their own in get_line.
enum { KEY_NONE = 0, KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_ESC = 27 };

// A flag argument counts as on when its low byte is not zero.
static int flag_on(int flag)
{
    return (flag & 0xFF) != 0;
}

void write_counted(const char* text, size_t length, WORD lf_returns, WORD expand_tabs,
                   WORD sound_bell)
{
    const size_t piece = 0xFFFF;
    do {
        size_t count = length < piece ? length : piece;
        write_text(text, (WORD)count, lf_returns, expand_tabs, sound_bell);
        text += count;
        length -= count;
    } while (length > 0);
}

// How many print_formatted calls are running, nested ones included (a
// handler called in the pump of an outer call's output may print too).
static int format_depth;

// Formats into TEXT of CONSOLE_FORMAT_SIZE bytes and writes the result.
static int format_and_write(char* text, const char* format, va_list args)
{
    int length = vsnprintf(text, CONSOLE_FORMAT_SIZE, format, args);
    if (length < 0)
        return -1;
    // A longer result was cut by vsnprintf: only what the buffer holds is shown.
    if (length > CONSOLE_FORMAT_SIZE - 1)
        length = CONSOLE_FORMAT_SIZE - 1;
    // The whole formatted length is written: a %c of 0 is a byte like any other.
    if (is_redirected())
        return write_redirected(text, (size_t)length);
    write_text(text, (WORD)length, 1, 1, 1);
    return length;
}

int print_formatted(const char* format, ...)
{
    // The outermost call formats into format_buffer; a nested one gets a
    // buffer of its own, so that the text an outer call is still writing
    // stays as it was formatted.
    char nested_buffer[CONSOLE_FORMAT_SIZE];
    char* text = format_depth == 0 ? format_buffer : nested_buffer;
    format_depth++;
    va_list args;
    va_start(args, format);
    int result = format_and_write(text, format, args);
    va_end(args);
    format_depth--;
    return result;
}

int write_redirected(const char* text, size_t length)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (state->redirect_file == NULL)
        return -1;
    // Flushed at once so that a failing write is reported by the call that made it.
    if (fwrite(text, 1, length, state->redirect_file) != length ||
        fflush(state->redirect_file) != 0) {
        redirection_lost(errno);
        return -1;
    }
    return 0;
}

void redirection_lost(int error)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (state->redirect_lost)
        return;
    state->redirect_lost = 1;
    PlatformReportOutputError(state->redirect_name != NULL ? state->redirect_name : "", error);
}

int put_char(int c)
{
    char byte = (char)c;
    write_text(&byte, 1, 1, 1, 1);
    return c;
}

int put_text(const char* text)
{
    if (text != NULL)
        write_counted(text, strlen(text), 1, 1, 1);
    return 0;
}

int put_line(const char* text)
{
    put_text(text);
    write_text("\n", 1, 1, 0, 1);
    return 0;
}

int echo_char(int c)
{
    char byte = (char)c;
    write_text(&byte, 1, 0, 0, 1);
    return c;
}

int get_key(void)
{
    return take_key_byte();
}

int get_key_echo(void)
{
    int byte = take_key_byte();
    put_char(byte);
    return byte;
}

int get_key_echo_printable(void)
{
    int byte = take_key_byte();
    if (byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE)
        echo_char(byte);
    return byte;
}

int key_ready(void)
{
    ConsoleState* state = console_state(GetCurrentTask());
    pump_messages();
    // With nothing in the ring, the program's own look for input: what it
    // finds (a key, a close request) is handled now.
    if (state->typeahead != NULL && state->typeahead_in == state->typeahead_out && GetInputState())
        pump_messages();
    return state->typeahead != NULL && state->typeahead_in != state->typeahead_out;
}

// Reads an edited line into BUFFER of SIZE bytes. Every key that edits the
// line is echoed; a key beyond SIZE - 1 characters is neither stored nor
// shown (a beep instead), so that the screen always shows the line returned.
char* get_line(char* buffer, size_t size)
{
    if (buffer == NULL || size == 0)
        return buffer;
    size_t p = 0;
    int byte;
    do {
        byte = get_key();
        if (byte == KEY_ESC) {
            p = 0;
        } else if (byte == KEY_BACKSPACE) {
            p = p > 0 ? p - 1 : 0;
        } else if (byte == KEY_ENTER || byte == KEY_NONE) {
            buffer[p] = '\0';
        } else if (p < size - 1) {
            buffer[p++] = (char)byte;
        } else {
            MessageBeep(0);
            continue;
        }
        put_char(byte);
    } while (byte != KEY_ENTER && byte != KEY_NONE);
    write_text("\n", 1, 1, 0, 1);
    return buffer;
}

// The default title from the program's path: its file name without the
// extension, in lower case with a capital first letter, at most SIZE - 1
// characters. The file name is taken from the whole path, however long.
static void default_title(const char* path, char* title, size_t size)
{
    const char* name = program_file_name(path != NULL ? path : "");
    const char* dot = strrchr(name, '.');
    size_t length = dot != NULL ? (size_t)(dot - name) : strlen(name);
    if (length > size - 1)
        length = size - 1;
    memcpy(title, name, length);
    title[length] = '\0';
    for (char* c = title; *c; c++) {
        if (*c >= 'A' && *c <= 'Z')
            *c = (char)(*c - 'A' + 'a');
    }
    if (title[0] >= 'a' && title[0] <= 'z')
        title[0] = (char)(title[0] - 'a' + 'A');
}

void set_title(const char* text)
{
    ConsoleState* state = console_state(GetCurrentTask());
    char title[TITLE_SIZE];
    if (text != NULL)
        snprintf(title, sizeof title, "%s", text);
    else
        default_title(state->program_name, title, sizeof title);
    if (state->screen != NULL)
        SetWindowText(state->hwnd, title);
}

UINT enable_close(int flag)
{
    ConsoleState* state = console_state(GetCurrentTask());
    HMENU menu = GetSystemMenu(state->hwnd, FALSE);
    return EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (flag_on(flag) ? MF_ENABLED : MF_GRAYED));
}

LRESULT close_console(void)
{
    ConsoleState* state = console_state(GetCurrentTask());
    return SendMessage(state->hwnd, WM_CLOSE, 0, 0);
}

HWND console_window(void)
{
    return console_state(GetCurrentTask())->hwnd;
}

void set_updates(int flag)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (!flag_on(flag)) {
        state->updates_on = 0;
        return;
    }
    state->updates_on = 1;
    if (state->hwnd == NULL)
        return;
    InvalidateRect(state->hwnd, NULL, FALSE);
    // A focus that came while nothing was drawn found no caret to show.
    place_caret(1);
}

int is_redirected(void)
{
    return console_state(GetCurrentTask())->redirect_file != NULL;
}

DWORD get_free_space(UINT flags)
{
    return GetFreeSpace(flags);
}

UINT set_error_mode(UINT mode)
{
    return SetErrorMode(mode);
}

// The pump, entered from every wait, from key_ready, from output and from
// scrolling; the window procedure runs nested inside it:
//
//   caller --> pump_messages --> DispatchMessage --> window procedure
//                  ^                                   (paint, keys, size,
//                  '--- PeekMessage until empty <---    close request)
int pump_messages(void)
{
    ConsoleState* state = console_state(GetCurrentTask());
    MSG msg;
    while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (TranslateAccelerator(state->hwnd, accel_table, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return 0;
}

int wait_and_pump(void)
{
    WaitMessage();
    return pump_messages();
}
