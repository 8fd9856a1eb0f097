// The view of the desktop that presenters and tests read: a window's text
// grid taken from the pixels actually drawn (one cell per glyph origin of the
// last TextOut's grid), rows as UTF-8 through the code page 437 table, the
// main window, the caret in text cells and the modal things over the desktop.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/desktop/desktop.h"

// Unicode of each code page 437 character; 0 shows as a blank.
static const uint16_t cp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

int ViewCp437Unicode(BYTE ch)
{
    return cp437[ch];
}

int cp437_utf8(BYTE ch, char* out)
{
    unsigned u = cp437[ch];
    if (u < 0x80) {
        out[0] = (char)u;
        return 1;
    }
    if (u < 0x800) {
        out[0] = (char)(0xC0 | (u >> 6));
        out[1] = (char)(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = (char)(0xE0 | (u >> 12));
    out[1] = (char)(0x80 | ((u >> 6) & 0x3F));
    out[2] = (char)(0x80 | (u & 0x3F));
    return 3;
}

// The mapping of a surface's text grid, as a context would hold it.
static void layout_dc(const Surface* s, DeviceContext* dc, LONG* fw, LONG* fh)
{
    memset(dc, 0, sizeof *dc);
    const TextLayout* l = &s->layout;
    if (!l->set) {
        dc->wex = dc->wey = dc->vex = dc->vey = 1;
        *fw = SYSTEM_FONT_WIDTH;
        *fh = SYSTEM_FONT_HEIGHT;
        return;
    }
    dc->wox = l->wox;
    dc->woy = l->woy;
    dc->wex = l->wex;
    dc->wey = l->wey;
    dc->vox = l->vox;
    dc->voy = l->voy;
    dc->vex = l->vex;
    dc->vey = l->vey;
    *fw = l->font_w > 0 ? l->font_w : 1;
    *fh = l->font_h > 0 ? l->font_h : 1;
}

// The logical coordinate whose cell starts at device 0 (rounded down).
static LONG grid_start(LONG wo, LONG we, LONG vo, LONG ve)
{
    // Solve (l - wo) * ve / we + vo = 0 for l.
    int64_t num = (int64_t)(0 - vo) * we;
    LONG l = (LONG)(num / ve) + wo;
    return l;
}

// A text grid worked out from a surface's layout and size: its cells and the
// device origin of every column and row, one past the last included. The
// grid depends on nothing else, so grids are kept by those values and looked
// up again instead of mapping each cell anew.
typedef struct ViewGrid {
    BOOL used;
    TextLayout layout;
    int width, height;
    int cols, rows;
    LONG* xs;           // COLS + 1 column origins
    LONG* ys;           // ROWS + 1 row origins
    int xs_max, ys_max; // entries allocated
} ViewGrid;

// Grids kept, enough for the windows on the desktop at one time.
enum { VIEW_GRIDS = 4 };

// The kept grids (their arrays stay allocated for the life of the program),
// and the one replaced next.
static struct {
    ViewGrid grids[VIEW_GRIDS];
    int next;
} view_grids;

// Whether two layouts give the same grid.
static BOOL same_layout(const TextLayout* a, const TextLayout* b)
{
    return a->set == b->set && a->wox == b->wox && a->woy == b->woy && a->wex == b->wex &&
           a->wey == b->wey && a->vox == b->vox && a->voy == b->voy && a->vex == b->vex &&
           a->vey == b->vey && a->font_w == b->font_w && a->font_h == b->font_h;
}

// Makes room for N origins in *ORIGINS of *MAX; FALSE when memory is short.
static BOOL origins_room(LONG** origins, int* max, int n)
{
    if (n <= *max)
        return TRUE;
    LONG* grown = (LONG*)realloc(*origins, (size_t)n * sizeof(LONG));
    if (!grown)
        return FALSE;
    *origins = grown;
    *max = n;
    return TRUE;
}

// Counts the cells that fit fully into SIZE device pixels from the grid
// start and, when ORIGINS is given (room for SIZE + 1), maps their origins
// into it; returns how many fit.
static int map_cells(const DeviceContext* dc, BOOL vertical, LONG start, LONG step, int size,
                     LONG* origins)
{
    if (origins)
        origins[0] = vertical ? map_y(dc, start) : map_x(dc, start);
    int n = 0;
    while (n < size) {
        LONG next = vertical ? map_y(dc, start + (LONG)(n + 1) * step)
                             : map_x(dc, start + (LONG)(n + 1) * step);
        if (next > size)
            break;
        n++;
        if (origins)
            origins[n] = next;
    }
    return n;
}

// Works out the grid of S into G; FALSE when memory is short.
static BOOL grid_fill(ViewGrid* g, const Surface* s)
{
    g->used = FALSE;
    if (!origins_room(&g->xs, &g->xs_max, (s->width > 0 ? s->width : 0) + 1) ||
        !origins_room(&g->ys, &g->ys_max, (s->height > 0 ? s->height : 0) + 1))
        return FALSE;
    DeviceContext dc;
    LONG fw, fh;
    layout_dc(s, &dc, &fw, &fh);
    LONG sx = grid_start(dc.wox, dc.wex, dc.vox, dc.vex);
    LONG sy = grid_start(dc.woy, dc.wey, dc.voy, dc.vey);
    g->cols = map_cells(&dc, FALSE, sx, fw, s->width, g->xs);
    g->rows = map_cells(&dc, TRUE, sy, fh, s->height, g->ys);
    g->layout = s->layout;
    g->width = s->width;
    g->height = s->height;
    g->used = TRUE;
    return TRUE;
}

// The grid of S, kept or worked out now; null when memory is short.
static const ViewGrid* grid_of(const Surface* s)
{
    for (int i = 0; i < VIEW_GRIDS; i++) {
        const ViewGrid* g = &view_grids.grids[i];
        if (g->used && g->width == s->width && g->height == s->height &&
            same_layout(&g->layout, &s->layout))
            return g;
    }
    ViewGrid* g = &view_grids.grids[view_grids.next];
    view_grids.next = (view_grids.next + 1) % VIEW_GRIDS;
    return grid_fill(g, s) ? g : nullptr;
}

int view_grid(const Window* w, int* cols, int* rows)
{
    *cols = *rows = 0;
    const Surface* s = &w->surface;
    if (!s->rows)
        return 0;
    const ViewGrid* g = grid_of(s);
    if (g) {
        *cols = g->cols;
        *rows = g->rows;
        return 1;
    }
    DeviceContext dc;
    LONG fw, fh;
    layout_dc(s, &dc, &fw, &fh);
    LONG sx = grid_start(dc.wox, dc.wex, dc.vox, dc.vex);
    LONG sy = grid_start(dc.woy, dc.wey, dc.voy, dc.vey);
    *cols = map_cells(&dc, FALSE, sx, fw, s->width, nullptr);
    *rows = map_cells(&dc, TRUE, sy, fh, s->height, nullptr);
    return 1;
}

// The device origin of cell COL, ROW of W, from its grid G when it holds it.
static void origin_in(const Window* w, const ViewGrid* g, int col, int row, int* x, int* y)
{
    if (g && col >= 0 && col <= g->cols && row >= 0 && row <= g->rows) {
        *x = g->xs[col];
        *y = g->ys[row];
        return;
    }
    DeviceContext dc;
    LONG fw, fh;
    layout_dc(&w->surface, &dc, &fw, &fh);
    LONG sx = grid_start(dc.wox, dc.wex, dc.vox, dc.vex);
    LONG sy = grid_start(dc.woy, dc.wey, dc.voy, dc.vey);
    *x = map_x(&dc, sx + (LONG)col * fw);
    *y = map_y(&dc, sy + (LONG)row * fh);
}

void view_cell_origin(const Window* w, int col, int row, int* x, int* y)
{
    origin_in(w, grid_of(&w->surface), col, row, x, y);
}

// The palette index 0-15 nearest to a colour table entry.
static BYTE palette_index(BYTE index)
{
    if (index < 16)
        return index;
    COLORREF c = color_of_index(index);
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; i++) {
        COLORREF p = ViewPaletteColor(i);
        long dr = (long)GetRValue(c) - GetRValue(p), dg = (long)GetGValue(c) - GetGValue(p),
             db = (long)GetBValue(c) - GetBValue(p);
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return (BYTE)best;
}

// The pixel at the origin of cell COL, ROW of W (grid G), or null off the surface.
static const Pixel* origin_pixel(const Window* w, const ViewGrid* g, int col, int row)
{
    int x, y;
    origin_in(w, g, col, row, &x, &y);
    const Surface* s = &w->surface;
    if (x < 0 || y < 0 || x >= s->width || y >= s->height)
        return nullptr;
    return &s->rows[y][x];
}

// The text cell at COL, ROW of W (grid G).
static TextCell cell_at(const Window* w, const ViewGrid* g, int col, int row)
{
    TextCell c = {0, 7, 0};
    const Pixel* p = origin_pixel(w, g, col, row);
    if (!p)
        return c;
    c.ch = p->ch;
    c.fg = palette_index(p->fg);
    c.bg = palette_index(p->bg);
    return c;
}

BOOL ViewReadText(HWND hwnd, TextCell* cells, int max_cols, int max_rows, int* cols, int* rows)
{
    Window* w = window_of(hwnd);
    int c = 0, r = 0;
    if (!w || !view_grid(w, &c, &r)) {
        if (cols)
            *cols = 0;
        if (rows)
            *rows = 0;
        return FALSE;
    }
    if (cols)
        *cols = c;
    if (rows)
        *rows = r;
    if (!cells)
        return TRUE;
    int nc = c < max_cols ? c : max_cols, nr = r < max_rows ? r : max_rows;
    const ViewGrid* g = grid_of(&w->surface);
    for (int y = 0; y < nr; y++)
        for (int x = 0; x < nc; x++)
            cells[y * nc + x] = cell_at(w, g, x, y);
    return TRUE;
}

BOOL ViewReadPixels(HWND hwnd, ViewPixel* pixels, int max_width, int max_height, int* width,
                    int* height)
{
    Window* w = window_of(hwnd);
    const Surface* s = w ? &w->surface : nullptr;
    int sw = s && s->rows ? s->width : 0, sh = s && s->rows ? s->height : 0;
    if (width)
        *width = sw;
    if (height)
        *height = sh;
    if (!s || !s->rows)
        return FALSE;
    int nw = sw < max_width ? sw : max_width, nh = sh < max_height ? sh : max_height;
    for (int y = 0; pixels && y < nh; y++)
        for (int x = 0; x < nw; x++) {
            const Pixel* p = &s->rows[y][x];
            ViewPixel* out = &pixels[(size_t)y * (size_t)nw + (size_t)x];
            out->ch = p->ch;
            out->gx = p->gx;
            out->gy = surface_glyph_row(s, x, y);
            out->fg = color_of_index(p->fg);
            out->bg = color_of_index(p->bg);
        }
    return TRUE;
}

BOOL ViewCellOrigin(HWND hwnd, int col, int row, int* x, int* y)
{
    Window* w = window_of(hwnd);
    int cols, rows;
    *x = *y = 0;
    if (!w || !view_grid(w, &cols, &rows))
        return FALSE;
    view_cell_origin(w, col, row, x, y);
    return TRUE;
}

BOOL ViewFinalScreenGiven(void)
{
    return desktop.final_written;
}

// Appends the UTF-8 form of character CH to OUT (SIZE bytes, LEN used):
// printable ASCII stands for itself, nothing drawn (0) for a blank. *KEPT
// is the length up to the last character that is no blank. 0 when it does
// not fit (OUT keeps room for the NUL).
static inline int put_utf8(BYTE ch, char* out, int size, int* len, int* kept)
{
    if (ch > ' ' && ch < 0x7F) {
        if (*len + 1 >= size)
            return 0;
        out[(*len)++] = (char)ch;
        *kept = *len;
        return 1;
    }
    if (ch == ' ' || ch == 0) {
        if (*len + 1 >= size)
            return 0;
        out[(*len)++] = ' ';
        return 1;
    }
    char buf[4];
    int n = cp437_utf8(ch, buf);
    if (*len + n >= size)
        return 0;
    memcpy(out + *len, buf, (size_t)n);
    *len += n;
    *kept = *len;
    return 1;
}

// Text row ROW of W (its grid G, which may be null) as UTF-8 without
// trailing blanks; returns its length.
static int row_utf8(const Window* w, const ViewGrid* g, int row, int cols, char* out, int size)
{
    int len = 0, kept = 0;
    if (size <= 0)
        return 0;
    const Surface* s = &w->surface;
    int x = 0;
    if (g && row >= 0 && row <= g->rows) {
        // The cells the grid holds have their origins on the device row of
        // the text row's origins.
        LONG y = g->ys[row];
        const Pixel* line = y >= 0 && y < s->height ? s->rows[y] : nullptr;
        int held = cols < g->cols + 1 ? cols : g->cols + 1;
        for (; x < held; x++) {
            LONG px = g->xs[x];
            BYTE ch = line && px >= 0 && px < s->width ? line[px].ch : 0;
            if (!put_utf8(ch, out, size, &len, &kept)) {
                out[kept] = 0;
                return kept;
            }
        }
    }
    for (; x < cols; x++) {
        const Pixel* p = origin_pixel(w, g, x, row);
        if (!put_utf8(p ? p->ch : 0, out, size, &len, &kept))
            break;
    }
    out[kept] = 0;
    return kept;
}

int ViewRowUtf8(HWND hwnd, int row, char* out, int size)
{
    Window* w = window_of(hwnd);
    int cols, rows;
    if (size > 0)
        out[0] = 0;
    if (!w || !view_grid(w, &cols, &rows) || row < 0 || row >= rows)
        return 0;
    return row_utf8(w, grid_of(&w->surface), row, cols, out, size);
}

HWND ViewMainWindow(void)
{
    Window* a = window_of(desktop.active);
    if (is_top_level_app(a) && !a->destroying)
        return desktop.active;
    Window* n = window_of(desktop.newest);
    if (is_top_level_app(n) && !n->destroying)
        return desktop.newest;
    for (int i = desktop.window_end - 1; i > 0; i--)
        if (is_top_level_app(&desktop.windows[i]) && desktop.windows[i].used &&
            !desktop.windows[i].destroying)
            return hwnd_of(i);
    return 0;
}

// Bytes of one UTF-8 row: every code page 437 character takes at most 3.
enum { ROW_BYTES = 3 * 1024 + 1 };

// Rows that leave a view at once in the common case (a scroll by a line or
// two), whose texts need no heap block.
enum { ROWS_ON_STACK = 2 };

// The UTF-8 texts of the N text rows of W (grid G) from FIRST_ROW (COLS
// cells each) into TEXTS, packed one after the other into BLOCK, which has
// room for N rows.
static void row_texts(const Window* w, const ViewGrid* g, int first_row, int n, int cols,
                      char** texts, char* block)
{
    char* at = block;
    for (int i = 0; i < n; i++) {
        texts[i] = at;
        at += row_utf8(w, g, first_row + i, cols, at, ROW_BYTES) + 1;
    }
}

// The same into a block of the heap, which the caller frees; null when
// memory is short. Only the bytes written are touched, so a block that has
// room for the longest rows costs little more than the texts.
static char* row_texts_block(const Window* w, const ViewGrid* g, int first_row, int n, int cols,
                             char** texts)
{
    char* block = (char*)malloc((size_t)n * ROW_BYTES);
    if (block)
        row_texts(w, g, first_row, n, cols, texts, block);
    return block;
}

// Hands the N texts of TEXTS to the presenter as rows that left W's view.
static void texts_out(HWND hwnd, char* const* texts, int n)
{
    if (desktop.presenter && desktop.presenter->rows_scrolled_out)
        desktop.presenter->rows_scrolled_out(hwnd, (const char* const*)texts, n);
}

// Hands text rows FIRST_ROW to LAST_ROW (excluded) of W, whose grid G has
// COLS columns, to the presenter.
static void rows_out(Window* w, HWND hwnd, const ViewGrid* g, int cols, int first_row, int last_row)
{
    int n = last_row - first_row;
    if (n <= 0)
        return;
    if (n <= ROWS_ON_STACK) {
        char block[ROWS_ON_STACK * ROW_BYTES];
        char* texts[ROWS_ON_STACK];
        row_texts(w, g, first_row, n, cols, texts, block);
        texts_out(hwnd, texts, n);
        return;
    }
    char** texts = (char**)malloc((size_t)n * sizeof(char*));
    char* block = texts ? row_texts_block(w, g, first_row, n, cols, texts) : nullptr;
    if (block)
        texts_out(hwnd, texts, n);
    free(block);
    free(texts);
}

void surface_rows_text(HWND hwnd, int first_y, int last_y)
{
    Window* w = window_of(hwnd);
    if (!desktop.presenter || !desktop.presenter->rows_scrolled_out)
        return; // nobody keeps a transcript
    if (!w || !w->surface.rows || last_y <= first_y)
        return;
    const ViewGrid* g = grid_of(&w->surface);
    int cols, rows;
    if (!view_grid(w, &cols, &rows))
        return;
    int first = -1, last = -1;
    for (int r = 0; r < rows; r++) {
        int x, y;
        origin_in(w, g, 0, r, &x, &y);
        if (y >= first_y && y < last_y) {
            if (first < 0)
                first = r;
            last = r + 1;
        }
    }
    if (first >= 0)
        rows_out(w, hwnd, g, cols, first, last);
}

void desktop_write_final_screen(HWND hwnd)
{
    Window* w = window_of(hwnd);
    int cols, rows;
    if (desktop.final_written || !w || !view_grid(w, &cols, &rows))
        return;
    desktop.final_written = TRUE;
    if (!desktop.presenter || !desktop.presenter->rows_scrolled_out || rows <= 0) {
        texts_out(hwnd, nullptr, 0); // empty, but the last call
        return;
    }
    // The screen down to its last row with text.
    char** texts = (char**)malloc((size_t)rows * sizeof(char*));
    char* block = texts ? row_texts_block(w, grid_of(&w->surface), 0, rows, cols, texts) : nullptr;
    int keep = 0;
    for (int r = 0; block && r < rows; r++)
        if (texts[r][0] != 0)
            keep = r + 1;
    if (keep > 0)
        texts_out(hwnd, texts, keep);
    else
        texts_out(hwnd, nullptr, 0); // empty, but the last call
    free(block);
    free(texts);
}

BOOL ViewCaret(HWND* owner, int* col, int* row, int* top_eighths, int* height_eighths,
               BOOL* visible)
{
    Window* w = window_of(desktop.caret_owner);
    if (!w)
        return FALSE;
    if (owner)
        *owner = desktop.caret_owner;
    HWND top = desktop.caret_owner;
    while (w && w->parent) {
        top = w->parent;
        w = window_of(top);
    }
    int cols = 0, rows = 0, c = 0, r = 0, cx = 0, cy = 0, nx = 0, ny = 0;
    if (w)
        view_grid(w, &cols, &rows);
    // The cell that holds the caret's top-left corner.
    for (int i = 0; w && i < cols; i++) {
        view_cell_origin(w, i, 0, &cx, &cy);
        if (cx <= desktop.caret_x)
            c = i;
    }
    for (int i = 0; w && i < rows; i++) {
        view_cell_origin(w, 0, i, &cx, &cy);
        if (cy <= desktop.caret_y)
            r = i;
    }
    if (w) {
        view_cell_origin(w, c, r, &cx, &cy);
        view_cell_origin(w, c + 1, r + 1, &nx, &ny);
    }
    int cell_h = ny - cy > 0 ? ny - cy : 1;
    if (col)
        *col = c;
    if (row)
        *row = r;
    if (top_eighths)
        *top_eighths = (desktop.caret_y - cy) * 8 / cell_h;
    if (height_eighths)
        *height_eighths = desktop.caret_h * 8 / cell_h;
    if (visible)
        *visible = desktop.caret_hide == 0 && desktop.focus == desktop.caret_owner;
    return TRUE;
}

int ViewModalCount(void)
{
    return desktop.modal_count;
}
