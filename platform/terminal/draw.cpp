// Drawing the desktop in the terminal: the main window's text grid, one
// terminal cell per text cell in 16 colours, the part around the caret when
// the terminal is smaller (with a note saying so), message boxes, dialogs
// and the system menu as boxes (panels) over it, the caret as the terminal
// cursor and the window title as the terminal's. ncurses sends only what
// changed; a frame is composed whole and sent once, the cursor hidden while
// it draws.
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "platform/presenter.h"
#include "platform/resource.h"
#include "platform/terminal/tty_curses.h"
#include "platform/terminal/tty_internal.h"

// Palette indices of the boxes' colours.
enum {
    PAL_BLACK = 0,
    PAL_BLUE = 1,
    PAL_LIGHT_GREY = 7,
    PAL_DARK_GREY = 8,
    PAL_WHITE = 15,
};

// Cursor shapes of DECSCUSR: a blinking block and a blinking underline.
enum { SHAPE_BLOCK = 1, SHAPE_UNDERLINE = 3 };
// A caret at least this many eighths high shows as a block.
enum { BLOCK_MIN_EIGHTHS = 4 };
// Dialog units per text cell, across and down.
enum { DLU_PER_COL = 4, DLU_PER_ROW = 8 };

// The 16 colours of the terminal, in its own order, as RGB.
static const unsigned char ansi_rgb[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// What one frame shows; a frame equal to the last one is not sent.
typedef struct Frame {
    int term_rows, term_cols; // terminal size
    int grid_cols, grid_rows; // the main window's text grid
    TextCell cells[TTY_MAX_COLS * TTY_MAX_ROWS];
    int caret_col, caret_row, caret_height;
    BOOL caret_visible;
    int modal_count;
    ModalView modals[TTY_MAX_PANELS];
    char title[256];
} Frame;

static Frame frames[2];     // the frame being made and the last one sent
static int frame_last = -1; // index of the last frame sent (-1: none)
// The cursor shows on the terminal: the last frame sent left it on.
static BOOL cursor_shown = FALSE;

// Maps the desktop's palette to the terminal's nearest colours.
static void map_palette(void)
{
    for (int i = 0; i < 16; i++) {
        COLORREF c = ViewPaletteColor(i);
        long best = -1;
        for (int a = 0; a < 16; a++) {
            long dr = (long)GetRValue(c) - ansi_rgb[a][0];
            long dg = (long)GetGValue(c) - ansi_rgb[a][1];
            long db = (long)GetBValue(c) - ansi_rgb[a][2];
            long d = dr * dr + dg * dg + db * db;
            if (best < 0 || d < best) {
                best = d;
                tty_state.ansi[i] = a;
            }
        }
    }
}

// The colour pair and attributes of palette colours FG on BG.
static short pair_of(int fg, int bg, attr_t* attrs)
{
    fg &= 15;
    bg &= 15;
    int f = tty_state.ansi[fg], b = tty_state.ansi[bg];
    *attrs = A_NORMAL;
    if (!has_colors()) {
        if (b != 0 && f == 0)
            *attrs = A_REVERSE;
        return 0;
    }
    if (COLORS < 16) { // eight colours: brightness of the text by bold
        if (f >= 8)
            *attrs = A_BOLD;
        f &= 7;
        b &= 7;
    }
    if (tty_state.pairs[fg][bg] == 0) {
        if (tty_state.next_pair == 0)
            tty_state.next_pair = 1;
        if (tty_state.next_pair >= COLOR_PAIRS)
            return 0;
        init_pair((short)tty_state.next_pair, (short)f, (short)b);
        tty_state.pairs[fg][bg] = (short)tty_state.next_pair++;
    }
    return tty_state.pairs[fg][bg];
}

// The wide character that shows code page 437 character CH here.
static wchar_t glyph_of(unsigned char ch)
{
    int cp = tty_cp437_unicode(ch);
    if (cp < 128)
        return (wchar_t)cp;
    if (!tty_state.utf8 || wcwidth((wchar_t)cp) != 1)
        return L'?';
    return (wchar_t)cp;
}

// Where the locale cannot write Unicode, the line-drawing and block
// characters of code page 437 use the terminal's own line-drawing set.
enum {
    ACS_GLYPH_VLINE,
    ACS_GLYPH_HLINE,
    ACS_GLYPH_UL,
    ACS_GLYPH_UR,
    ACS_GLYPH_LL,
    ACS_GLYPH_LR,
    ACS_GLYPH_LTEE,
    ACS_GLYPH_RTEE,
    ACS_GLYPH_TTEE,
    ACS_GLYPH_BTEE,
    ACS_GLYPH_PLUS,
    ACS_GLYPH_SHADE,
    ACS_GLYPH_BLOCK,
    ACS_GLYPH_BULLET,
    ACS_GLYPH_DEGREE,
    ACS_GLYPH_PLMINUS,
    ACS_GLYPH_COUNT
};

static const struct {
    unsigned char ch; // code page 437 character
    int glyph;        // ACS_GLYPH_*
} acs_glyphs[] = {
    {179, ACS_GLYPH_VLINE},  {186, ACS_GLYPH_VLINE},   {196, ACS_GLYPH_HLINE},
    {205, ACS_GLYPH_HLINE},  {218, ACS_GLYPH_UL},      {201, ACS_GLYPH_UL},
    {213, ACS_GLYPH_UL},     {214, ACS_GLYPH_UL},      {191, ACS_GLYPH_UR},
    {187, ACS_GLYPH_UR},     {184, ACS_GLYPH_UR},      {183, ACS_GLYPH_UR},
    {192, ACS_GLYPH_LL},     {200, ACS_GLYPH_LL},      {212, ACS_GLYPH_LL},
    {211, ACS_GLYPH_LL},     {217, ACS_GLYPH_LR},      {188, ACS_GLYPH_LR},
    {190, ACS_GLYPH_LR},     {189, ACS_GLYPH_LR},      {195, ACS_GLYPH_LTEE},
    {204, ACS_GLYPH_LTEE},   {198, ACS_GLYPH_LTEE},    {199, ACS_GLYPH_LTEE},
    {180, ACS_GLYPH_RTEE},   {185, ACS_GLYPH_RTEE},    {181, ACS_GLYPH_RTEE},
    {182, ACS_GLYPH_RTEE},   {194, ACS_GLYPH_TTEE},    {203, ACS_GLYPH_TTEE},
    {209, ACS_GLYPH_TTEE},   {210, ACS_GLYPH_TTEE},    {193, ACS_GLYPH_BTEE},
    {202, ACS_GLYPH_BTEE},   {207, ACS_GLYPH_BTEE},    {208, ACS_GLYPH_BTEE},
    {197, ACS_GLYPH_PLUS},   {206, ACS_GLYPH_PLUS},    {215, ACS_GLYPH_PLUS},
    {216, ACS_GLYPH_PLUS},   {176, ACS_GLYPH_SHADE},   {177, ACS_GLYPH_SHADE},
    {178, ACS_GLYPH_SHADE},  {219, ACS_GLYPH_BLOCK},   {254, ACS_GLYPH_BULLET},
    {249, ACS_GLYPH_BULLET}, {250, ACS_GLYPH_BULLET},  {7, ACS_GLYPH_BULLET},
    {248, ACS_GLYPH_DEGREE}, {241, ACS_GLYPH_PLMINUS},
};

// The line-drawing symbol of ACS_GLYPH_* GLYPH (ncurses fills these in once
// the screen exists, hence not a static table).
static const cchar_t* acs_symbol(int glyph)
{
    const cchar_t* symbols[ACS_GLYPH_COUNT] = {
        WACS_VLINE, WACS_HLINE,  WACS_ULCORNER, WACS_URCORNER, WACS_LLCORNER, WACS_LRCORNER,
        WACS_LTEE,  WACS_RTEE,   WACS_TTEE,     WACS_BTEE,     WACS_PLUS,     WACS_CKBOARD,
        WACS_BLOCK, WACS_BULLET, WACS_DEGREE,   WACS_PLMINUS,
    };
    return symbols[glyph];
}

// The line-drawing symbol for code page 437 character CH, or null.
static const cchar_t* acs_of(unsigned char ch)
{
    if (tty_state.utf8)
        return 0;
    for (const auto& a : acs_glyphs)
        if (a.ch == ch)
            return acs_symbol(a.glyph);
    return 0;
}

// Puts code page 437 character CH in colours FG on BG at ROW, COL of WIN.
static void put_cell(WINDOW* win, int row, int col, unsigned char ch, int fg, int bg, attr_t extra)
{
    attr_t attrs;
    short pair = pair_of(fg, bg, &attrs);
    cchar_t cc;
    const cchar_t* acs = acs_of(ch);
    if (acs) {
        wchar_t w[CCHARW_MAX + 1];
        attr_t acs_attrs;
        short acs_pair;
        getcchar(acs, w, &acs_attrs, &acs_pair, 0);
        setcchar(&cc, w, acs_attrs | attrs | extra, pair, 0);
    } else {
        wchar_t w[2] = {glyph_of(ch), 0};
        setcchar(&cc, w, attrs | extra, pair, 0);
    }
    mvwadd_wch(win, row, col, &cc);
}

// Writes TEXT (code page 437) at ROW, COL of WIN, at most WIDTH cells; "&x"
// underlines x and "&&" is one "&" when MNEMONICS is set. Returns the cells.
static int put_text(WINDOW* win, int row, int col, const char* text, int width, int fg, int bg,
                    BOOL mnemonics)
{
    int n = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p && n < width; p++) {
        attr_t extra = A_NORMAL;
        if (mnemonics && *p == '&' && p[1]) {
            p++;
            if (*p != '&')
                extra = A_UNDERLINE;
        }
        put_cell(win, row, col + n++, *p, fg, bg, extra);
    }
    return n;
}

// Fills WIN with blanks in FG on BG and draws its frame, with CAPTION (may
// be empty) in the top edge.
static void draw_frame(WINDOW* win, const char* caption, int fg, int bg)
{
    int h, w;
    getmaxyx(win, h, w);
    attr_t attrs;
    short pair = pair_of(fg, bg, &attrs);
    cchar_t blank;
    setcchar(&blank, L" ", attrs, pair, 0);
    wbkgrndset(win, &blank);
    werase(win);
    wattr_set(win, attrs, pair, 0);
    box_set(win, 0, 0);
    if (caption && *caption) {
        int n = box_text_cells(caption, FALSE);
        if (n > w - 4)
            n = w - 4;
        int col = (w - n - 2) / 2;
        put_cell(win, 0, col, ' ', PAL_WHITE, PAL_BLUE, A_NORMAL);
        put_text(win, 0, col + 1, caption, n, PAL_WHITE, PAL_BLUE, FALSE);
        put_cell(win, 0, col + 1 + n, ' ', PAL_WHITE, PAL_BLUE, A_NORMAL);
    }
    (void)h;
}

// A new box of H x W cells centred on the area of AREA_H x AREA_W cells.
static WINDOW* new_box(int h, int w, int area_h, int area_w)
{
    if (h > LINES)
        h = LINES;
    if (w > COLS)
        w = COLS;
    if (area_h > LINES)
        area_h = LINES;
    if (area_w > COLS)
        area_w = COLS;
    int y = (area_h - h) / 2, x = (area_w - w) / 2;
    if (y < 0)
        y = 0;
    if (x < 0)
        x = 0;
    if (tty_state.panel_count >= TTY_MAX_PANELS)
        return 0;
    WINDOW* win = newwin(h, w, y, x);
    if (!win)
        return 0;
    tty_state.boxes[tty_state.panel_count] = win;
    tty_state.panels[tty_state.panel_count++] = new_panel(win);
    return win;
}

// Draws a push button "[ label ]" WIDTH cells wide at ROW, COL; the focused
// one is highlighted.
static void draw_button(WINDOW* win, int row, int col, int width, const char* label, BOOL lit)
{
    int fg = lit ? PAL_WHITE : PAL_BLACK, bg = lit ? PAL_BLUE : PAL_LIGHT_GREY;
    int n = box_text_cells(label, TRUE);
    if (width < n + 2)
        width = n + 2;
    for (int i = 0; i < width; i++)
        put_cell(win, row, col + i, ' ', fg, bg, A_NORMAL);
    put_cell(win, row, col, '[', fg, bg, A_NORMAL);
    put_cell(win, row, col + width - 1, ']', fg, bg, A_NORMAL);
    put_text(win, row, col + (width - n) / 2, label, n, fg, bg, TRUE);
}

// A message box: caption, text and its buttons; answered through the keys.
static void draw_message_box(const ModalView* m, int area_h, int area_w, int* cur_y, int* cur_x)
{
    MessageBoxLayout l;
    box_layout_message(m, COLS, &l);
    WINDOW* win = new_box(l.height, l.width, area_h, area_w);
    if (!win)
        return;
    draw_frame(win, m->caption, PAL_BLACK, PAL_LIGHT_GREY);
    for (int i = 0; i < l.lines; i++) {
        char line[1024];
        snprintf(line, sizeof line, "%.*s", l.lens[i], l.starts[i]);
        put_text(win, 1 + i, 2, line, l.width - 4, PAL_BLACK, PAL_LIGHT_GREY, FALSE);
    }
    for (int k = 0; k < l.buttons; k++)
        draw_button(win, l.button_row, l.button_col[k], l.button_width[k], l.button_text[k],
                    l.button_lit[k]);
    if (l.buttons == 0)
        draw_button(win, l.button_row, l.button_col[0], 6, "OK", TRUE);
    *cur_y = *cur_x = -1;
}

// Leading blanks of a static text take half a cell each, as in the
// proportional font the dialogs were laid out for.
static const char* static_text(const char* text, int* indent)
{
    int blanks = 0;
    while (text[blanks] == ' ')
        blanks++;
    *indent = blanks / 2;
    return text + blanks;
}

// An edit control: its text in a field, scrolled so that the caret shows.
static void draw_edit(WINDOW* win, int row, int col, int width, const ModalControlView* c, BOOL top,
                      int* cur_y, int* cur_x)
{
    int len = (int)strlen(c->text);
    int caret = c->caret < 0 ? 0 : (c->caret > len ? len : c->caret);
    int first = caret >= width ? caret - width + 1 : 0;
    for (int i = 0; i < width; i++) {
        unsigned char ch = first + i < len ? (unsigned char)c->text[first + i] : ' ';
        put_cell(win, row, col + i, ch, PAL_BLACK, PAL_WHITE, A_NORMAL);
    }
    if (top && c->focused) {
        int by, bx;
        getbegyx(win, by, bx);
        *cur_y = by + row;
        *cur_x = bx + col + caret - first;
    }
}

// A dialog from its template's controls, dialog units mapped to cells.
static void draw_dialog(const ModalView* m, BOOL top, int area_h, int area_w, int* cur_y,
                        int* cur_x)
{
    int iw = (m->cx + DLU_PER_COL - 1) / DLU_PER_COL, ih = (m->cy + DLU_PER_ROW - 1) / DLU_PER_ROW;
    WINDOW* win = new_box(ih + 2, iw + 2, area_h, area_w);
    if (!win)
        return;
    int h, w;
    getmaxyx(win, h, w);
    draw_frame(win, m->caption, PAL_BLACK, PAL_LIGHT_GREY);
    int next_free[TTY_MAX_ROWS] = {0};
    for (int i = 0; i < m->control_count; i++) {
        const ModalControlView* c = &m->controls[i];
        int col = 1 + (c->x + DLU_PER_COL / 2) / DLU_PER_COL;
        int row = 1 + (c->y + DLU_PER_ROW / 2) / DLU_PER_ROW;
        int width = (c->cx + DLU_PER_COL / 2) / DLU_PER_COL;
        if (row >= h - 1)
            row = h - 2;
        if (row < 1 || col >= w - 1)
            continue;
        if (width < 1)
            width = 1;
        if (col + width > w - 1)
            width = w - 1 - col;
        if (c->kind == DLGCTL_STATIC) {
            int indent;
            const char* text = static_text(c->text, &indent);
            col += indent;
            if (col < next_free[row])
                col = next_free[row];
            if (col < w - 1)
                next_free[row] = col + put_text(win, row, col, text, w - 1 - col, PAL_BLACK,
                                                PAL_LIGHT_GREY, TRUE);
        } else if (c->kind == DLGCTL_EDIT) {
            draw_edit(win, row, col, width, c, top, cur_y, cur_x);
        } else if (c->kind == DLGCTL_BUTTON) {
            draw_button(win, row, col, width, c->text, c->focused);
        } else if (c->kind == DLGCTL_ICON) {
            put_cell(win, row, col, 0x04, PAL_BLUE, PAL_LIGHT_GREY, A_NORMAL); // a diamond
        }
    }
}

// The system menu: its items in a box at the window's top-left corner, the
// selected one highlighted, greyed ones in grey.
static void draw_menu(const ModalView* m)
{
    int label_w = 0, accel_w = 0;
    for (int i = 0; i < m->item_count; i++) {
        const char* tab = strchr(m->items[i].text, '\t');
        int label = tab ? (int)(tab - m->items[i].text) : (int)strlen(m->items[i].text);
        if (label > label_w)
            label_w = label;
        if (tab && (int)strlen(tab + 1) > accel_w)
            accel_w = (int)strlen(tab + 1);
    }
    int w = label_w + (accel_w ? accel_w + 3 : 0) + 4;
    if (tty_state.panel_count >= TTY_MAX_PANELS)
        return;
    WINDOW* win =
        newwin(m->item_count + 2 > LINES ? LINES : m->item_count + 2, w > COLS ? COLS : w, 0, 0);
    if (!win)
        return;
    tty_state.boxes[tty_state.panel_count] = win;
    tty_state.panels[tty_state.panel_count++] = new_panel(win);
    draw_frame(win, "", PAL_BLACK, PAL_LIGHT_GREY);
    for (int i = 0; i < m->item_count && i + 1 < LINES - 1; i++) {
        const ModalMenuItem* it = &m->items[i];
        if (it->separator) {
            mvwadd_wch(win, i + 1, 0, WACS_LTEE);
            mvwhline_set(win, i + 1, 1, WACS_HLINE, w - 2);
            mvwadd_wch(win, i + 1, w - 1, WACS_RTEE);
            continue;
        }
        BOOL lit = i == m->selected;
        int fg = it->grayed ? PAL_DARK_GREY : (lit ? PAL_WHITE : PAL_BLACK);
        int bg = lit ? PAL_BLUE : PAL_LIGHT_GREY;
        if (lit && it->grayed)
            fg = PAL_LIGHT_GREY;
        for (int c = 1; c < w - 1; c++)
            put_cell(win, i + 1, c, ' ', fg, bg, A_NORMAL);
        char label[64];
        snprintf(label, sizeof label, "%s", it->text);
        char* tab = strchr(label, '\t');
        if (tab)
            *tab = 0;
        put_text(win, i + 1, 2, label, w - 4, fg, bg, TRUE);
        if (tab)
            put_text(win, i + 1, w - 2 - (int)strlen(tab + 1), tab + 1, accel_w, fg, bg, FALSE);
    }
}

void tty_draw_free(void)
{
    for (int i = tty_state.panel_count - 1; i >= 0; i--) {
        del_panel(tty_state.panels[i]);
        delwin(tty_state.boxes[i]);
    }
    tty_state.panel_count = 0;
}

// Reads what the desktop shows now into F.
static void read_frame(Frame* f)
{
    memset(f, 0, sizeof *f);
    f->term_rows = LINES;
    f->term_cols = COLS;
    HWND hwnd = ViewMainWindow();
    if (hwnd &&
        ViewReadText(hwnd, f->cells, TTY_MAX_COLS, TTY_MAX_ROWS, &f->grid_cols, &f->grid_rows)) {
        if (f->grid_cols > TTY_MAX_COLS)
            f->grid_cols = TTY_MAX_COLS;
        if (f->grid_rows > TTY_MAX_ROWS)
            f->grid_rows = TTY_MAX_ROWS;
        HWND owner = 0;
        int top = 0;
        BOOL visible = FALSE;
        if (ViewCaret(&owner, &f->caret_col, &f->caret_row, &top, &f->caret_height, &visible))
            f->caret_visible = visible && owner == hwnd;
        GetWindowText(hwnd, f->title, sizeof f->title);
    } else {
        f->grid_cols = f->grid_rows = 0;
    }
    f->modal_count = ViewModalCount();
    if (f->modal_count > TTY_MAX_PANELS)
        f->modal_count = TTY_MAX_PANELS;
    for (int i = 0; i < f->modal_count; i++)
        ViewModal(i, &f->modals[i]);
}

// Moves the shown part of a window of SIZE cells in an area of AVAIL cells
// so that the caret at POS stays inside it.
static int follow_caret(int first, int pos, int size, int avail)
{
    if (size <= avail)
        return 0;
    if (pos < first)
        first = pos;
    if (pos >= first + avail)
        first = pos - avail + 1;
    if (first > size - avail)
        first = size - avail;
    return first < 0 ? 0 : first;
}

int tty_small_note(char* out, int size, int width, int first_row, int last_row, int first_col,
                   int last_col, int cols, int rows)
{
    // From the whole sentence down to the bare numbers; the last form is cut
    // when not even it fits.
    static const char* const forms[] = {
        " Rows %d-%d, columns %d-%d of the %dx%d window: the terminal is smaller ",
        " Rows %d-%d, columns %d-%d of the %dx%d window ",
        " Rows %d-%d, cols %d-%d of %dx%d ",
        " %d-%d,%d-%d of %dx%d ",
    };
    int n = 0;
    for (const char* form : forms) {
        n = snprintf(out, (size_t)size, form, first_row, last_row, first_col, last_col, cols, rows);
        if (n <= width)
            return n;
    }
    if (width < 0)
        width = 0;
    if (width < size && width < n) {
        out[width] = 0;
        n = width;
    }
    return n;
}

// Draws the main window's grid into the standard screen; returns the rows
// and columns its part on screen takes.
static void draw_window(const Frame* f, int* shown_rows, int* shown_cols)
{
    BOOL small = f->grid_rows > LINES || f->grid_cols > COLS;
    int avail_rows = small && LINES > 1 ? LINES - 1 : LINES;
    tty_state.view_top = follow_caret(tty_state.view_top, f->caret_row, f->grid_rows, avail_rows);
    tty_state.view_left = follow_caret(tty_state.view_left, f->caret_col, f->grid_cols, COLS);
    int rows = f->grid_rows < avail_rows ? f->grid_rows : avail_rows;
    int cols = f->grid_cols < COLS ? f->grid_cols : COLS;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const TextCell* cell =
                &f->cells[(tty_state.view_top + r) * f->grid_cols + tty_state.view_left + c];
            // A blank's text colour cannot be seen; one colour for all of
            // them spares rewriting blanks whose text colour alone changed.
            BOOL blank = cell->ch == 0 || cell->ch == ' ' || cell->ch == 255;
            put_cell(stdscr, r, c, cell->ch, blank ? (int)PAL_LIGHT_GREY : (int)cell->fg, cell->bg,
                     A_NORMAL);
        }
    if (small) {
        char note[160];
        tty_small_note(note, sizeof note, COLS, tty_state.view_top + 1, tty_state.view_top + rows,
                       tty_state.view_left + 1, tty_state.view_left + cols, f->grid_cols,
                       f->grid_rows);
        put_text(stdscr, LINES - 1, 0, note, COLS, PAL_BLACK, PAL_LIGHT_GREY, FALSE);
    }
    *shown_rows = rows;
    *shown_cols = cols;
}

// Writes code point CP as UTF-8 to OUT; returns the bytes.
static int utf8_put(int cp, char* out)
{
    if (cp < 0x80) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | cp >> 6);
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = (char)(0xE0 | cp >> 12);
    out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (char)(0x80 | (cp & 0x3F));
    return 3;
}

// Appends the sequences that set the title (when it changed) and the cursor
// shape (when it changed) to OUT; returns the length.
static int title_and_shape(const Frame* f, BOOL cursor_on, char* out, int size)
{
    int n = 0;
    if (tty_state.osc_title && f->grid_cols > 0 && strcmp(f->title, tty_state.title) != 0) {
        char utf8[768];
        int u = 0;
        for (const unsigned char* p = (const unsigned char*)f->title; *p && u < 760; p++) {
            int cp = *p < 32 || *p == 127 ? '?' : tty_cp437_unicode(*p);
            if (!tty_state.utf8 && cp >= 128)
                cp = '?';
            u += utf8_put(cp, utf8 + u);
        }
        utf8[u] = 0;
        n += snprintf(out + n, (size_t)(size - n), "\033]2;%s\007", utf8);
        snprintf(tty_state.title, sizeof tty_state.title, "%s", f->title);
    }
    int shape = f->caret_height >= BLOCK_MIN_EIGHTHS ? SHAPE_BLOCK : SHAPE_UNDERLINE;
    if (tty_state.shape_ok && cursor_on && shape != tty_state.shape && n < size - 16) {
        n += snprintf(out + n, (size_t)(size - n), "\033[%d q", shape);
        tty_state.shape = shape;
    }
    return n;
}

// Rings the terminal's bell once for the beeps since the last look (one
// ring however many came together: the bell cannot count).
static void ring_new_beeps(void)
{
    int beeps = ViewBeepCount();
    if (tty_state.beeps_seen < 0 || beeps < tty_state.beeps_seen)
        tty_state.beeps_seen = beeps;
    if (beeps == tty_state.beeps_seen)
        return;
    tty_state.beeps_seen = beeps;
    const char* bel = tigetstr("bel");
    if (!bel || bel == (const char*)-1)
        bel = "\a";
    tty_write_all(bel, (int)strlen(bel));
}

// 1 when frame F differs from the last one sent, OLD, at most in the text
// cell under OLD's caret and in where the caret is now: drawing it touches
// no cell but the one the shown cursor stands on, so the cursor need not
// hide while it draws. Both frames show the window alone, at one size, its
// view not moved.
// Erases the whole screen, the cursor staying where it is.
static const char ERASE_DISPLAY[] = "\x1b[2J";

// When ncurses is about to clear the whole screen on a terminal that erases
// in the current background without saying so, the screen is erased here in
// the colour of BLANK (ATTRS, PAIR) instead: ncurses, not knowing it may,
// would send every blank cell. ncurses sets those colours itself, so that it
// knows them, and is then told that the screen holds only such blanks, so
// that it sends only the cells that differ from them.
static void erase_in_blank_colour(const cchar_t* blank, attr_t attrs, short pair)
{
    if (!tty_state.erase_in_colour || !(is_cleared(curscr) || is_cleared(newscr)))
        return;
    if (!tty_put_in_order(attrs, pair, ERASE_DISPLAY))
        return;
    wbkgrndset(curscr, blank);
    werase(curscr);
    clearok(curscr, FALSE);
    clearok(newscr, FALSE);
}

static BOOL only_cursor_cell_changed(const Frame* old, const Frame* f, int old_view_top,
                                     int old_view_left)
{
    if (!cursor_shown || !old->caret_visible || !f->caret_visible || old->modal_count != 0 ||
        f->modal_count != 0 || old->term_rows != f->term_rows || old->term_cols != f->term_cols ||
        old->grid_cols != f->grid_cols || old->grid_rows != f->grid_rows ||
        old->caret_height != f->caret_height || strcmp(old->title, f->title) != 0 ||
        old_view_top != tty_state.view_top || old_view_left != tty_state.view_left)
        return FALSE;
    if (old->caret_row < 0 || old->caret_row >= old->grid_rows || old->caret_col < 0 ||
        old->caret_col >= old->grid_cols)
        return FALSE;
    size_t at = (size_t)old->caret_row * (size_t)old->grid_cols + (size_t)old->caret_col;
    size_t count = (size_t)f->grid_cols * (size_t)f->grid_rows;
    return memcmp(old->cells, f->cells, at * sizeof f->cells[0]) == 0 &&
           memcmp(old->cells + at + 1, f->cells + at + 1, (count - at - 1) * sizeof f->cells[0]) ==
               0;
}

void tty_draw(void)
{
    ring_new_beeps();
    if (tty_state.ansi[15] == 0)
        map_palette();
    int next = frame_last == 0 ? 1 : 0;
    Frame* f = &frames[next];
    read_frame(f);
    if (frame_last >= 0 && memcmp(f, &frames[frame_last], sizeof *f) == 0)
        return;
    // With no window and no box left (the program is ending) the last frame
    // stays: blanking the screen just before it is given back is waste.
    if (frame_last >= 0 && f->grid_cols == 0 && f->modal_count == 0)
        return;
    const Frame* old = frame_last >= 0 ? &frames[frame_last] : nullptr;
    int old_view_top = tty_state.view_top, old_view_left = tty_state.view_left;
    frame_last = next;
    tty_draw_free();
    // Blank cells are the console's black, so that a terminal that erases
    // with the current background (bce) clears lines without sending blanks.
    attr_t attrs;
    short pair = pair_of(PAL_LIGHT_GREY, PAL_BLACK, &attrs);
    cchar_t blank;
    setcchar(&blank, L" ", attrs, pair, 0);
    wbkgrndset(stdscr, &blank);
    werase(stdscr);
    int rows = 0, cols = 0, cur_y = -1, cur_x = -1;
    draw_window(f, &rows, &cols);
    if (f->caret_visible) {
        cur_y = f->caret_row - tty_state.view_top;
        cur_x = f->caret_col - tty_state.view_left;
        if (cur_y < 0 || cur_y >= rows || cur_x < 0 || cur_x >= cols)
            cur_y = cur_x = -1;
    }
    int area_h = rows > 0 ? rows : LINES, area_w = cols > 0 ? cols : COLS;
    for (int i = 0; i < f->modal_count; i++) {
        const ModalView* m = &f->modals[i];
        BOOL top = i == f->modal_count - 1;
        if (top)
            cur_y = cur_x = -1;
        if (m->kind == MODAL_MESSAGEBOX)
            draw_message_box(m, area_h, area_w, &cur_y, &cur_x);
        else if (m->kind == MODAL_DIALOG)
            draw_dialog(m, top, area_h, area_w, &cur_y, &cur_x);
        else if (m->kind == MODAL_MENU)
            draw_menu(m);
    }
    BOOL cursor_on = cur_y >= 0;
    // The cursor hides while a frame draws, so that it never shows in a
    // half-drawn one; a frame that changes only the cell it stands on is
    // drawn with it showing.
    BOOL quiet = cursor_on && old && only_cursor_cell_changed(old, f, old_view_top, old_view_left);
    if (!quiet)
        curs_set(0);
    wnoutrefresh(stdscr);
    update_panels();
    if (cursor_on)
        setsyx(cur_y, cur_x);
    erase_in_blank_colour(&blank, attrs, pair);
    doupdate();
    if (cursor_on && !quiet)
        curs_set(1);
    cursor_shown = cursor_on;
    char extra[1024];
    int n = title_and_shape(f, cursor_on, extra, sizeof extra);
    tty_flush_frame(extra, n);
}
