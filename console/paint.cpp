// Drawing the text buffer into the console window: the grid mapping under
// which one logical unit is one cell and the whole screen fills the client
// area, the paint handler, the direct drawing of freshly written cells, the
// caret at the cursor and the palette. Drawing only reads the buffer.
#include "console/console_internal.h"

char run_text[RUN_TEXT_SIZE + 1];

// The caret's start and end lines are counted in eighths of the cell height.
#define CARET_LINES 8
#define CARET_LAST_LINE 7
#define CARET_END_MASK 0x0F

// The sixteen colours of the cell palette; every index above them is light grey.
static const COLORREF palette[] = {
    RGB(0, 0, 0),       RGB(0, 0, 128),   RGB(0, 128, 0),   RGB(0, 128, 128),
    RGB(128, 0, 0),     RGB(128, 0, 128), RGB(128, 128, 0), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(0, 0, 255),   RGB(0, 255, 0),   RGB(0, 255, 255),
    RGB(255, 0, 0),     RGB(255, 0, 255), RGB(255, 255, 0), RGB(255, 255, 255),
};
#define PALETTE_SIZE (sizeof palette / sizeof palette[0])
static_assert(PALETTE_SIZE == 16, "one entry per cell colour");
#define OTHER_COLOR RGB(192, 192, 192)

COLORREF color_of(WORD index)
{
    BYTE i = LOBYTE(index);
    return i < PALETTE_SIZE ? palette[i] : OTHER_COLOR;
}

WORD back_index_of(BYTE attr)
{
    WORD index = (attr >> ATTR_BACK_SHIFT) & ATTR_BACK_MASK;
    return (attr & ATTR_BRIGHT_BIT) ? index + 8 : index;
}

void hide_caret(const ConsoleState* state)
{
    if (state->cursor_on && state->updates_on)
        HideCaret(state->hwnd);
}

void show_caret(const ConsoleState* state)
{
    if (state->cursor_on && state->updates_on)
        ShowCaret(state->hwnd);
}

void set_grid_mapping(HDC dc)
{
    ConsoleState* state = console_state(GetCurrentTask());
    RECT client;
    GetClientRect(state->hwnd, &client);
    // A minimised window has no client area; an extent is never zero.
    LONG width = client.right > 0 ? client.right : 1;
    LONG height = client.bottom > 0 ? client.bottom : 1;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, state->screen_cols, state->screen_rows);
    SetViewportExt(dc, width, height);
    SetViewportOrg(dc, 0, 0);
    SetWindowOrg(dc, 1, 1);
}

// The size of one cell in device pixels: where the grid point (2, 2) lands.
static POINT cell_size(HDC dc)
{
    POINT p = {2, 2};
    LPtoDP(dc, &p, 1);
    return p;
}

int take_run(char* destination, const ConsoleCell* first, int count)
{
    int n = 0;
    if (count > 0) {
        do {
            destination[n] = (char)first[n].ch;
            n++;
        } while (n < count && first[n].attr == first[0].attr);
    }
    destination[n] = '\0';
    return n;
}

// The colours last set on a context; -1 before the first run.
typedef struct RunColors {
    int fore;
    int back;
} RunColors;

// Sets the context's colours for cells of ATTR where they differ from the last.
static void use_colors(HDC dc, RunColors* colors, BYTE attr)
{
    int fore = attr & ATTR_FORE_MASK;
    int back = back_index_of(attr);
    if (fore != colors->fore)
        SetTextColor(dc, color_of((WORD)fore));
    if (back != colors->back)
        SetBkColor(dc, color_of((WORD)back));
    colors->fore = fore;
    colors->back = back;
}

// Draws COUNT cells from CELL at the grid point (x, y), one TextOut per run.
static void draw_cells(HDC dc, RunColors* colors, const ConsoleCell* cell, int count, int x, int y)
{
    while (count > 0) {
        use_colors(dc, colors, cell->attr);
        int n = take_run(run_text, cell, count < RUN_TEXT_SIZE ? count : RUN_TEXT_SIZE);
        TextOut(dc, x, y, run_text, n);
        x += n;
        cell += n;
        count -= n;
    }
}

// Where grid line C (1: the client's edge) lies on the device, across (Y 0)
// or down (Y 1).
static LONG grid_pixel(HDC dc, LONG c, int y)
{
    POINT p = {c, c};
    LPtoDP(dc, &p, 1);
    return y ? p.y : p.x;
}

// The first and last of COUNT cells along one axis that the device span
// [FROM, TO) touches: cell c covers the pixels from grid line c up to grid
// line c + 1. The rounded inverse mapping gives a guess that is then moved
// onto the cell boundaries the drawing itself uses, so that a span starting
// on a cell's last pixel still takes that cell.
static void touched_cells(HDC dc, LONG from, LONG to, LONG count, int y, LONG* first, LONG* last)
{
    POINT guess[2] = {{from, from}, {to, to}};
    DPtoLP(dc, guess, 2);
    LONG f = y ? guess[0].y : guess[0].x;
    LONG l = y ? guess[1].y : guess[1].x;
    f = f < 1 ? 1 : f > count ? count : f;
    l = l < 1 ? 1 : l > count ? count : l;
    while (f > 1 && grid_pixel(dc, f, y) > from)
        f--;
    while (f < count && grid_pixel(dc, f + 1, y) <= from)
        f++;
    while (l > 1 && grid_pixel(dc, l, y) >= to)
        l--;
    while (l < count && grid_pixel(dc, l + 1, y) < to)
        l++;
    *first = f;
    *last = l;
}

// The cells (first and last, in grid units) that a paint rectangle touches.
static void paint_cells(HDC dc, const ConsoleState* state, RECT r, RECT* cells)
{
    touched_cells(dc, r.left, r.right, state->screen_cols, 0, &cells->left, &cells->right);
    touched_cells(dc, r.top, r.bottom, state->screen_rows, 1, &cells->top, &cells->bottom);
}

int paint_window(HWND hwnd)
{
    ConsoleState* state = console_state(GetCurrentTask());
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!state->updates_on || state->screen == NULL) {
        EndPaint(hwnd, &ps);
        return 0;
    }
    hide_caret(state);
    set_grid_mapping(dc);
    HFONT kept = (HFONT)SelectObject(dc, (HGDIOBJ)console_font);
    RECT cells;
    paint_cells(dc, state, ps.rcPaint, &cells);
    RunColors colors = {-1, -1};
    for (LONG row = cells.top; row <= cells.bottom; row++) {
        const ConsoleCell* first =
            state->screen + (size_t)(row - 1) * state->screen_cols + (cells.left - 1);
        if (cells.right >= cells.left)
            draw_cells(dc, &colors, first, (int)(cells.right - cells.left + 1), (int)cells.left,
                       (int)row);
    }
    SelectObject(dc, (HGDIOBJ)kept);
    EndPaint(hwnd, &ps);
    if (state->cursor_on)
        place_caret(0);
    return 0;
}

void flush_pending(void)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (!state->updates_on || state->screen == NULL)
        return;
    if (state->hwnd == NULL) {
        // No window yet: nothing can be drawn, and nothing is owed later.
        state->pending_row = state->cur_row;
        state->pending_col = state->cur_col;
        return;
    }
    hide_caret(state);
    HDC dc = GetDC(state->hwnd);
    set_grid_mapping(dc);
    HFONT kept = (HFONT)SelectObject(dc, (HGDIOBJ)console_font);
    int n = state->cur_col - state->pending_col;
    const ConsoleCell* cell = state->cursor_cell - n;
    int x = state->win_left + state->pending_col - 1;
    int y = state->win_top + state->pending_row - 1;
    if (n < 0) {
        // Backspaces took the cursor left of the mark: draw from the cursor.
        cell = state->cursor_cell;
        x = state->win_left + state->cur_col - 1;
        y = state->win_top + state->cur_row - 1;
        n = -n;
    }
    RunColors colors = {-1, -1};
    draw_cells(dc, &colors, cell, n, x, y);
    state->pending_row = state->cur_row;
    state->pending_col = state->cur_col;
    SelectObject(dc, (HGDIOBJ)kept);
    ReleaseDC(state->hwnd, dc);
    if (state->cursor_on)
        place_caret(0);
}

void place_caret(WORD create)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (!state->cursor_on || !state->updates_on || state->hwnd == NULL ||
        GetActiveWindow() != state->hwnd)
        return;
    HDC dc = GetDC(state->hwnd);
    set_grid_mapping(dc);
    POINT cell = cell_size(dc);
    // Lines beyond the cell's eight are taken as its last one.
    int start = HIBYTE(state->cursor_shape);
    int end = state->cursor_shape & CARET_END_MASK;
    start = start < CARET_LAST_LINE ? start : CARET_LAST_LINE;
    end = end < CARET_LAST_LINE ? end : CARET_LAST_LINE;
    if (create) {
        int height = (end - start + 1) * cell.y / CARET_LINES;
        CreateCaret(state->hwnd, NULL, cell.x, height > 0 ? height : 1);
        ShowCaret(state->hwnd);
    }
    POINT at = {state->win_left + state->cur_col - 1, state->win_top + state->cur_row - 1};
    LPtoDP(dc, &at, 1);
    SetCaretPos(at.x, at.y + start * cell.y / CARET_LINES);
    ShowCaret(state->hwnd);
    ReleaseDC(state->hwnd, dc);
}
