// The screen-control calls offered to the application: cursor position, the
// text window's bounds, text and background colours, the cursor shape,
// clearing, plain string output, the screen description and the status of
// the last call (0 done, 3 an argument adjusted, -4 an argument not valid).
#include <string.h>

#include "console/console_internal.h"

// Status values of the screen-control calls.
enum { STATUS_OK = 0, STATUS_ADJUSTED = 3, STATUS_INVALID = -4 };

// The text colours 0-31; an overflow becomes the brightest of the first 16.
#define MAX_TEXT_COLOR 31
#define TEXT_COLOR_OVERFLOW 15
#define TEXT_COLOR_COUNT 32
// The background colours 0-7.
#define BACK_COLOR_COUNT 8

// The cursor shape that means no caret.
#define NO_CURSOR_SHAPE 0x2000

// clear_area's areas.
enum { AREA_SCREEN = 0, AREA_WINDOW = 2 };

// Fields of the screen description record, counted from 0.
enum { INFO_COLS = 2, INFO_ROWS = 3, INFO_COLORS = 4 };

// The state record; every call here starts with it.
static ConsoleState* the_state(void)
{
    return console_state(GetCurrentTask());
}

DWORD cursor_position(void)
{
    ConsoleState* state = the_state();
    WORD col = state->cur_col < state->win_cols ? state->cur_col : state->win_cols;
    state->status = STATUS_OK;
    return MAKELONG(state->cur_row, col);
}

void get_window_bounds(WORD* top, WORD* left, WORD* bottom, WORD* right)
{
    ConsoleState* state = the_state();
    if (top != NULL)
        *top = state->win_top;
    if (left != NULL)
        *left = state->win_left;
    if (bottom != NULL)
        *bottom = (WORD)(state->win_top + state->win_rows - 1);
    if (right != NULL)
        *right = (WORD)(state->win_left + state->win_cols - 1);
    state->status = STATUS_OK;
}

WORD set_text_color(SHORT color)
{
    ConsoleState* state = the_state();
    WORD previous = state->text_color;
    state->status = STATUS_OK;
    if (color < 0) {
        color = 0;
        state->status = STATUS_ADJUSTED;
    } else if (color > MAX_TEXT_COLOR) {
        color = TEXT_COLOR_OVERFLOW;
        state->status = STATUS_ADJUSTED;
    }
    state->text_color = (WORD)color;
    return previous;
}

WORD get_text_color(void)
{
    ConsoleState* state = the_state();
    state->status = STATUS_OK;
    return state->text_color;
}

DWORD set_back_color(LONG color)
{
    ConsoleState* state = the_state();
    DWORD previous = state->back_color;
    state->status = STATUS_OK;
    if (color < 0) {
        color = 0;
        state->status = STATUS_ADJUSTED;
    } else if (color >= BACK_COLOR_COUNT) {
        color %= BACK_COLOR_COUNT;
        state->status = STATUS_ADJUSTED;
    }
    state->back_color = (WORD)color;
    return previous;
}

DWORD get_back_color(void)
{
    ConsoleState* state = the_state();
    state->status = STATUS_OK;
    return state->back_color;
}

WORD set_cursor_shape(WORD shape)
{
    ConsoleState* state = the_state();
    WORD previous = state->cursor_shape;
    hide_caret(state);
    state->cursor_shape = shape;
    if (shape == NO_CURSOR_SHAPE) {
        // With updates off hide_caret leaves the caret alone, but a caret
        // shown before stays up: it is hidden here, and with cursor_on 0 no
        // later call shows it until another shape is set.
        if (state->cursor_on && !state->updates_on && state->hwnd != NULL)
            HideCaret(state->hwnd);
        state->cursor_on = 0;
    } else {
        state->cursor_on = 1;
        place_caret(1);
    }
    return previous;
}

WORD get_cursor_shape(void)
{
    return the_state()->cursor_shape;
}

void clear_area(WORD area)
{
    ConsoleState* state = the_state();
    SHORT status = STATUS_INVALID;
    if (area == AREA_SCREEN) {
        SHORT top = (SHORT)state->win_top, left = (SHORT)state->win_left;
        SHORT bottom = (SHORT)(state->win_top + state->win_rows - 1);
        SHORT right = (SHORT)(state->win_left + state->win_cols - 1);
        set_window_bounds(1, 1, (SHORT)state->screen_rows, (SHORT)state->screen_cols);
        scroll_up(state->screen_rows);
        set_window_bounds(top, left, bottom, right);
        status = STATUS_OK;
    } else if (area == AREA_WINDOW) {
        scroll_up(state->win_rows);
        status = STATUS_OK;
    }
    move_cursor(1, 1);
    state->status = status;
}

void write_string(const char* text)
{
    ConsoleState* state = the_state();
    if (state->screen == NULL || text == NULL)
        return;
    write_counted(text, strlen(text), 1, 0, 0);
}

WORD* get_screen_info(WORD* record)
{
    ConsoleState* state = the_state();
    if (record != NULL) {
        record[INFO_COLS] = state->screen_cols;
        record[INFO_ROWS] = state->screen_rows;
        record[INFO_COLORS] = TEXT_COLOR_COUNT;
    }
    return record;
}

SHORT last_status(void)
{
    return the_state()->status;
}
