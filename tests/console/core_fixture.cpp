// The test console shared by the console core's tests: harness, test window
// procedure, state set-up as start-up does it, and readers of the buffer and
// of the surface that the window actually shows.
#include "tests/console/core_fixture.h"

#include <string.h>

// The console library calls the application routine; the tests have none.
namespace application
{
int main(int, char**)
{
    return 0;
}
} // namespace application

void (*user_message_hook)(void);

static const char test_class[] = "CoreTestConsole";
static const char other_class[] = "CoreTestOther";
// A writable array rather than a string constant, because the state's program_name is a plain char
// pointer.
static char test_program[] = "/opt/tools/VUDEVOR.EXE";

// The console window's part that the core needs: paint, characters, the
// caret across focus changes, and F1-F10 as a 0 byte and their scan code.
static LRESULT CALLBACK test_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        return paint_window(hwnd);
    case WM_CHAR:
        put_key_byte((BYTE)wParam);
        return 0;
    case WM_KEYDOWN:
        if (wParam >= VK_F1 && wParam <= VK_F10) {
            // A function key has no character, so it goes into the ring as two bytes. Bits 16-23
            // of lParam hold the scan code: F1 posted with scan code 59 is read back as 0, then
            // 59.
            put_key_byte(0);
            put_key_byte((BYTE)((lParam >> 16) & 0xFF));
            return 0;
        }
        // Other keys need nothing here; their characters arrive separately as WM_CHAR.
        break;
    case WM_SETFOCUS:
        place_caret(1);
        return 0;
    case WM_KILLFOCUS:
        DestroyCaret();
        return 0;
    // No quit message is posted, so destroying the window leaves no WM_QUIT in the queue.
    case WM_DESTROY:
        return 0;
    case WM_USER:
        if (user_message_hook != NULL)
            user_message_hook();
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Registers a window class with the console's class style.
static void register_class(const char* name, WNDPROC proc)
{
    WNDCLASS cls;
    memset(&cls, 0, sizeof cls);
    cls.style = CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT;
    cls.lpfnWndProc = proc;
    cls.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    cls.lpszClassName = name;
    RegisterClass(&cls);
}

// The outer size of a window with a client area of WIDTH x HEIGHT.
static RECT outer_rect(int width, int height)
{
    // AdjustWindowRect moves left and top below zero to make room for the frame, so callers must
    // take right - left and bottom - top as the size.
    RECT r = {0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return r;
}

HWND open_test_console(const TestConsoleOptions& options)
{
    HarnessStart();
    register_class(test_class, test_window_proc);
    register_class(other_class, DefWindowProc);
    console_font =
        CreateFont(1, 1, 0, 0, 0, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, "Terminal");
    ConsoleState* state = console_state(GetCurrentTask());
    // Clearing comes first: program_name set before it would be lost.
    memset(state, 0, sizeof *state);
    state->program_name = test_program;
    // On failure the harness is left running, so the caller still has to call close_test_console,
    // which skips handles that are NULL.
    if (!init_console_state(state, 80, options.rows, options.typeahead_size)) {
        ADD_FAILURE() << "the console state could not be initialised";
        return NULL;
    }
    RECT r = outer_rect(options.client_width, options.client_height);
    HWND hwnd = CreateWindow(test_class, "", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                             r.bottom - r.top, NULL, NULL, NULL, NULL);
    // Stored before ShowWindow, because showing the window gives it the focus and so runs
    // place_caret from the window procedure.
    state->hwnd = hwnd;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    place_caret(1);
    clear_area(0);
    // Handles the paints queued so far, so that a test starts with an idle queue.
    pump_until_idle();
    return hwnd;
}

// Unlocks and frees one block of the console.
static void free_block(HGLOBAL* handle)
{
    if (*handle == NULL)
        return;
    GlobalUnlock(*handle);
    GlobalFree(*handle);
    *handle = NULL;
}

// Releases what open_test_console set up and closes a redirection file that a test left in the
// state. No messages may be pumped between freeing the blocks and clearing the state, since a
// paint would read the released buffer. A test whose window is already destroyed must set hwnd to
// NULL first.
void close_test_console()
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (state->redirect_file != NULL)
        fclose(state->redirect_file);
    free_block(&state->screen_handle);
    free_block(&state->typeahead_handle);
    if (state->hwnd != NULL)
        DestroyWindow(state->hwnd);
    memset(state, 0, sizeof *state);
    user_message_hook = NULL;
    DeleteObject((HGDIOBJ)console_font);
    console_font = NULL;
    HarnessStop();
}

void pump_until_idle()
{
    // The limit of 1000 rounds ends the loop even if handling a message keeps queuing another.
    for (int rounds = 0; rounds < 1000 && HarnessPump() > 0; rounds++) {
    }
}

void resize_client(int width, int height)
{
    ConsoleState* state = console_state(GetCurrentTask());
    RECT r = outer_rect(width, height);
    MoveWindow(state->hwnd, 0, 0, r.right - r.left, r.bottom - r.top, TRUE);
}

// The caller gets the handle; close_test_console does not destroy this window itself.
HWND open_other_window()
{
    HWND other = CreateWindow(other_class, "other", WS_OVERLAPPEDWINDOW, 100, 100, 200, 100, NULL,
                              NULL, NULL, NULL);
    ShowWindow(other, SW_SHOWNORMAL);
    return other;
}

// Drops trailing blanks.
static std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string buffer_row(int row)
{
    const ConsoleState* state = console_state(GetCurrentTask());
    std::string s;
    for (int col = 1; col <= state->screen_cols; col++) {
        // Rows and columns count from 1, cells from 0: with 80 columns, row 2 column 1 is cell 80.
        // The row is not checked against the screen size.
        BYTE ch = state->screen[(row - 1) * state->screen_cols + col - 1].ch;
        s += ch == 0 ? ' ' : (char)ch;
    }
    return trimmed(s);
}

std::string surface_row(int row)
{
    const ConsoleState* state = console_state(GetCurrentTask());
    int cols = 0, rows = 0;
    std::vector<TextCell> cells = HarnessReadCells(state->hwnd, &cols, &rows);
    std::string s;
    // A row below the drawn surface gives an empty string, as a blank row does.
    for (int col = 0; col < cols && row <= rows; col++) {
        BYTE ch = cells[(size_t)(row - 1) * cols + col].ch;
        s += ch == 0 ? ' ' : (char)ch;
    }
    return trimmed(s);
}

void expect_surface_shows_buffer()
{
    const ConsoleState* state = console_state(GetCurrentTask());
    int cols = 0, rows = 0;
    std::vector<TextCell> cells = HarnessReadCells(state->hwnd, &cols, &rows);
    // The sizes must agree before cells are compared, as one index formula serves both arrays.
    ASSERT_EQ(cols, state->screen_cols);
    ASSERT_EQ(rows, state->screen_rows);
    int wrong = 0;
    for (int row = 0; row < rows; row++) {
        for (int col = 0; col < cols; col++) {
            const ConsoleCell& want = state->screen[row * cols + col];
            const TextCell& got = cells[(size_t)row * cols + col];
            int fore = want.attr & 0x0F;
            // Attribute 0x9E gives text colour 14 and background 9: bits 4-6 hold 1, and bit 7
            // adds 8.
            int back = ((want.attr >> 4) & 7) | ((want.attr & 0x80) ? 8 : 0);
            if (got.ch == want.ch && got.fg == fore && got.bg == back)
                continue;
            // Only the first five differences are printed in full; the count goes on for the final
            // check.
            if (++wrong <= 5)
                ADD_FAILURE() << "cell row " << row + 1 << " column " << col + 1 << ": drawn "
                              << (int)got.ch << " in " << (int)got.fg << " on " << (int)got.bg
                              << ", buffer " << (int)want.ch << " in " << fore << " on " << back;
        }
    }
    EXPECT_EQ(wrong, 0);
}

void write_all(const std::string& text)
{
    // The length is passed as a WORD, so a text may have at most 65,535 bytes; 65,536 would become
    // 0.
    write_text(text.data(), (WORD)text.size(), 1, 1, 1);
}
