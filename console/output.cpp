// The output core: every character shown in the console passes through
// write_text, which interprets BEL, BS, TAB, LF and CR, stores the other bytes
// as cells at the cursor, wraps and scrolls the text window, and has the new
// cells drawn in runs. The cursor cell always matches (cur_row, cur_col), and
// the pending mark shares the cursor's row whenever a flush runs.
#include <string.h>

#include "console/console_internal.h"

// Control bytes that write_text interprets.
enum { CH_BEL = 7, CH_BS = 8, CH_TAB = 9, CH_LF = 10, CH_CR = 13, CH_BLANK = 32 };

// Tab stops lie on the multiples of this column.
#define TAB_STEP 8

// The end-of-output pump is skipped only when the cursor column is not a
// multiple of this and the cursor row is odd.
#define PUMP_COLUMN_STEP 8

BYTE current_attribute(const ConsoleState* state)
{
    BYTE attr = (BYTE)(state->text_color & ATTR_FORE_MASK);
    attr |= (BYTE)((state->back_color & ATTR_BACK_MASK) << ATTR_BACK_SHIFT);
    if (state->text_color & TEXT_COLOR_BIT4)
        attr |= ATTR_BRIGHT_BIT;
    return attr;
}

// The cell at (row, col) of the text window, both from 1.
static ConsoleCell* window_cell(const ConsoleState* state, int row, int col)
{
    return state->win_origin + (size_t)(row - 1) * state->screen_cols + (col - 1);
}

// A backspace: one column left, or to the end of the row above.
static void back_space(ConsoleState* state)
{
    if (state->cur_col >= 2) {
        // Cells stored before the backspace are drawn first and the mark then
        // follows the cursor left, so every flush draws all cells stored since
        // the last one, also those left of where the mark stood.
        if (state->cur_col > state->pending_col)
            flush_pending();
        state->cur_col--;
        state->cursor_cell--;
        if (state->pending_col > state->cur_col)
            state->pending_col = state->cur_col;
    } else if (state->cur_row >= 2) {
        flush_pending();
        state->cur_row--;
        state->cur_col = state->win_cols;
        state->cursor_cell = window_cell(state, state->cur_row, state->cur_col);
        state->pending_row = state->cur_row;
        state->pending_col = state->cur_col;
    }
}

// A tab: blanks up to the next tab stop, at least one.
static void tab(ConsoleState* state, WORD expand_tabs)
{
    if (!expand_tabs) {
        store_char(CH_TAB);
        return;
    }
    // Every blank may wrap and scroll, and the scroll's pump may destroy the
    // window: the buffer is checked before each one.
    do {
        store_char(CH_BLANK);
    } while (state->screen != NULL && state->cur_col % TAB_STEP != 0 &&
             state->cur_col < state->win_cols);
}

// Whether write_text interprets BYTE instead of storing it.
static BOOL is_control(BYTE byte)
{
    return byte == CH_BEL || byte == CH_BS || byte == CH_TAB || byte == CH_LF || byte == CH_CR;
}

void write_text(const char* text, WORD count, WORD lf_returns, WORD expand_tabs, WORD sound_bell)
{
    ConsoleState* state = console_state(GetCurrentTask());
    const BYTE* bytes = (const BYTE*)text;
    // The pump inside a scroll may destroy the window: stop once the buffer is gone.
    for (WORD i = 0; i < count && state->screen != NULL; i++) {
        switch (bytes[i]) {
        case CH_BEL:
            if (sound_bell)
                MessageBeep(0);
            break;
        case CH_BS:
            back_space(state);
            break;
        case CH_TAB:
            tab(state, expand_tabs);
            break;
        case CH_LF:
        case CH_CR:
            flush_pending();
            next_line(bytes[i], lf_returns);
            break;
        default: {
            // Bytes that cannot reach the last column are stored here; the
            // last column's wraps, and the rest, go through store_char.
            BYTE attr = current_attribute(state);
            WORD room = state->cur_col < state->win_cols ? state->win_cols - state->cur_col : 0;
            while (room > 0 && i < count && !is_control(bytes[i])) {
                state->cursor_cell->ch = bytes[i];
                state->cursor_cell->attr = attr;
                state->cursor_cell++;
                state->cur_col++;
                room--;
                i++;
            }
            if (i < count && room == 0 && !is_control(bytes[i]))
                store_char(bytes[i]);
            else
                i--; // the byte that ended the run is taken by the loop
            break;
        }
        }
    }
    if (state->screen == NULL)
        return;
    flush_pending();
    if (state->cur_col % PUMP_COLUMN_STEP != 0 && state->cur_row % 2 != 0)
        return;
    pump_messages();
}

void store_char(BYTE byte)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (state->screen == NULL)
        return; // the window was destroyed in a pump: nothing to write into
    if (state->cur_col > state->win_cols)
        return; // past the edge with wrapping off: dropped
    state->cursor_cell->ch = byte;
    state->cursor_cell->attr = current_attribute(state);
    state->cur_col++;
    state->cursor_cell++;
    if (state->cur_col <= state->win_cols || !state->wrap_on)
        return;
    // The last column was written: draw the run through it, then wrap. The
    // cursor is at the start of its new row before a scroll pumps, so that
    // output nested in that pump starts from a cursor and a cursor cell that
    // agree, and what it leaves is kept.
    flush_pending();
    state->cursor_cell -= state->win_cols;
    state->cur_col = 1;
    state->pending_col = 1;
    if (state->cur_row < state->win_rows) {
        state->cursor_cell += state->screen_cols;
        state->cur_row++;
        state->pending_row++;
    } else {
        scroll_up(1);
    }
}

void next_line(BYTE byte, WORD lf_returns)
{
    ConsoleState* state = console_state(GetCurrentTask());
    SHORT row = (SHORT)state->cur_row;
    SHORT col = 1;
    if (byte == CH_LF) {
        if (!lf_returns)
            col = (SHORT)state->cur_col;
        if (state->cur_row >= state->win_rows) {
            // The cursor takes its place on the last row first: the row the
            // scroll blanks is where output nested in its pump goes, and what
            // that output leaves is where the outer text goes on.
            move_cursor((SHORT)state->win_rows, col);
            scroll_up(1);
            return;
        }
        row++;
    }
    move_cursor(row, col);
}

void blank_row(ConsoleCell* cell)
{
    ConsoleState* state = console_state(GetCurrentTask());
    BYTE attr = current_attribute(state);
    for (WORD i = 0; i < state->win_cols; i++) {
        cell[i].ch = CH_BLANK;
        cell[i].attr = attr;
    }
}

// Whether every row of the screen is equally high on the device, so that
// moving pixels up by whole rows puts each moved row exactly on a row's place.
static BOOL rows_evenly_mapped(const ConsoleState* state)
{
    RECT client;
    GetClientRect(state->hwnd, &client);
    return client.bottom % state->screen_rows == 0;
}

// Moves the pixels of the window's lower rows up by K rows and has the
// uncovered area painted from the buffer. A client height that the rows do
// not divide evenly gives rows of unequal heights, so moved rows would land
// off their places: the pixels are then moved in device units by the height
// of the K rows leaving the top (so that those rows, and no others, leave
// the screen and reach the transcript) and the whole area is repainted.
static void scroll_pixels(ConsoleState* state, HDC dc, int k)
{
    if (k == state->win_rows) {
        InvalidateRect(state->hwnd, NULL, FALSE);
        return;
    }
    RECT scroll = {state->win_left, (LONG)(state->win_top + k), state->win_left + state->win_cols,
                   state->win_top + state->win_rows};
    if (!rows_evenly_mapped(state)) {
        POINT corners[3] = {{scroll.left, state->win_top},
                            {scroll.left, scroll.top},
                            {scroll.right, scroll.bottom}};
        LPtoDP(dc, corners, 3);
        RECT area = {corners[0].x, corners[0].y, corners[2].x, corners[2].y};
        RECT moved = {corners[1].x, corners[1].y, corners[2].x, corners[2].y};
        SetMapMode(dc, MM_TEXT);
        SetWindowOrg(dc, 0, 0);
        SetViewportOrg(dc, 0, 0);
        ScrollDC(dc, 0, corners[0].y - corners[1].y, &moved, NULL, NULL, NULL);
        InvalidateRect(state->hwnd, &area, FALSE);
        return;
    }
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    RECT update_rect;
    ScrollDC(dc, 0, -k, &scroll, NULL, update, &update_rect);
    InvalidateRgn(state->hwnd, update, FALSE);
    InvalidateRect(state->hwnd, &update_rect, FALSE);
    DeleteObject((HGDIOBJ)update);
}

void scroll_up(WORD lines)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (state->screen == NULL || lines == 0)
        return;
    HWND hwnd = state->hwnd;
    HDC dc = NULL;
    if (hwnd != NULL) {
        // A part of the surface still waiting for its paint (after updates
        // came back on, or left by an outer scroll whose pump runs this one)
        // is painted before the pixels move, so that stale pixels never move
        // into place or leave at the top.
        UpdateWindow(hwnd);
        dc = GetDC(hwnd);
        set_grid_mapping(dc);
        hide_caret(state);
    }
    int k = lines < state->win_rows ? lines : state->win_rows;
    size_t row_bytes = (size_t)state->win_cols * sizeof(ConsoleCell);
    for (int row = 1; row <= state->win_rows - k; row++)
        memmove(window_cell(state, row, 1), window_cell(state, row + k, 1), row_bytes);
    for (int row = state->win_rows - k + 1; row <= state->win_rows; row++)
        blank_row(window_cell(state, row, 1));
    if (dc == NULL)
        return;
    scroll_pixels(state, dc, k);
    // The uncovered rows are painted before the pump: output nested in it,
    // or an end of the window there, finds the surface showing the buffer.
    UpdateWindow(hwnd);
    pump_messages();
    show_caret(state);
    ReleaseDC(hwnd, dc);
}

DWORD move_cursor(SHORT row, SHORT col)
{
    ConsoleState* state = console_state(GetCurrentTask());
    hide_caret(state);
    DWORD previous = MAKELONG(state->cur_row, state->cur_col);
    state->status = 0;
    if (row < 1) {
        row = 1;
        state->status = 3;
    }
    if (col < 1) {
        col = 1;
        state->status = 3;
    }
    if (row > (SHORT)state->win_rows) {
        row = (SHORT)state->win_rows;
        state->status = 3;
    }
    if (col > (SHORT)state->win_cols) {
        col = (SHORT)state->win_cols;
        state->status = 3;
    }
    state->cur_row = state->pending_row = (WORD)row;
    state->cur_col = state->pending_col = (WORD)col;
    if (state->win_origin != NULL)
        state->cursor_cell = window_cell(state, row, col);
    if (state->cursor_on)
        place_caret(0);
    return previous;
}

// Brings *VALUE into 1..LIMIT, setting status 3 when it had to move.
static void clamp_bound(ConsoleState* state, SHORT* value, SHORT limit)
{
    if (*value < 1) {
        *value = 1;
        state->status = 3;
    } else if (*value > limit) {
        *value = limit;
        state->status = 3;
    }
}

// Exchanges *A and *B when *B is smaller, setting status 3.
static void order_bounds(ConsoleState* state, SHORT* a, SHORT* b)
{
    if (*b >= *a)
        return;
    SHORT kept = *a;
    *a = *b;
    *b = kept;
    state->status = 3;
}

void set_window_bounds(SHORT top, SHORT left, SHORT bottom, SHORT right)
{
    ConsoleState* state = console_state(GetCurrentTask());
    state->status = 0;
    order_bounds(state, &top, &bottom);
    order_bounds(state, &left, &right);
    clamp_bound(state, &top, (SHORT)state->screen_rows);
    clamp_bound(state, &left, (SHORT)state->screen_cols);
    clamp_bound(state, &bottom, (SHORT)state->screen_rows);
    clamp_bound(state, &right, (SHORT)state->screen_cols);
    state->win_top = (WORD)top;
    state->win_left = (WORD)left;
    state->win_rows = (WORD)(bottom - top + 1);
    state->win_cols = (WORD)(right - left + 1);
    state->win_origin = NULL;
    if (state->screen != NULL)
        state->win_origin = state->screen + (size_t)(top - 1) * state->screen_cols + (left - 1);
    state->cur_row = state->cur_col = 1;
    state->pending_row = state->pending_col = 1;
    state->cursor_cell = state->win_origin;
}

WORD set_wrap(WORD mode)
{
    ConsoleState* state = console_state(GetCurrentTask());
    WORD previous = state->wrap_on;
    if (mode == 0) {
        state->wrap_on = 0;
    } else if (mode == 1) {
        state->wrap_on = 1;
        if (state->cur_col > state->win_cols) {
            if (state->cur_row < state->win_rows) {
                move_cursor((SHORT)(state->cur_row + 1), 1);
            } else {
                // As for a wrap: the cursor is on its row before the scroll pumps.
                move_cursor((SHORT)state->win_rows, 1);
                scroll_up(1);
            }
        }
    }
    state->status = 0;
    return previous;
}
