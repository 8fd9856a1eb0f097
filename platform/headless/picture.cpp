// Pictures of the main window: every pixel of its surface is drawn from what
// the desktop recorded there (the character, where in its glyph cell the
// pixel lies, its colours) with a code page 437 bitmap font, scaled to the
// cell when no font has its size. Message boxes, dialogs and the system menu,
// which are not drawn into the surface, are laid over it as boxes of text
// cells placed as the terminal shows them. The image goes out through libpng.
#include "platform/headless/picture.h"

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/headless/picture_libs.h"
#include "platform/hostfile.h"
#include "platform/presenter.h"
#include "platform/resource.h"

// The system's console fonts (from the console-data package): a font that
// orders its glyphs as code page 437 and names them in a Unicode table.
static const char font_dir[] = "/usr/share/consolefonts/";
static const char* const system_fonts[] = {"default8x16.psf.gz", "default8x9.psf.gz"};
static const char font_package[] = "console-data";

enum {
    FONTS_MAX = 2,
    FONT_FILE_MAX = 1 << 20, // a console font is a few kilobytes
    BOX_MAX_COLS = 256,
    BOX_MAX_ROWS = 128,
};

// Palette indices of the boxes' colours.
enum {
    PAL_BLACK = 0,
    PAL_BLUE = 1,
    PAL_LIGHT_GREY = 7,
    PAL_DARK_GREY = 8,
    PAL_WHITE = 15,
};

// The PC keyboard scan code of the space bar.
enum { SCAN_SPACE = 0x39 };

// Dialog units per text cell, across and down.
enum { DLU_PER_COL = 4, DLU_PER_ROW = 8 };

// Code page 437 line characters of the boxes.
enum {
    LINE_H = 0xC4,
    LINE_V = 0xB3,
    CORNER_TL = 0xDA,
    CORNER_TR = 0xBF,
    CORNER_BL = 0xC0,
    CORNER_BR = 0xD9,
    TEE_L = 0xC3,
    TEE_R = 0xB4,
};

// A bitmap font: WIDTH x HEIGHT glyphs of ROW_BYTES bytes a row, and the
// glyph of every code page 437 character.
typedef struct Font {
    int width, height, row_bytes, count;
    unsigned char* bits;
    int glyph[256];
} Font;

// One text cell of the boxes laid over the window.
typedef struct BoxCell {
    BYTE used, ch, fg, bg, underline;
} BoxCell;

// The boxes over the window, in its text cells.
typedef struct Boxes {
    int cols, rows;
    BoxCell cells[BOX_MAX_ROWS][BOX_MAX_COLS];
} Boxes;

static struct PictureState {
    char path[4096]; // the file asked for (empty: none)
    long at;         // keys read before the picture (-1: the final screen)
    int taken;       // the picture was taken (or tried)
    int menu;        // the system menu is opened for the picture
    int menu_opened; // its key went out
    Font fonts[FONTS_MAX];
    int font_count;
    Boxes boxes; // last: composed afresh for each picture, never reset
} picture;

// ---- Fonts ----------------------------------------------------------------------

// Reads the whole of (gzip-compressed or plain) file PATH; null with errno.
static unsigned char* read_font_file(const char* path, size_t* length)
{
    gzFile f = gzopen(path, "rb");
    if (!f)
        return nullptr;
    unsigned char* data = (unsigned char*)malloc(FONT_FILE_MAX);
    int n = data ? gzread(f, data, FONT_FILE_MAX) : -1;
    gzclose(f);
    if (n < 0 || n >= FONT_FILE_MAX) {
        free(data);
        errno = n < 0 ? EIO : EFBIG;
        return nullptr;
    }
    *length = (size_t)n;
    return data;
}

// Little-endian 32-bit value at P.
static unsigned le32(const unsigned char* p)
{
    return (unsigned)p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16 | (unsigned)p[3] << 24;
}

// The code page 437 character shown by Unicode code point CP, or -1.
static int cp437_of(unsigned cp, const int* unicode)
{
    for (int c = 1; c < 256; c++)
        if ((unsigned)unicode[c] == cp)
            return c;
    return -1;
}

// Fills F's glyph map from the Unicode table at TABLE (LENGTH bytes) of a
// PSF1 (UCS-2 entries, WIDE 0) or PSF2 (UTF-8, WIDE 1) font. Characters the
// table does not name keep their own glyph index.
static void map_unicode(Font* f, const unsigned char* table, size_t length, int psf2)
{
    int unicode[256];
    for (int c = 0; c < 256; c++)
        unicode[c] = ViewCp437Unicode((BYTE)c);
    int named[256] = {0};
    size_t i = 0;
    for (int g = 0; g < f->count && i < length; g++) {
        while (i < length) {
            unsigned cp;
            if (!psf2) {
                if (i + 1 >= length)
                    return;
                cp = table[i] | (unsigned)table[i + 1] << 8;
                i += 2;
                if (cp == 0xFFFF)
                    break;
                if (cp == 0xFFFE)
                    continue;
            } else {
                unsigned char b = table[i++];
                if (b == 0xFF)
                    break;
                if (b == 0xFE)
                    continue;
                int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
                cp = more ? b & (0x3F >> more) : b;
                for (; more > 0 && i < length; more--)
                    cp = cp << 6 | (table[i++] & 0x3F);
            }
            int c = cp437_of(cp, unicode);
            if (c > 0 && !named[c]) {
                f->glyph[c] = g;
                named[c] = 1;
            }
        }
    }
}

// Loads the PSF1 or PSF2 font file PATH into F; 0 with the reason in WHY.
static int load_font(Font* f, const char* path, char* why, size_t size)
{
    char reason[600];
    if (!picture_libs_load(reason, sizeof reason)) {
        snprintf(why, size, "cannot read the font %s: %s", path, reason);
        return 0;
    }
    size_t length = 0;
    unsigned char* d = read_font_file(path, &length);
    if (!d) {
        snprintf(why, size, "cannot read the font %s: %s", path, strerror(errno));
        return 0;
    }
    memset(f, 0, sizeof *f);
    size_t header = 0;
    int has_table = 0, psf2 = 0;
    if (length >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        f->width = 8;
        f->height = d[3];
        f->count = d[2] & 1 ? 512 : 256;
        has_table = (d[2] & 6) != 0;
        header = 4;
    } else if (length >= 32 && le32(d) == 0x864AB572u) {
        psf2 = 1;
        header = le32(d + 8);
        has_table = le32(d + 12) & 1;
        f->count = (int)le32(d + 16);
        f->height = (int)le32(d + 24);
        f->width = (int)le32(d + 28);
    }
    f->row_bytes = (f->width + 7) / 8;
    size_t glyphs = (size_t)f->count * (size_t)f->row_bytes * (size_t)f->height;
    if (f->width <= 0 || f->width > 64 || f->height <= 0 || f->height > 64 || f->count < 256 ||
        f->count > 65536 || header > length || glyphs > length - header) {
        free(d);
        snprintf(why, size, "%s is not a console font of 256 glyphs or more", path);
        return 0;
    }
    f->bits = (unsigned char*)malloc(glyphs);
    if (!f->bits) {
        free(d);
        snprintf(why, size, "out of memory for the font %s", path);
        return 0;
    }
    memcpy(f->bits, d + header, glyphs);
    for (int c = 0; c < 256; c++)
        f->glyph[c] = c;
    if (has_table)
        map_unicode(f, d + header + glyphs, length - header - glyphs, psf2);
    free(d);
    return 1;
}

static void free_fonts(void)
{
    for (int i = 0; i < picture.font_count; i++)
        free(picture.fonts[i].bits);
    picture.font_count = 0;
}

int picture_load_fonts(const char* font_file, char* why, size_t size)
{
    free_fonts();
    if (font_file) {
        if (!load_font(&picture.fonts[0], font_file, why, size))
            return 0;
        picture.font_count = 1;
        return 1;
    }
    for (size_t i = 0; i < sizeof system_fonts / sizeof system_fonts[0]; i++) {
        char path[512];
        snprintf(path, sizeof path, "%s%s", font_dir, system_fonts[i]);
        char reason[600];
        if (load_font(&picture.fonts[picture.font_count], path, reason, sizeof reason)) {
            picture.font_count++;
        } else if (picture.font_count == 0) {
            snprintf(why, size, "%s (the code page 437 console font of the %s package)", reason,
                     font_package);
            return 0;
        }
    }
    return 1;
}

// The font for cells CELL_H pixels high: the one of that height, else the
// smallest one higher (scaled down), else the highest (scaled up).
static const Font* font_for(int cell_h)
{
    const Font* best = &picture.fonts[0];
    for (int i = 0; i < picture.font_count; i++) {
        const Font* f = &picture.fonts[i];
        if (f->height == cell_h)
            return f;
        BOOL fits = f->height > cell_h, best_fits = best->height > cell_h;
        if ((fits && (!best_fits || f->height < best->height)) ||
            (!fits && !best_fits && f->height > best->height))
            best = f;
    }
    return best;
}

// 1 when the glyph of CH has its pixel X, Y set.
static int glyph_bit(const Font* f, BYTE ch, int x, int y)
{
    const unsigned char* row =
        f->bits + ((size_t)f->glyph[ch] * (size_t)f->height + (size_t)y) * (size_t)f->row_bytes;
    return row[x / 8] >> (7 - x % 8) & 1;
}

// Whether the pixel GX, GY of a cell CW x CH pixels showing CH is lit: the
// glyph scaled to the cell, each cell pixel lit when any glyph pixel it
// covers is (so that no stroke is lost when the glyph shrinks). Character 0
// is a blank.
static int lit(const Font* f, BYTE ch, int gx, int gy, int cw, int chh)
{
    if (ch == 0 || cw <= 0 || chh <= 0 || gx >= cw || gy >= chh)
        return 0;
    int x0 = gx * f->width / cw, x1 = ((gx + 1) * f->width + cw - 1) / cw;
    int y0 = gy * f->height / chh, y1 = ((gy + 1) * f->height + chh - 1) / chh;
    for (int y = y0; y < y1 && y < f->height; y++)
        for (int x = x0; x < x1 && x < f->width; x++)
            if (glyph_bit(f, ch, x, y))
                return 1;
    return 0;
}

// ---- The boxes over the window -------------------------------------------------------

static void put_cell(Boxes* b, int row, int col, BYTE ch, int fg, int bg, int underline)
{
    if (row < 0 || col < 0 || row >= b->rows || col >= b->cols)
        return;
    b->cells[row][col] = BoxCell{1, ch, (BYTE)fg, (BYTE)bg, (BYTE)underline};
}

// Writes TEXT at ROW, COL, at most WIDTH cells; with MNEMONICS "&x"
// underlines x and "&&" is one "&". Returns the cells taken.
static int put_text(Boxes* b, int row, int col, const char* text, int width, int fg, int bg,
                    BOOL mnemonics)
{
    int n = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p && n < width; p++) {
        int underline = 0;
        if (mnemonics && *p == '&' && p[1]) {
            p++;
            underline = *p != '&';
        }
        put_cell(b, row, col + n++, *p, fg, bg, underline);
    }
    return n;
}

// A box of the area: its place and size in cells.
typedef struct Box {
    int y, x, h, w;
} Box;

// Fills box X with blanks and draws its frame, CAPTION (may be empty) in
// the top edge.
static void draw_frame(Boxes* b, const Box* x, const char* caption)
{
    for (int r = 0; r < x->h; r++)
        for (int c = 0; c < x->w; c++) {
            BYTE ch = ' ';
            BOOL top = r == 0, bottom = r == x->h - 1, left = c == 0, right = c == x->w - 1;
            if ((top || bottom) && (left || right))
                ch = top ? (left ? CORNER_TL : CORNER_TR) : (left ? CORNER_BL : CORNER_BR);
            else if (top || bottom)
                ch = LINE_H;
            else if (left || right)
                ch = LINE_V;
            put_cell(b, x->y + r, x->x + c, ch, PAL_BLACK, PAL_LIGHT_GREY, 0);
        }
    if (caption && *caption) {
        int n = box_text_cells(caption, FALSE);
        if (n > x->w - 4)
            n = x->w - 4;
        int col = x->x + (x->w - n - 2) / 2;
        put_cell(b, x->y, col, ' ', PAL_WHITE, PAL_BLUE, 0);
        put_text(b, x->y, col + 1, caption, n, PAL_WHITE, PAL_BLUE, FALSE);
        put_cell(b, x->y, col + 1 + n, ' ', PAL_WHITE, PAL_BLUE, 0);
    }
}

// A box of H x W cells centred on the area.
static Box centred(const Boxes* b, int h, int w)
{
    if (h > b->rows)
        h = b->rows;
    if (w > b->cols)
        w = b->cols;
    return Box{(b->rows - h) / 2, (b->cols - w) / 2, h, w};
}

// A push button "[ label ]" WIDTH cells wide at ROW, COL; LIT highlights it.
static void draw_button(Boxes* b, int row, int col, int width, const char* label, BOOL lit_)
{
    int fg = lit_ ? PAL_WHITE : PAL_BLACK, bg = lit_ ? PAL_BLUE : PAL_LIGHT_GREY;
    int n = box_text_cells(label, TRUE);
    if (width < n + 2)
        width = n + 2;
    for (int i = 0; i < width; i++)
        put_cell(b, row, col + i, ' ', fg, bg, 0);
    put_cell(b, row, col, '[', fg, bg, 0);
    put_cell(b, row, col + width - 1, ']', fg, bg, 0);
    put_text(b, row, col + (width - n) / 2, label, n, fg, bg, TRUE);
}

static void draw_message_box(Boxes* b, const ModalView* m)
{
    MessageBoxLayout l;
    box_layout_message(m, b->cols, &l);
    Box x = centred(b, l.height, l.width);
    draw_frame(b, &x, m->caption);
    for (int i = 0; i < l.lines; i++) {
        char line[1024];
        snprintf(line, sizeof line, "%.*s", l.lens[i], l.starts[i]);
        put_text(b, x.y + 1 + i, x.x + 2, line, x.w - 4, PAL_BLACK, PAL_LIGHT_GREY, FALSE);
    }
    for (int k = 0; k < l.buttons; k++)
        draw_button(b, x.y + l.button_row, x.x + l.button_col[k], l.button_width[k],
                    l.button_text[k], l.button_lit[k]);
    if (l.buttons == 0)
        draw_button(b, x.y + l.button_row, x.x + l.button_col[0], 6, "OK", TRUE);
}

static void draw_dialog(Boxes* b, const ModalView* m)
{
    int iw = (m->cx + DLU_PER_COL - 1) / DLU_PER_COL, ih = (m->cy + DLU_PER_ROW - 1) / DLU_PER_ROW;
    Box x = centred(b, ih + 2, iw + 2);
    draw_frame(b, &x, m->caption);
    int next_free[BOX_MAX_ROWS] = {0};
    for (int i = 0; i < m->control_count; i++) {
        const ModalControlView* c = &m->controls[i];
        int col = 1 + (c->x + DLU_PER_COL / 2) / DLU_PER_COL;
        int row = 1 + (c->y + DLU_PER_ROW / 2) / DLU_PER_ROW;
        int width = (c->cx + DLU_PER_COL / 2) / DLU_PER_COL;
        if (row >= x.h - 1)
            row = x.h - 2;
        if (row < 1 || col >= x.w - 1)
            continue;
        if (width < 1)
            width = 1;
        if (col + width > x.w - 1)
            width = x.w - 1 - col;
        if (c->kind == DLGCTL_STATIC) {
            // Leading blanks take half a cell each, as in the proportional
            // font the dialogs were laid out for.
            const char* text = c->text;
            int blanks = 0;
            while (text[blanks] == ' ')
                blanks++;
            col += blanks / 2;
            if (col < next_free[row])
                col = next_free[row];
            if (col < x.w - 1)
                next_free[row] = col + put_text(b, x.y + row, x.x + col, text + blanks,
                                                x.w - 1 - col, PAL_BLACK, PAL_LIGHT_GREY, TRUE);
        } else if (c->kind == DLGCTL_EDIT) {
            int len = (int)strlen(c->text);
            int caret = c->caret < 0 ? 0 : (c->caret > len ? len : c->caret);
            int first = caret >= width ? caret - width + 1 : 0;
            for (int k = 0; k < width; k++) {
                BYTE ch = first + k < len ? (BYTE)c->text[first + k] : (BYTE)' ';
                put_cell(b, x.y + row, x.x + col + k, ch, PAL_BLACK, PAL_WHITE, 0);
            }
        } else if (c->kind == DLGCTL_BUTTON) {
            draw_button(b, x.y + row, x.x + col, width, c->text, c->focused);
        } else if (c->kind == DLGCTL_ICON) {
            put_cell(b, x.y + row, x.x + col, 0x04, PAL_BLUE, PAL_LIGHT_GREY, 0);
        }
    }
}

// The system menu at the window's top-left corner, the selected item lit.
static void draw_menu(Boxes* b, const ModalView* m)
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
    Box x = {0, 0, m->item_count + 2 > b->rows ? b->rows : m->item_count + 2,
             w > b->cols ? b->cols : w};
    draw_frame(b, &x, "");
    for (int i = 0; i < m->item_count && i + 1 < x.h - 1; i++) {
        const ModalMenuItem* it = &m->items[i];
        if (it->separator) {
            put_cell(b, i + 1, 0, TEE_L, PAL_BLACK, PAL_LIGHT_GREY, 0);
            for (int c = 1; c < x.w - 1; c++)
                put_cell(b, i + 1, c, LINE_H, PAL_BLACK, PAL_LIGHT_GREY, 0);
            put_cell(b, i + 1, x.w - 1, TEE_R, PAL_BLACK, PAL_LIGHT_GREY, 0);
            continue;
        }
        BOOL sel = i == m->selected;
        int fg =
            it->grayed ? (sel ? PAL_LIGHT_GREY : PAL_DARK_GREY) : (sel ? PAL_WHITE : PAL_BLACK);
        int bg = sel ? PAL_BLUE : PAL_LIGHT_GREY;
        for (int c = 1; c < x.w - 1; c++)
            put_cell(b, i + 1, c, ' ', fg, bg, 0);
        char label[64];
        snprintf(label, sizeof label, "%s", it->text);
        char* tab = strchr(label, '\t');
        if (tab)
            *tab = 0;
        put_text(b, i + 1, 2, label, x.w - 4, fg, bg, TRUE);
        if (tab)
            put_text(b, i + 1, x.w - 2 - (int)strlen(tab + 1), tab + 1, accel_w, fg, bg, FALSE);
    }
}

// Lays the modal things over a window of COLS x ROWS text cells.
static void compose_boxes(Boxes* b, int cols, int rows)
{
    memset(b, 0, sizeof *b);
    b->cols = cols < BOX_MAX_COLS ? cols : BOX_MAX_COLS;
    b->rows = rows < BOX_MAX_ROWS ? rows : BOX_MAX_ROWS;
    int count = ViewModalCount();
    for (int i = 0; i < count; i++) {
        ModalView m;
        if (!ViewModal(i, &m))
            continue;
        if (m.kind == MODAL_MESSAGEBOX)
            draw_message_box(b, &m);
        else if (m.kind == MODAL_DIALOG)
            draw_dialog(b, &m);
        else if (m.kind == MODAL_MENU)
            draw_menu(b, &m);
    }
}

// ---- The image ------------------------------------------------------------------------

// Stores colour C at pixel P of an RGB image.
static void put_rgb(unsigned char* p, COLORREF c)
{
    p[0] = GetRValue(c);
    p[1] = GetGValue(c);
    p[2] = GetBValue(c);
}

int picture_write(HWND hwnd, const char* path, char* why, size_t size)
{
    int width = 0, height = 0, cols = 0, rows = 0;
    if (picture.font_count == 0) {
        snprintf(why, size, "no font is loaded");
        return 0;
    }
    if (!hwnd || !ViewReadPixels(hwnd, nullptr, 0, 0, &width, &height) || width <= 0 ||
        height <= 0 || !ViewReadText(hwnd, nullptr, 0, 0, &cols, &rows)) {
        snprintf(why, size, "there is no window to show");
        return 0;
    }
    ViewPixel* pixels = (ViewPixel*)malloc((size_t)width * (size_t)height * sizeof *pixels);
    unsigned char* image = (unsigned char*)malloc((size_t)width * (size_t)height * 3);
    if (!pixels || !image) {
        free(pixels);
        free(image);
        snprintf(why, size, "out of memory for a picture of %dx%d pixels", width, height);
        return 0;
    }
    ViewReadPixels(hwnd, pixels, width, height, &width, &height);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ViewCellOrigin(hwnd, 0, 0, &x0, &y0);
    ViewCellOrigin(hwnd, 1, 1, &x1, &y1);
    int cw = x1 - x0 > 0 ? x1 - x0 : 8, chh = y1 - y0 > 0 ? y1 - y0 : 16;
    const Font* font = font_for(chh);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const ViewPixel* p = &pixels[(size_t)y * (size_t)width + (size_t)x];
            int on = lit(font, p->ch, p->gx, p->gy, cw, chh);
            put_rgb(image + ((size_t)y * (size_t)width + (size_t)x) * 3, on ? p->fg : p->bg);
        }
    Boxes* b = &picture.boxes;
    compose_boxes(b, cols, rows);
    for (int r = 0; r < b->rows; r++)
        for (int c = 0; c < b->cols; c++) {
            const BoxCell* cell = &b->cells[r][c];
            if (!cell->used)
                continue;
            int left, top, right, bottom;
            ViewCellOrigin(hwnd, c, r, &left, &top);
            ViewCellOrigin(hwnd, c + 1, r + 1, &right, &bottom);
            int w = right - left, h = bottom - top;
            for (int y = top > 0 ? top : 0; y < bottom && y < height; y++)
                for (int x = left > 0 ? left : 0; x < right && x < width; x++) {
                    int gy = y - top, on = lit(font, cell->ch, x - left, gy, w, h);
                    if (cell->underline && gy == h - 2)
                        on = 1;
                    put_rgb(image + ((size_t)y * (size_t)width + (size_t)x) * 3,
                            ViewPaletteColor(on ? cell->fg : cell->bg));
                }
        }
    free(pixels);
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)width;
    png.height = (png_uint_32)height;
    png.format = PNG_FORMAT_RGB;
    char reason[600];
    int loaded = picture_libs_load(reason, sizeof reason);
    // The file is written as the host's rules say: a read-only one is refused.
    FILE* f = loaded ? host_fopen_write(path, "wb") : nullptr;
    int ok = f && png_image_write_to_stdio(&png, f, 0, image, width * 3, nullptr);
    int e = errno;
    if (f && fclose(f) != 0 && ok) {
        ok = 0;
        e = errno;
    }
    if (!ok)
        snprintf(why, size, "cannot write the picture %s: %s", path,
                 !loaded                 ? reason
                 : !f || !png.message[0] ? strerror(e)
                                         : png.message);
    if (loaded)
        png_image_free(&png);
    free(image);
    return ok;
}

// ---- The request ------------------------------------------------------------------------

void picture_reset(void)
{
    free_fonts();
    // Every field before the boxes: clearing those too would touch their
    // pages in every run, most of which take no picture.
    memset(&picture, 0, offsetof(PictureState, boxes));
}

// 1 when the picture PATH can be written at the end: its directory exists
// and it is not a read-only file; else 0 with the reason in WHY.
static int picture_path_usable(const char* path, char* why, size_t size)
{
    char dir[4096];
    const char* slash = strrchr(path, '/');
    if (!slash)
        snprintf(dir, sizeof dir, ".");
    else
        snprintf(dir, sizeof dir, "%.*s", slash == path ? 1 : (int)(slash - path), path);
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        snprintf(why, size, "%s: cannot write the picture %s: its directory %s does not exist",
                 PICTURE_FILE_VARIABLE, path, dir);
        return 0;
    }
    if (host_is_read_only(path)) {
        snprintf(why, size, "%s: cannot write the picture %s: the file is read-only",
                 PICTURE_FILE_VARIABLE, path);
        return 0;
    }
    return 1;
}

int picture_setup(char* why, size_t size)
{
    picture_reset();
    picture.at = -1;
    const char* file = getenv(PICTURE_FILE_VARIABLE);
    const char* at = getenv(PICTURE_AT_VARIABLE);
    if (!file || !*file) {
        if (at && *at) {
            snprintf(why, size, "%s is set but %s names no file", PICTURE_AT_VARIABLE,
                     PICTURE_FILE_VARIABLE);
            return 0;
        }
        return 1;
    }
    if (strlen(file) >= sizeof picture.path) {
        snprintf(why, size, "%s is too long a path", PICTURE_FILE_VARIABLE);
        return 0;
    }
    if (at && *at) {
        char* end = nullptr;
        errno = 0;
        long n = strtol(at, &end, 10);
        if (errno || *end || n < 0 || at[0] < '0' || at[0] > '9') {
            snprintf(why, size, "%s=%s is not a number of keys", PICTURE_AT_VARIABLE, at);
            return 0;
        }
        picture.at = n;
    }
    const char* menu = getenv(PICTURE_MENU_VARIABLE);
    if (menu && *menu) {
        if (strcmp(menu, "1") != 0 || picture.at < 0) {
            snprintf(why, size, "%s=%s: only 1 is known, and only with %s", PICTURE_MENU_VARIABLE,
                     menu, PICTURE_AT_VARIABLE);
            return 0;
        }
        picture.menu = 1;
    }
    if (!picture_path_usable(file, why, size))
        return 0;
    const char* font = getenv(PICTURE_FONT_VARIABLE);
    char reason[1024];
    if (!picture_libs_load(reason, sizeof reason)) {
        snprintf(why, size, "%s: %s", PICTURE_FILE_VARIABLE, reason);
        return 0;
    }
    if (!picture_load_fonts(font && *font ? font : nullptr, reason, sizeof reason)) {
        snprintf(why, size, "%s: %s", PICTURE_FILE_VARIABLE, reason);
        picture_reset();
        return 0;
    }
    snprintf(picture.path, sizeof picture.path, "%s", file);
    return 1;
}

// Takes the picture of HWND now, once; a failure is reported on standard error.
static void take(HWND hwnd)
{
    picture.taken = 1;
    char why[1200];
    if (!picture_write(hwnd, picture.path, why, sizeof why)) {
        fflush(stdout);
        fprintf(stderr, "termpane: %s: %s\n", PICTURE_FILE_VARIABLE, why);
        fflush(stderr);
    }
}

int picture_at_wait(long keys_read, KeyEvent* press)
{
    if (!picture.path[0] || picture.taken || picture.at < 0)
        return 0;
    if (keys_read >= 0 && keys_read < picture.at)
        return 0;
    if (picture.menu && !picture.menu_opened) {
        picture.menu_opened = 1;
        *press = KeyEvent{VK_SPACE, SCAN_SPACE, FALSE, KEYMOD_ALT, ' '};
        return 1;
    }
    take(ViewMainWindow());
    return 0;
}

void picture_at_final(HWND hwnd)
{
    if (picture.path[0] && !picture.taken)
        take(hwnd);
}
