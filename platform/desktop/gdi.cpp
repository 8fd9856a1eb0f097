// GDI of the virtual desktop: GDI objects (stock and created brushes, fonts,
// regions), device contexts with mapping modes, LPtoDP/DPtoLP, TextOut into
// a window's pixel surface, ScrollDC, invalidation and BeginPaint/EndPaint.
// Mapping rounds half away from zero: x' = (x - wox) * vex / wex + vox.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/desktop/desktop.h"

// ---- Regions -------------------------------------------------------------------

BOOL rect_empty(const RECT* r)
{
    return r->right <= r->left || r->bottom <= r->top;
}

BOOL rect_intersect(RECT* out, const RECT* a, const RECT* b)
{
    RECT r = {a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
              a->right < b->right ? a->right : b->right,
              a->bottom < b->bottom ? a->bottom : b->bottom};
    if (rect_empty(&r))
        r = RECT{0, 0, 0, 0};
    *out = r;
    return !rect_empty(&r);
}

void region_clear(Region* r)
{
    r->count = 0;
}

BOOL region_box(const Region* r, RECT* box)
{
    *box = RECT{0, 0, 0, 0};
    if (r->count == 0)
        return FALSE;
    *box = r->rects[0];
    for (int i = 1; i < r->count; i++) {
        const RECT* q = &r->rects[i];
        box->left = q->left < box->left ? q->left : box->left;
        box->top = q->top < box->top ? q->top : box->top;
        box->right = q->right > box->right ? q->right : box->right;
        box->bottom = q->bottom > box->bottom ? q->bottom : box->bottom;
    }
    return TRUE;
}

// Whether A lies inside B.
static BOOL rect_inside(const RECT* a, const RECT* b)
{
    return a->left >= b->left && a->top >= b->top && a->right <= b->right && a->bottom <= b->bottom;
}

void region_add(Region* r, const RECT* rect)
{
    if (rect_empty(rect))
        return;
    for (int i = 0; i < r->count; i++)
        if (rect_inside(rect, &r->rects[i]))
            return;
    int kept = 0;
    for (int i = 0; i < r->count; i++)
        if (!rect_inside(&r->rects[i], rect))
            r->rects[kept++] = r->rects[i];
    r->count = kept;
    if (r->count == REGION_MAX_RECTS) {
        RECT box;
        region_box(r, &box);
        r->rects[0] = box;
        r->count = 1;
        region_add(r, rect);
        return;
    }
    r->rects[r->count++] = *rect;
}

void region_union(Region* dest, const Region* src)
{
    Region copy = *src;
    for (int i = 0; i < copy.count; i++)
        region_add(dest, &copy.rects[i]);
}

// The region type of R for the region calls.
static int region_type(const Region* r)
{
    return r->count == 0 ? NULLREGION : r->count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// ---- Colours ---------------------------------------------------------------------

// The 16 colours of the text palette, first in the colour table.
static const COLORREF palette[16] = {
    RGB(0, 0, 0),       RGB(0, 0, 128),   RGB(0, 128, 0),   RGB(0, 128, 128),
    RGB(128, 0, 0),     RGB(128, 0, 128), RGB(128, 128, 0), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(0, 0, 255),   RGB(0, 255, 0),   RGB(0, 255, 255),
    RGB(255, 0, 0),     RGB(255, 0, 255), RGB(255, 255, 0), RGB(255, 255, 255),
};

COLORREF ViewPaletteColor(int index)
{
    return palette[index & 15];
}

BYTE color_index(COLORREF color)
{
    color &= 0xFFFFFF;
    if (desktop.color_count == 0) {
        memcpy(desktop.colors, palette, sizeof palette);
        desktop.color_count = 16;
    }
    for (int i = 0; i < desktop.color_count; i++)
        if (desktop.colors[i] == color)
            return (BYTE)i;
    if (desktop.color_count < DESKTOP_MAX_COLORS) {
        desktop.colors[desktop.color_count] = color;
        return (BYTE)desktop.color_count++;
    }
    return 0; // the table is full: such colours show as black
}

COLORREF color_of_index(BYTE index)
{
    if (desktop.color_count == 0)
        color_index(0);
    return index < desktop.color_count ? desktop.colors[index] : 0;
}

// ---- Surfaces ---------------------------------------------------------------------

// The count of rows showing a row buffer, kept just before its pixels.
typedef struct RowHead {
    int refs;
    int unused; // keeps the pixels eight bytes into the block
} RowHead;

// The head of a row buffer.
static RowHead* row_head(Pixel* row)
{
    return (RowHead*)row - 1;
}

// A row buffer of WIDTH pixels (at least one) shown by one row; null when
// memory is short. Its pixels are not set.
static Pixel* row_alloc(int width)
{
    RowHead* h =
        (RowHead*)malloc(sizeof(RowHead) + (size_t)(width > 0 ? width : 1) * sizeof(Pixel));
    if (!h)
        return nullptr;
    h->refs = 1;
    return (Pixel*)(h + 1);
}

// One row of S stops showing ROW: a buffer nobody shows goes to the spares.
static void row_release(Surface* s, Pixel* row)
{
    RowHead* h = row_head(row);
    if (--h->refs > 0)
        return;
    if (s->spare && s->spare_count < s->height)
        s->spare[s->spare_count++] = row;
    else
        free(h);
}

// A buffer for S that no row shows yet (a spare, else a new one); null when
// memory is short. Its pixels are not set.
static Pixel* row_take(Surface* s)
{
    Pixel* row = s->spare_count > 0 ? s->spare[--s->spare_count] : row_alloc(s->width);
    if (row)
        row_head(row)->refs = 0;
    return row;
}

static void copy_glyph_row(Pixel* dest, const Pixel* src, LONG n, BYTE from, BYTE to);

// The glyph row that the pixels of band B hold in the buffer ROW.
static BYTE band_stored(const Pixel* row, RowBand b)
{
    return row[b.left].gy;
}

// Gives the pixels of band B in ROW, a buffer of its row's own, the band's glyph row.
static void band_flatten(Pixel* row, RowBand b)
{
    if (b.left < b.right)
        copy_glyph_row(&row[b.left], &row[b.left], b.right - b.left, band_stored(row, b), b.gy);
}

// Row Y of S, ready to be drawn on: a shared row first gets a buffer of its
// own (a spare, else a new one), with its pixels as it shows them unless the
// drawing covers the whole row (WHOLE). Null when memory is short: the row
// is not drawn.
static Pixel* own_row(Surface* s, int y, BOOL whole)
{
    Pixel* row = s->rows[y];
    RowBand b = s->bands[y];
    s->bands[y] = RowBand{0, 0, 0};
    if (row_head(row)->refs == 1) {
        if (!whole)
            band_flatten(row, b);
        return row;
    }
    Pixel* mine = row_take(s);
    if (!mine) {
        s->bands[y] = b;
        return nullptr;
    }
    row_head(mine)->refs = 1;
    if (!whole) {
        memcpy(mine, row, (size_t)s->width * sizeof(Pixel));
        band_flatten(mine, b);
    }
    row_head(row)->refs--;
    s->rows[y] = mine;
    return mine;
}

// Row Y of S shows the pixels of row FROM, sharing its buffer.
static void row_share(Surface* s, int y, int from)
{
    s->bands[y] = s->bands[from];
    if (s->rows[y] == s->rows[from])
        return;
    row_release(s, s->rows[y]);
    s->rows[y] = s->rows[from];
    row_head(s->rows[y])->refs++;
}

// Rows A and B of S trade what they show.
static void row_swap(Surface* s, int a, int b)
{
    Pixel* t = s->rows[a];
    s->rows[a] = s->rows[b];
    s->rows[b] = t;
    RowBand u = s->bands[a];
    s->bands[a] = s->bands[b];
    s->bands[b] = u;
}

// Rows FIRST..END of S take what the rows K further down showed, and the K
// rows before END what the first K showed: the rows turn up by K, with
// their bands.
static void rows_rotate(Surface* s, int first, int end, int k)
{
    enum { ROTATE_CHUNK = 64 };
    int n = end - first;
    if (k <= 0 || k >= n)
        return;
    if (k > ROTATE_CHUNK && n - k > ROTATE_CHUNK) {
        // Many rows both ways: the reversals need no room of their own.
        for (int i = first, j = first + k - 1; i < j; i++, j--)
            row_swap(s, i, j);
        for (int i = first + k, j = end - 1; i < j; i++, j--)
            row_swap(s, i, j);
        for (int i = first, j = end - 1; i < j; i++, j--)
            row_swap(s, i, j);
        return;
    }
    Pixel* rows[ROTATE_CHUNK];
    RowBand bands[ROTATE_CHUNK];
    if (k <= ROTATE_CHUNK) {
        memcpy(rows, &s->rows[first], (size_t)k * sizeof rows[0]);
        memcpy(bands, &s->bands[first], (size_t)k * sizeof bands[0]);
        memmove(&s->rows[first], &s->rows[first + k], (size_t)(n - k) * sizeof rows[0]);
        memmove(&s->bands[first], &s->bands[first + k], (size_t)(n - k) * sizeof bands[0]);
        memcpy(&s->rows[end - k], rows, (size_t)k * sizeof rows[0]);
        memcpy(&s->bands[end - k], bands, (size_t)k * sizeof bands[0]);
    } else {
        int m = n - k; // the rows that move up, after the K that go down
        memcpy(rows, &s->rows[first + k], (size_t)m * sizeof rows[0]);
        memcpy(bands, &s->bands[first + k], (size_t)m * sizeof bands[0]);
        memmove(&s->rows[first + m], &s->rows[first], (size_t)k * sizeof rows[0]);
        memmove(&s->bands[first + m], &s->bands[first], (size_t)k * sizeof bands[0]);
        memcpy(&s->rows[first], rows, (size_t)m * sizeof rows[0]);
        memcpy(&s->bands[first], bands, (size_t)m * sizeof bands[0]);
    }
}

// Copies N pixels of row SY of S from column SX to DEST, as the row shows them.
static void copy_shown(const Surface* s, Pixel* dest, int sy, LONG sx, LONG n)
{
    RowBand b = s->bands[sy];
    LONG from = b.left > sx ? b.left : sx, to = b.right < sx + n ? b.right : sx + n;
    BYTE stored = from < to ? band_stored(s->rows[sy], b) : 0;
    memmove(dest, &s->rows[sy][sx], (size_t)n * sizeof(Pixel));
    if (from < to)
        copy_glyph_row(&dest[from - sx], &dest[from - sx], to - from, stored, b.gy);
}

// Forgets the line S keeps, giving back its buffer.
static void line_drop(Surface* s)
{
    if (s->line.buffer)
        row_release(s, s->line.buffer);
    s->line.buffer = nullptr;
}

void surface_free(Surface* s)
{
    line_drop(s);
    if (s->rows) {
        for (int y = 0; y < s->height; y++)
            if (--row_head(s->rows[y])->refs == 0)
                free(row_head(s->rows[y]));
        free(s->rows);
    }
    for (int i = 0; i < s->spare_count; i++)
        free(row_head(s->spare[i]));
    free(s->spare);
    free(s->bands);
    s->rows = nullptr;
    s->bands = nullptr;
    s->spare = nullptr;
    s->spare_count = 0;
    s->width = s->height = 0;
}

// Sets the N pixels from P on to VALUE: one pixel, then doubling copies.
static void fill_pixels(Pixel* p, int n, Pixel value)
{
    if (n <= 0)
        return;
    p[0] = value;
    int done = 1;
    while (done < n) {
        int k = done < n - done ? done : n - done;
        memcpy(p + done, p, (size_t)k * sizeof(Pixel));
        done += k;
    }
}

// A new row of WIDTH pixels (at least one): the first KEEP as row Y of OLD
// shows them, the rest BG.
static Pixel* new_row(const Surface* old, int y, int keep, int width, BYTE bg)
{
    Pixel* row = row_alloc(width);
    if (!row)
        return nullptr;
    if (keep > 0)
        copy_shown(old, row, y, 0, keep);
    fill_pixels(row + (keep > 0 ? keep : 0), width - (keep > 0 ? keep : 0), Pixel{0, bg, bg, 0, 0});
    return row;
}

// Frees the first N rows of ROWS (each shown by that row alone) and ROWS.
static void free_rows(Pixel** rows, int n)
{
    for (int k = 0; k < n; k++)
        free(row_head(rows[k]));
    free(rows);
}

BOOL surface_resize(Surface* s, int width, int height, BYTE bg)
{
    if (width == s->width && height == s->height)
        return TRUE;
    size_t count = height > 0 ? (size_t)height : 1;
    Pixel** rows = (Pixel**)calloc(count, sizeof(Pixel*));
    Pixel** spare = (Pixel**)calloc(count, sizeof(Pixel*));
    RowBand* bands = (RowBand*)calloc(count, sizeof(RowBand));
    if (!rows || !spare || !bands) {
        free(rows);
        free(spare);
        free(bands);
        return FALSE;
    }
    // Every row that keeps pixels is built anew from what it shows, so that
    // a failure leaves the old surface whole and the new one shares nothing
    // with it; the rows that keep nothing all show one blank buffer, and
    // their memory is taken only when they are drawn on.
    int keep_w = width < s->width ? width : s->width;
    int kept = keep_w > 0 ? (height < s->height ? height : s->height) : 0;
    for (int y = 0; y < kept; y++) {
        rows[y] = new_row(s, y, keep_w, width, bg);
        if (!rows[y]) {
            free_rows(rows, y);
            free(spare);
            free(bands);
            return FALSE;
        }
    }
    if (kept < height) {
        Pixel* blank = new_row(s, 0, 0, width, bg);
        if (!blank) {
            free_rows(rows, kept);
            free(spare);
            free(bands);
            return FALSE;
        }
        row_head(blank)->refs = height - kept;
        for (int y = kept; y < height; y++)
            rows[y] = blank;
    }
    TextLayout layout = s->layout;
    surface_free(s);
    s->rows = height > 0 ? rows : nullptr;
    if (height <= 0)
        free(rows);
    s->bands = bands;
    s->spare = spare;
    s->width = width;
    s->height = height;
    s->layout = layout;
    return TRUE;
}

// ---- GDI objects ---------------------------------------------------------------

// Stock objects occupy the first slots, at their GetStockObject index.
enum { STOCK_COUNT = SYSTEM_FONT + 1 };

GdiObject* object_of(HGDIOBJ handle, int kind)
{
    uintptr_t v = (uintptr_t)handle;
    if (v < 1 || v > DESKTOP_MAX_OBJECTS)
        return nullptr;
    GdiObject* o = &desktop.objects[v - 1];
    if (o->kind == OBJ_NONE || (kind != OBJ_NONE && o->kind != kind))
        return nullptr;
    return o;
}

HGDIOBJ object_new(int kind)
{
    for (int i = STOCK_COUNT; i < DESKTOP_MAX_OBJECTS; i++)
        if (desktop.objects[i].kind == OBJ_NONE) {
            memset(&desktop.objects[i], 0, sizeof desktop.objects[i]);
            desktop.objects[i].kind = kind;
            return (HGDIOBJ)(uintptr_t)(i + 1);
        }
    return nullptr;
}

// One stock object.
static void make_stock(int index, int kind, COLORREF color, LONG font_w, LONG font_h)
{
    GdiObject* o = &desktop.objects[index];
    o->kind = kind;
    o->stock = TRUE;
    o->color = color;
    o->font_w = font_w;
    o->font_h = font_h;
}

void gdi_reset_stock(void)
{
    make_stock(WHITE_BRUSH, OBJ_BRUSH, RGB(255, 255, 255), 0, 0);
    make_stock(LTGRAY_BRUSH, OBJ_BRUSH, RGB(192, 192, 192), 0, 0);
    make_stock(GRAY_BRUSH, OBJ_BRUSH, RGB(128, 128, 128), 0, 0);
    make_stock(DKGRAY_BRUSH, OBJ_BRUSH, RGB(64, 64, 64), 0, 0);
    make_stock(BLACK_BRUSH, OBJ_BRUSH, RGB(0, 0, 0), 0, 0);
    make_stock(NULL_BRUSH, OBJ_BRUSH, 0, 0, 0);
    desktop.objects[NULL_BRUSH].null_brush = TRUE;
    make_stock(WHITE_PEN, OBJ_PEN, RGB(255, 255, 255), 0, 0);
    make_stock(BLACK_PEN, OBJ_PEN, RGB(0, 0, 0), 0, 0);
    make_stock(8, OBJ_PEN, 0, 0, 0); // the null pen
    make_stock(9, OBJ_FONT, 0, SYSTEM_FONT_WIDTH, SYSTEM_FONT_HEIGHT);
    make_stock(OEM_FIXED_FONT, OBJ_FONT, 0, SYSTEM_FONT_WIDTH, SYSTEM_FONT_HEIGHT);
    make_stock(ANSI_FIXED_FONT, OBJ_FONT, 0, SYSTEM_FONT_WIDTH, SYSTEM_FONT_HEIGHT);
    make_stock(12, OBJ_FONT, 0, SYSTEM_FONT_WIDTH, SYSTEM_FONT_HEIGHT);
    make_stock(SYSTEM_FONT, OBJ_FONT, 0, SYSTEM_FONT_WIDTH, SYSTEM_FONT_HEIGHT);
    color_index(0);
}

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index >= STOCK_COUNT)
        return nullptr;
    return (HGDIOBJ)(uintptr_t)(index + 1);
}

BOOL DeleteObject(HGDIOBJ object)
{
    GdiObject* o = object_of(object, OBJ_NONE);
    if (!o || o->stock)
        return FALSE;
    for (int i = 0; i < DESKTOP_MAX_DCS; i++) {
        DeviceContext* dc = &desktop.dcs[i];
        if (dc->used && (dc->font == object || dc->brush == object))
            return FALSE; // still selected
    }
    memset(o, 0, sizeof *o);
    return TRUE;
}

HFONT CreateFont(int height, int width, int, int, int, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE,
                 BYTE, LPCSTR)
{
    HGDIOBJ h = object_new(OBJ_FONT);
    GdiObject* o = object_of(h, OBJ_FONT);
    if (!o)
        return 0;
    LONG fh = height < 0 ? -height : height;
    if (fh == 0)
        fh = SYSTEM_FONT_HEIGHT;
    LONG fw = width < 0 ? -width : width;
    if (fw == 0)
        fw = fh / 2 > 0 ? fh / 2 : 1;
    o->font_w = fw;
    o->font_h = fh;
    return (HFONT)h;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    HGDIOBJ h = object_new(OBJ_REGION);
    GdiObject* o = object_of(h, OBJ_REGION);
    if (!o)
        return 0;
    RECT r = {left, top, right, bottom};
    region_add(&o->region, &r);
    return (HRGN)h;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode)
{
    GdiObject* d = object_of(dest, OBJ_REGION);
    GdiObject* ra = object_of(a, OBJ_REGION);
    GdiObject* rb = object_of(b, OBJ_REGION);
    if (!d || !ra || mode != RGN_OR || !rb)
        return ERROR;
    Region result = ra->region;
    region_union(&result, &rb->region);
    d->region = result;
    return region_type(&d->region);
}

int GetRgnBox(HRGN region, RECT* rect)
{
    GdiObject* o = object_of(region, OBJ_REGION);
    if (!o)
        return ERROR;
    region_box(&o->region, rect);
    return region_type(&o->region);
}

// ---- Device contexts -------------------------------------------------------------

// The context of a handle, or null.
static DeviceContext* dc_of(HDC hdc)
{
    uintptr_t v = (uintptr_t)hdc;
    if (v < 1 || v > DESKTOP_MAX_DCS)
        return nullptr;
    DeviceContext* dc = &desktop.dcs[v - 1];
    return dc->used ? dc : nullptr;
}

// A fresh context on HWND's client area with the default attributes.
static HDC dc_new(HWND hwnd)
{
    desktop.activity++; // the program draws: not an idle poll
    if (!window_of(hwnd))
        return 0;
    for (int i = 0; i < DESKTOP_MAX_DCS; i++) {
        DeviceContext* dc = &desktop.dcs[i];
        if (dc->used)
            continue;
        memset(dc, 0, sizeof *dc);
        dc->used = TRUE;
        dc->hwnd = hwnd;
        dc->mode = MM_TEXT;
        dc->wex = dc->wey = dc->vex = dc->vey = 1;
        dc->text_color = RGB(0, 0, 0);
        dc->back_color = RGB(255, 255, 255);
        dc->bk_mode = OPAQUE;
        dc->font = GetStockObject(SYSTEM_FONT);
        dc->brush = GetStockObject(WHITE_BRUSH);
        dc->pen = GetStockObject(BLACK_PEN);
        return (HDC)(uintptr_t)(i + 1);
    }
    return 0;
}

HDC GetDC(HWND hwnd)
{
    return dc_new(hwnd ? hwnd : GetDesktopWindow());
}

int ReleaseDC(HWND, HDC hdc)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc)
        return 0;
    dc->used = FALSE;
    return 1;
}

HDC desktop_control_dc(HWND hwnd)
{
    return dc_new(hwnd);
}

BOOL desktop_dc_colors(HDC hdc, COLORREF* text, COLORREF* back)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc)
        return FALSE;
    *text = dc->text_color;
    *back = dc->back_color;
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    DeviceContext* dc = dc_of(hdc);
    GdiObject* o = object_of(object, OBJ_NONE);
    if (!dc || !o)
        return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->kind) {
    case OBJ_FONT:
        old = dc->font;
        dc->font = object;
        break;
    case OBJ_BRUSH:
        old = dc->brush;
        dc->brush = object;
        break;
    case OBJ_PEN:
        old = dc->pen;
        dc->pen = object;
        break;
    default:
        return (HGDIOBJ)(uintptr_t)SIMPLEREGION; // selecting a region clips; not needed
    }
    return old;
}

int SetMapMode(HDC hdc, int mode)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc || (mode != MM_TEXT && mode != MM_ANISOTROPIC))
        return 0;
    int old = dc->mode;
    dc->mode = mode;
    if (mode == MM_TEXT)
        dc->wex = dc->wey = dc->vex = dc->vey = 1;
    return old;
}

int GetMapMode(HDC hdc)
{
    DeviceContext* dc = dc_of(hdc);
    return dc ? dc->mode : 0;
}

// Packs a point as the origin and extent calls return it.
static DWORD pack(LONG x, LONG y)
{
    return (DWORD)MAKELONG((WORD)x, (WORD)y);
}

DWORD SetWindowOrg(HDC hdc, int x, int y)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc)
        return 0;
    DWORD old = pack(dc->wox, dc->woy);
    dc->wox = x;
    dc->woy = y;
    return old;
}

DWORD SetViewportOrg(HDC hdc, int x, int y)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc)
        return 0;
    DWORD old = pack(dc->vox, dc->voy);
    dc->vox = x;
    dc->voy = y;
    return old;
}

DWORD SetWindowExt(HDC hdc, int x, int y)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc)
        return 0;
    DWORD old = pack(dc->wex, dc->wey);
    if (dc->mode == MM_ANISOTROPIC && x != 0 && y != 0) {
        dc->wex = x;
        dc->wey = y;
    }
    return old;
}

DWORD SetViewportExt(HDC hdc, int x, int y)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc)
        return 0;
    DWORD old = pack(dc->vex, dc->vey);
    if (dc->mode == MM_ANISOTROPIC && x != 0 && y != 0) {
        dc->vex = x;
        dc->vey = y;
    }
    return old;
}

// N * NUM / DEN rounded half away from zero.
static LONG scale_round(int64_t n, int64_t num, int64_t den)
{
    if (den < 0) {
        den = -den;
        num = -num;
    }
    int64_t p = n * num;
    int64_t q = p >= 0 ? (2 * p + den) / (2 * den) : -((-2 * p + den) / (2 * den));
    return (LONG)q;
}

LONG map_x(const DeviceContext* dc, LONG x)
{
    return scale_round(x - dc->wox, dc->vex, dc->wex) + dc->vox;
}
LONG map_y(const DeviceContext* dc, LONG y)
{
    return scale_round(y - dc->woy, dc->vey, dc->wey) + dc->voy;
}

BOOL LPtoDP(HDC hdc, POINT* points, int count)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc || !points)
        return FALSE;
    for (int i = 0; i < count; i++) {
        points[i].x = map_x(dc, points[i].x);
        points[i].y = map_y(dc, points[i].y);
    }
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* points, int count)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc || !points)
        return FALSE;
    for (int i = 0; i < count; i++) {
        points[i].x = scale_round(points[i].x - dc->vox, dc->wex, dc->vex) + dc->wox;
        points[i].y = scale_round(points[i].y - dc->voy, dc->wey, dc->vey) + dc->woy;
    }
    return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc)
        return 0;
    COLORREF old = dc->text_color;
    dc->text_color = color;
    return old;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc)
        return 0;
    COLORREF old = dc->back_color;
    dc->back_color = color;
    return old;
}

int SetBkMode(HDC hdc, int mode)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc)
        return 0;
    int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}

// The surface a context draws on and the device rectangle it may touch.
static Surface* dc_surface(DeviceContext* dc, RECT* limit)
{
    Window* w = window_of(dc->hwnd);
    if (!w || !w->surface.rows)
        return nullptr;
    *limit = RECT{0, 0, w->surface.width, w->surface.height};
    if (dc->paint)
        rect_intersect(limit, limit, &dc->clip);
    return &w->surface;
}

// Records the text grid of a TextOut for the view.
static void note_layout(Surface* s, const DeviceContext* dc, const GdiObject* font)
{
    TextLayout* l = &s->layout;
    l->set = TRUE;
    l->mode = dc->mode;
    l->wox = dc->wox;
    l->woy = dc->woy;
    l->wex = dc->wex;
    l->wey = dc->wey;
    l->vox = dc->vox;
    l->voy = dc->voy;
    l->vex = dc->vex;
    l->vey = dc->vey;
    l->font_w = font->font_w;
    l->font_h = font->font_h;
}

// A device rectangle from two mapped corners, whatever their order.
static RECT device_rect(LONG x0, LONG y0, LONG x1, LONG y1)
{
    RECT r = {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0};
    return r;
}

// The largest position inside a glyph cell that a pixel records.
enum { GLYPH_OFFSET_MAX = 255 };

// The position of a pixel inside its glyph cell, as a pixel records it.
static BYTE glyph_offset(LONG d)
{
    return (BYTE)(d > GLYPH_OFFSET_MAX ? GLYPH_OFFSET_MAX : d);
}

// Writes the pixels of one cell (device columns LEFT..RIGHT) that fall into
// [X0, X1) of ROW, keeping their background.
static void transparent_span(Pixel* row, LONG left, LONG right, LONG x0, LONG x1, Pixel value)
{
    LONG from = left > x0 ? left : x0, to = right < x1 ? right : x1;
    for (LONG x = from; x < to; x++) {
        Pixel* p = &row[x];
        p->ch = value.ch;
        p->fg = value.fg;
        p->gx = glyph_offset(x - left);
        p->gy = value.gy;
    }
}

// Writes the pixels of one cell (device columns LEFT..RIGHT) that fall into
// [X0, X1) of ROW with their background: each pixel but the last as eight
// bytes whose last three the next pixel writes over, the last on its own.
static void opaque_span(Pixel* row, LONG left, LONG right, LONG x0, LONG x1, Pixel value)
{
    LONG from = left > x0 ? left : x0, to = right < x1 ? right : x1;
    if (from >= to)
        return;
    BYTE image[8] = {0}, unit[8] = {0};
    value.gx = 0;
    memcpy(image, &value, sizeof value);
    unit[offsetof(Pixel, gx)] = 1;
    uint64_t base, step;
    memcpy(&base, image, sizeof base);
    memcpy(&step, unit, sizeof step);
    // The glyph column counts up by one a pixel until it stays at its limit.
    BYTE* p = (BYTE*)&row[from];
    uint64_t u = base + step * glyph_offset(from - left);
    LONG x = from, counting = left + GLYPH_OFFSET_MAX < to - 1 ? left + GLYPH_OFFSET_MAX : to - 1;
    for (; x < counting; x++, p += sizeof(Pixel), u += step)
        memcpy(p, &u, sizeof u);
    for (; x < to - 1; x++, p += sizeof(Pixel))
        memcpy(p, &u, sizeof u);
    value.gx = glyph_offset(to - 1 - left);
    row[to - 1] = value;
}

// Pixels per block of the word loops below, and the 64-bit words such a
// block takes: eight five-byte pixels fill five words exactly.
enum { PIXEL_BYTES = 5, BLOCK_PIXELS = 8, BLOCK_WORDS = 5, BLOCK_BYTES = BLOCK_WORDS * 8 };
static_assert(sizeof(Pixel) == PIXEL_BYTES && offsetof(Pixel, ch) == 0 &&
                  offsetof(Pixel, gy) == PIXEL_BYTES - 1,
              "a pixel takes five bytes, its character first and its glyph row last");

// The bytes of one field in a block: 0xFF at the field's offset in each pixel.
#define FIELD_MASK_8(a, b, c, d, e)                                                                \
    a, b, c, d, e, a, b, c, d, e, a, b, c, d, e, a, b, c, d, e, a, b, c, d, e, a, b, c, d, e, a,   \
        b, c, d, e, a, b, c, d, e
static const BYTE char_mask[BLOCK_BYTES] = {FIELD_MASK_8(0xFF, 0, 0, 0, 0)};
static const BYTE glyph_row_mask[BLOCK_BYTES] = {FIELD_MASK_8(0, 0, 0, 0, 0xFF)};
#undef FIELD_MASK_8

// The 64-bit word at P, whatever its alignment.
static inline uint64_t load_word(const BYTE* p)
{
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

// Stores W at P, whatever its alignment.
static inline void store_word(BYTE* p, uint64_t w)
{
    memcpy(p, &w, sizeof w);
}

// The words of a block whose pixels all have MASK's field set to VALUE and
// every other byte zero.
static void field_words(const BYTE* mask, BYTE value, uint64_t* words)
{
    uint64_t all = 0x0101010101010101ull * value;
    for (int k = 0; k < BLOCK_WORDS; k++)
        words[k] = load_word(mask + 8 * k) & all;
}

// Copies N pixels from SRC, whose glyph row is FROM, to DEST with their
// glyph row set to TO: whole blocks as 64-bit words, flipping the bits in
// which the two glyph rows differ, the rest pixel by pixel. Written out word
// by word, the loop is fast at any optimisation level: it needs no run-time
// alias check for the compiler to make it wide.
static void copy_glyph_row(Pixel* dest, const Pixel* src, LONG n, BYTE from, BYTE to)
{
    uint64_t f[BLOCK_WORDS];
    field_words(glyph_row_mask, (BYTE)(from ^ to), f);
    uint64_t f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3], f4 = f[4];
    BYTE* d = (BYTE*)dest;
    const BYTE* s = (const BYTE*)src;
    LONG i = 0;
    for (; i + BLOCK_PIXELS <= n; i += BLOCK_PIXELS, d += BLOCK_BYTES, s += BLOCK_BYTES) {
        uint64_t w0 = load_word(s) ^ f0, w1 = load_word(s + 8) ^ f1, w2 = load_word(s + 16) ^ f2;
        uint64_t w3 = load_word(s + 24) ^ f3, w4 = load_word(s + 32) ^ f4;
        store_word(d, w0);
        store_word(d + 8, w1);
        store_word(d + 16, w2);
        store_word(d + 24, w3);
        store_word(d + 32, w4);
    }
    for (; i < n; i++) {
        dest[i] = src[i];
        dest[i].gy = to;
    }
}

// The widest cell, in blocks, that opaque_cells builds from a pattern.
enum { CELL_BLOCKS_MAX = 8 };

// Fills the cells of COUNT characters of TEXT into ROW, side by side from
// device column LEFT, each WIDTH pixels wide (a whole number of blocks, at
// most CELL_BLOCKS_MAX) and all inside the clip: the cell's pixels without
// their character are built once, and each cell is that pattern with its
// character merged in, word by word.
static void opaque_cells(Pixel* row, LONG left, LONG width, int count, LPCSTR text, BYTE fg,
                         BYTE bg, BYTE gy)
{
    int blocks = (int)(width / BLOCK_PIXELS);
    Pixel pattern_pixels[CELL_BLOCKS_MAX * BLOCK_PIXELS];
    for (LONG x = 0; x < width; x++)
        pattern_pixels[x] = Pixel{0, fg, bg, glyph_offset(x), gy};
    uint64_t pattern[CELL_BLOCKS_MAX * BLOCK_WORDS];
    memcpy(pattern, pattern_pixels, (size_t)blocks * BLOCK_BYTES);
    uint64_t ch_mask[BLOCK_WORDS];
    field_words(char_mask, 0xFF, ch_mask);
    BYTE* d = (BYTE*)&row[left];
    for (int i = 0; i < count; i++) {
        uint64_t all = 0x0101010101010101ull * (BYTE)text[i];
        uint64_t c0 = all & ch_mask[0], c1 = all & ch_mask[1], c2 = all & ch_mask[2];
        uint64_t c3 = all & ch_mask[3], c4 = all & ch_mask[4];
        const uint64_t* t = pattern;
        for (int b = 0; b < blocks; b++, t += BLOCK_WORDS, d += BLOCK_BYTES) {
            store_word(d, t[0] | c0);
            store_word(d + 8, t[1] | c1);
            store_word(d + 16, t[2] | c2);
            store_word(d + 24, t[3] | c3);
            store_word(d + 32, t[4] | c4);
        }
    }
}

// Whether the COUNT cells between EDGES, in ascending order, are all WIDTH
// pixels wide with WIDTH a whole number of blocks that opaque_cells takes;
// STEP, when not 0, is the distance between every two neighbouring edges.
static BOOL even_cells(const LONG* edges, int count, LONG step, LONG* width)
{
    *width = edges[1] - edges[0];
    if (*width <= 0 || *width % BLOCK_PIXELS != 0 || *width > CELL_BLOCKS_MAX * BLOCK_PIXELS)
        return FALSE;
    if (step != 0)
        return step == *width;
    int uneven = 0;
    for (int i = 1; i < count; i++)
        uneven |= edges[i + 1] - edges[i] != *width;
    return !uneven;
}

// The buffer that rows R.top..R.bottom of S, a line of text from device row
// TOP, share for opaque text over columns R.left..R.right, with the band
// that the text joins into LEFT, RIGHT; null when the rows are not one line
// (they are then drawn one by one). Whole rows (WHOLE) always become one
// line; other rows when they all show one buffer, either as it is or
// through one band of this line that the text touches. A buffer other rows
// show too is first copied.
static Pixel* line_buffer(Surface* s, const RECT* r, LONG top, BOOL whole, LONG* left, LONG* right)
{
    int first = (int)r->top, n = (int)(r->bottom - r->top);
    if (n < 2)
        return nullptr;
    Pixel* row = s->rows[first];
    BOOL same = TRUE;
    for (int y = first + 1; y < first + n && same; y++)
        same = s->rows[y] == row;
    if (whole) {
        *left = 0;
        *right = s->width;
        if (same && row_head(row)->refs == n)
            return row;
        Pixel* mine = row_take(s);
        if (!mine)
            return nullptr;
        for (int y = first; y < first + n; y++) {
            Pixel* old = s->rows[y];
            s->rows[y] = mine;
            row_head(mine)->refs++;
            row_release(s, old);
        }
        return mine;
    }
    if (!same)
        return nullptr;
    RowBand b = s->bands[first];
    if (b.left < b.right) {
        // The text joins the band only when it touches it and the rows show
        // it with this line's glyph rows.
        if (r->left > b.right || r->right < b.left ||
            band_stored(row, b) != glyph_offset(r->top - top))
            return nullptr;
        for (int y = first; y < first + n; y++) {
            const RowBand* c = &s->bands[y];
            if (c->left != b.left || c->right != b.right || c->gy != glyph_offset(y - top))
                return nullptr;
        }
        *left = b.left < r->left ? b.left : r->left;
        *right = b.right > r->right ? b.right : r->right;
    } else {
        for (int y = first + 1; y < first + n; y++)
            if (s->bands[y].left < s->bands[y].right)
                return nullptr;
        *left = r->left;
        *right = r->right;
    }
    if (row_head(row)->refs == n)
        return row;
    Pixel* mine = row_take(s);
    if (!mine)
        return nullptr;
    memcpy(mine, row, (size_t)s->width * sizeof(Pixel));
    row_head(mine)->refs = n;
    row_head(row)->refs -= n;
    for (int y = first; y < first + n; y++)
        s->rows[y] = mine;
    return mine;
}

// Draws the pixels of COUNT characters of TEXT, whose device column edges
// are EDGES[0..COUNT], into ROW with glyph row GY, clipped to columns
// R.left..R.right: the cells FIRST..LAST (wholly inside, WIDTH apart) as
// patterns, the others pixel by pixel.
static void draw_cells_row(Pixel* row, const LONG* edges, int count, const RECT* r, int first,
                           int last, LONG width, LPCSTR text, BYTE fg, BYTE bg, BYTE gy,
                           BOOL opaque)
{
    if (last > first)
        opaque_cells(row, edges[first], width, last - first, text + first, fg, bg, gy);
    for (int i = 0; i < count; i++) {
        if (i == first && last > first) {
            i = last - 1;
            continue;
        }
        LONG a = edges[i], b = edges[i + 1];
        Pixel value = {(BYTE)text[i], fg, bg, 0, gy};
        if (opaque)
            opaque_span(row, a < b ? a : b, a < b ? b : a, r->left, r->right, value);
        else
            transparent_span(row, a < b ? a : b, a < b ? b : a, r->left, r->right, value);
    }
}

// Fills the cells of COUNT characters of TEXT, whose device column edges are
// EDGES[0..COUNT] (in either order), over rows TOP..BOTTOM of S, clipped to
// LIMIT. Opaque text over the rows of one line draws their shared buffer
// once; otherwise it builds the first clipped row and copies it down,
// changing only the glyph row. Transparent text keeps each pixel's background.
static void fill_run(Surface* s, const LONG* edges, int count, LONG step, LONG top, LONG bottom,
                     const RECT* limit, LPCSTR text, BYTE fg, BYTE bg, BOOL opaque)
{
    LONG lo = edges[0] < edges[count] ? edges[0] : edges[count];
    LONG hi = edges[0] < edges[count] ? edges[count] : edges[0];
    RECT run = {lo, top, hi, bottom}, r;
    if (!rect_intersect(&r, &run, limit))
        return;
    BOOL whole = opaque && r.left == 0 && r.right == s->width;
    // Cells wholly inside the clip, side by side from the left: the first
    // row takes them as patterns.
    LONG width = 0;
    int first = 0, last = count;
    BOOL even = opaque && edges[0] < edges[count] && even_cells(edges, count, step, &width);
    if (even) {
        while (first < count && edges[first] < r.left)
            first++;
        while (last > first && edges[last] > r.right)
            last--;
    } else {
        last = first;
    }
    // Text over whole rows in even cells is the line kept when it is the
    // same, else it becomes the line kept.
    SurfaceLine* kept = &s->line;
    BOOL keep = whole && even && r.bottom - r.top >= 2 && count <= SURFACE_LINE_CHARS;
    if (keep && kept->buffer && kept->left == edges[0] && kept->cell_width == width &&
        kept->count == count && kept->fg == fg && kept->bg == bg &&
        memcmp(kept->text, text, (size_t)count) == 0) {
        for (LONG y = r.top; y < r.bottom; y++) {
            Pixel* old = s->rows[y];
            s->rows[y] = kept->buffer;
            row_head(kept->buffer)->refs++;
            row_release(s, old);
            s->bands[y] = RowBand{0, s->width, glyph_offset(y - top)};
        }
        return;
    }
    LONG band_left = 0, band_right = 0;
    Pixel* line = opaque ? line_buffer(s, &r, top, whole, &band_left, &band_right) : nullptr;
    if (line) {
        draw_cells_row(line, edges, count, &r, first, last, width, text, fg, bg,
                       glyph_offset(r.top - top), opaque);
        for (LONG y = r.top; y < r.bottom; y++)
            s->bands[y] = RowBand{band_left, band_right, glyph_offset(y - top)};
        if (keep) {
            line_drop(s);
            kept->buffer = line;
            row_head(line)->refs++;
            kept->left = edges[0];
            kept->cell_width = width;
            kept->count = count;
            kept->fg = fg;
            kept->bg = bg;
            memcpy(kept->text, text, (size_t)count);
        }
        return;
    }
    for (LONG y = r.top; y < r.bottom; y++) {
        Pixel* row = own_row(s, (int)y, whole);
        if (!row) {
            if (y == r.top)
                break;
            continue;
        }
        BYTE gy = glyph_offset(y - top);
        if (opaque && y > r.top) {
            copy_glyph_row(&row[r.left], &s->rows[r.top][r.left], r.right - r.left,
                           glyph_offset(r.top - top), gy);
            continue;
        }
        draw_cells_row(row, edges, count, &r, first, last, width, text, fg, bg, gy, opaque);
    }
}

// The device column edges of cells FIRST to FIRST + N from logical X at
// FW apart, as map_x gives them, into EDGES: when the viewport extent is a
// whole multiple of the window extent no rounding happens, and a
// multiplication gives each edge without a division. The distance between
// neighbouring edges when it is the same for all (0 when it is not known).
static LONG map_edges(const DeviceContext* dc, LONG x, LONG fw, int first, int n, LONG* edges)
{
    int64_t num = dc->vex, den = dc->wex;
    if (den < 0) {
        den = -den;
        num = -num;
    }
    if (den == 0 || num % den != 0) {
        for (int i = 0; i <= n; i++)
            edges[i] = map_x(dc, x + (LONG)(first + i) * fw);
        return 0;
    }
    int64_t scale = num / den;
    for (int i = 0; i <= n; i++) {
        LONG logical = x + (LONG)(first + i) * fw - dc->wox;
        edges[i] = (LONG)(logical * scale) + dc->vox;
    }
    // Past the integer range the sums wrap and the edges are uneven: the
    // step is known only when every sum and product stays well inside it.
    const int64_t bound = (int64_t)1 << 30;
    int64_t step = scale * (int64_t)fw, cells = (int64_t)(first + n) * fw;
    int64_t low = ((int64_t)x + (int64_t)first * fw - dc->wox) * scale + dc->vox;
    int64_t high = ((int64_t)x + cells - dc->wox) * scale + dc->vox;
    BOOL fits = step > -bound && step < bound && cells > -bound && cells < bound && x > -bound &&
                x < bound && dc->wox > -bound && dc->wox < bound && low > -bound && low < bound &&
                high > -bound && high < bound;
    return fits ? (LONG)step : 0;
}

// Cells drawn per batch of TextOut: their column edges are mapped at once.
enum { TEXT_BATCH = 256 };

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc || !text || count < 0)
        return FALSE;
    GdiObject* font = object_of(dc->font, OBJ_FONT);
    RECT limit;
    Surface* s = dc_surface(dc, &limit);
    if (!font || !s)
        return TRUE;
    note_layout(s, dc, font);
    BYTE fg = color_index(dc->text_color), bg = color_index(dc->back_color);
    LONG y0 = map_y(dc, y), y1 = map_y(dc, y + font->font_h);
    LONG top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
    BOOL opaque = dc->bk_mode != TRANSPARENT;
    // Cell I spans the device columns between edges I and I + 1. The mapping
    // is monotonic, so the cells lie side by side and are filled as one run;
    // edges out of order (logical coordinates past the integer range) are
    // filled cell by cell.
    LONG edges[TEXT_BATCH + 1];
    for (int done = 0; done < count; done += TEXT_BATCH) {
        int n = count - done < TEXT_BATCH ? count - done : TEXT_BATCH;
        LONG step = map_edges(dc, x, font->font_w, done, n, edges);
        int up = step >= 0, down = step <= 0;
        if (step == 0)
            for (int i = 1; i <= n; i++) {
                up &= edges[i] >= edges[i - 1];
                down &= edges[i] <= edges[i - 1];
            }
        if (up || down)
            fill_run(s, edges, n, step, top, bottom, &limit, text + done, fg, bg, opaque);
        else
            for (int i = 0; i < n; i++)
                fill_run(s, edges + i, 1, 0, top, bottom, &limit, text + done + i, fg, bg, opaque);
    }
    return TRUE;
}

// ---- Scrolling ---------------------------------------------------------------------

// Moves the pixels of RECT (already clipped) by DX, DY within LIMIT.
static void move_pixels(Surface* s, const RECT* src, int dx, int dy, const RECT* limit)
{
    RECT dest = {src->left + dx, src->top + dy, src->right + dx, src->bottom + dy};
    if (!rect_intersect(&dest, &dest, limit))
        return;
    BOOL full = dx == 0 && src->left == 0 && src->right == s->width;
    if (full && dy < 0) {
        // Whole rows move up: rotate the row pointers, then give the source
        // rows that received a destination row's pixels their own back (the
        // row that moved DY up holds them), as nothing was drawn there. Only
        // source rows that lie below the destination, or overlap it by less
        // than the distance, took such pixels.
        int top = dest.top, bottom = dest.bottom; // rows that receive
        if (top - dy <= bottom)
            rows_rotate(s, top, bottom - dy, -dy);
        else
            for (int y = top; y < bottom; y++)
                row_swap(s, y, y - dy);
        for (int y = bottom > top - dy ? bottom : top - dy; y < bottom - dy; y++)
            row_share(s, y, y + dy);
        return;
    }
    if (full && dy > 0) {
        int top = dest.top, bottom = dest.bottom;
        if (bottom - dy >= top)
            rows_rotate(s, top - dy, bottom, bottom - top);
        else
            for (int y = bottom - 1; y >= top; y--)
                row_swap(s, y, y - dy);
        for (int y = (top < bottom - dy ? top : bottom - dy) - 1; y >= top - dy; y--)
            row_share(s, y, y + dy);
        return;
    }
    LONG n = dest.right - dest.left;
    if (dy <= 0)
        for (int y = dest.top; y < dest.bottom; y++) {
            Pixel* row = own_row(s, y, FALSE);
            if (row)
                copy_shown(s, &row[dest.left], y - dy, dest.left - dx, n);
        }
    else
        for (int y = dest.bottom - 1; y >= dest.top; y--) {
            Pixel* row = own_row(s, y, FALSE);
            if (row)
                copy_shown(s, &row[dest.left], y - dy, dest.left - dx, n);
        }
}

BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
              RECT* update_rect)
{
    DeviceContext* dc = dc_of(hdc);
    if (!dc)
        return FALSE;
    RECT limit = {0, 0, 0, 0};
    Surface* s = dc_surface(dc, &limit);
    RECT whole = limit;
    if (clip) {
        RECT c = device_rect(map_x(dc, clip->left), map_y(dc, clip->top), map_x(dc, clip->right),
                             map_y(dc, clip->bottom));
        rect_intersect(&limit, &limit, &c);
    }
    RECT src = whole;
    if (scroll)
        src = device_rect(map_x(dc, scroll->left), map_y(dc, scroll->top), map_x(dc, scroll->right),
                          map_y(dc, scroll->bottom));
    int ddx = map_x(dc, dx) - map_x(dc, 0), ddy = map_y(dc, dy) - map_y(dc, 0);
    RECT moved;
    rect_intersect(&moved, &src, &limit);
    Region uncovered = {};
    region_add(&uncovered, &moved);
    RECT dest = {moved.left + ddx, moved.top + ddy, moved.right + ddx, moved.bottom + ddy};
    rect_intersect(&dest, &dest, &limit);
    if (!rect_empty(&dest) && s) {
        if (ddy < 0 && moved.left <= 0 && moved.right >= s->width) {
            // Rows overwritten above the moved area, and rows moved out of
            // the clip at its top, leave the screen.
            LONG first = moved.top + ddy > limit.top ? moved.top + ddy : limit.top;
            LONG out = limit.top - ddy < moved.bottom ? limit.top - ddy : moved.bottom;
            LONG last = out > moved.top ? out : moved.top;
            surface_rows_text(dc->hwnd, (int)first, (int)last);
        }
        move_pixels(s, &moved, ddx, ddy, &limit);
    }
    // What the move left behind: the source minus the destination.
    Region left = {};
    if (rect_empty(&dest)) {
        left = uncovered;
    } else {
        RECT parts[4] = {{moved.left, moved.top, moved.right, dest.top},
                         {moved.left, dest.bottom, moved.right, moved.bottom},
                         {moved.left, dest.top, dest.left, dest.bottom},
                         {dest.right, dest.top, moved.right, dest.bottom}};
        for (int i = 0; i < 4; i++) {
            RECT r;
            if (rect_intersect(&r, &parts[i], &moved))
                region_add(&left, &r);
        }
    }
    GdiObject* rgn = object_of(update, OBJ_REGION);
    if (rgn)
        rgn->region = left;
    if (update_rect)
        region_box(&left, update_rect);
    return TRUE;
}

// ---- Invalidation and painting ------------------------------------------------------

// Adds the client rectangle R (null: all of it) to W's update region.
static void invalidate(Window* w, const RECT* r, BOOL erase)
{
    RECT client = {0, 0, w->surface.width, w->surface.height};
    if (!is_top_level_app(w))
        return;
    RECT part = client;
    if (r && !rect_intersect(&part, r, &client))
        return;
    region_add(&w->update, &part);
    if (erase)
        w->update_erase = TRUE;
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    if (!hwnd) {
        for (int i = 1; i < desktop.window_end; i++)
            if (desktop.windows[i].used)
                invalidate(&desktop.windows[i], nullptr, erase);
        return;
    }
    Window* w = window_of(hwnd);
    if (w)
        invalidate(w, rect, erase);
}

void InvalidateRgn(HWND hwnd, HRGN region, BOOL erase)
{
    Window* w = window_of(hwnd);
    if (!w)
        return;
    GdiObject* o = object_of(region, OBJ_REGION);
    if (!o) {
        invalidate(w, nullptr, erase);
        return;
    }
    for (int i = 0; i < o->region.count; i++)
        invalidate(w, &o->region.rects[i], erase);
}

void ValidateRect(HWND hwnd, const RECT* rect)
{
    Window* w = window_of(hwnd);
    if (!w)
        return;
    RECT box;
    if (!rect || (region_box(&w->update, &box) && rect_inside(&box, rect))) {
        region_clear(&w->update);
        w->update_erase = FALSE;
        return;
    }
    // Keep what lies outside RECT, cut into up to four pieces per rectangle.
    Region kept = {};
    for (int i = 0; i < w->update.count; i++) {
        const RECT* u = &w->update.rects[i];
        RECT inter;
        if (!rect_intersect(&inter, u, rect)) {
            region_add(&kept, u);
            continue;
        }
        RECT parts[4] = {{u->left, u->top, u->right, inter.top},
                         {u->left, inter.bottom, u->right, u->bottom},
                         {u->left, inter.top, inter.left, inter.bottom},
                         {inter.right, inter.top, u->right, inter.bottom}};
        for (int k = 0; k < 4; k++)
            region_add(&kept, &parts[k]);
    }
    w->update = kept;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL)
{
    Window* w = window_of(hwnd);
    RECT box = {0, 0, 0, 0};
    BOOL any = w && region_box(&w->update, &box);
    if (rect)
        *rect = box;
    return any;
}

// Fills the region rectangles of W's update region with a colour.
static void erase_region(Window* w, const Region* region, BYTE color)
{
    Surface* s = &w->surface;
    RECT client = {0, 0, s->width, s->height};
    for (int i = 0; i < region->count; i++) {
        RECT r;
        if (!rect_intersect(&r, &region->rects[i], &client))
            continue;
        size_t n = (size_t)(r.right - r.left) * sizeof(Pixel);
        BOOL whole = r.left == 0 && r.right == s->width;
        Pixel* first = own_row(s, (int)r.top, whole);
        if (!first)
            continue;
        fill_pixels(&first[r.left], r.right - r.left, Pixel{0, color, color, 0, 0});
        // Whole rows all show the first one's buffer; parts of rows get its pixels.
        for (LONG y = r.top + 1; y < r.bottom; y++) {
            if (whole) {
                row_share(s, (int)y, (int)r.top);
                continue;
            }
            Pixel* row = own_row(s, (int)y, FALSE);
            if (row)
                memcpy(&row[r.left], &first[r.left], n);
        }
    }
}

LRESULT desktop_erase_background(HWND hwnd, HDC hdc)
{
    Window* w = window_of(hwnd);
    DeviceContext* dc = dc_of(hdc);
    if (!w || !dc || w->cls < 0 || !is_top_level_app(w))
        return 0;
    GdiObject* brush = object_of(desktop.classes[w->cls].cls.hbrBackground, OBJ_BRUSH);
    if (!brush || brush->null_brush)
        return 0;
    Region area = {};
    if (dc->paint)
        region_add(&area, &dc->clip);
    else {
        RECT all = {0, 0, w->surface.width, w->surface.height};
        region_add(&area, &all);
    }
    erase_region(w, &area, color_index(brush->color));
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    memset(ps, 0, sizeof *ps);
    Window* w = window_of(hwnd);
    HDC hdc = dc_new(hwnd);
    DeviceContext* dc = dc_of(hdc);
    if (!w || !dc)
        return hdc;
    region_box(&w->update, &ps->rcPaint);
    dc->paint = TRUE;
    dc->clip = ps->rcPaint;
    BOOL erase = w->update_erase && w->update.count > 0;
    region_clear(&w->update);
    w->update_erase = FALSE;
    ps->hdc = hdc;
    ps->fErase = TRUE;
    if (erase)
        ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, (WPARAM)(uintptr_t)hdc, 0) ? FALSE : TRUE;
    else
        ps->fErase = FALSE;
    return hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    ReleaseDC(hwnd, ps->hdc);
    desktop_refresh();
}
