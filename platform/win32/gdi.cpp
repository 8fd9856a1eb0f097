// Drawing on Windows: the 16-bit mapping calls over their Ex successors, text
// drawn one cell per character and ScrollDC taking logical units. The system's
// fonts do not fit a cell of any size, so each character is drawn into its own
// cell, in a fixed-pitch font made for the cell's size, clipped to the cell;
// the code page 437 byte becomes its glyph through the system's conversion.
#include <string.h>

#include "platform/win32/win32api.h"

// The system's own ScrollDC, under the name the backend's version replaces.
#undef ScrollDC

// The cell font last made: fonts are made again only when the cell size changes.
static struct GdiState {
    HFONT font;
    LONG width;
    LONG height;
} gdi;

static DWORD pack(LONG x, LONG y)
{
    return (DWORD)MAKELONG((WORD)x, (WORD)y);
}

DWORD win32_set_window_org(HDC dc, int x, int y)
{
    POINT old = {0, 0};
    SetWindowOrgEx(dc, x, y, &old);
    return pack(old.x, old.y);
}

DWORD win32_set_window_ext(HDC dc, int x, int y)
{
    SIZE old = {0, 0};
    SetWindowExtEx(dc, x, y, &old);
    return pack(old.cx, old.cy);
}

DWORD win32_set_viewport_org(HDC dc, int x, int y)
{
    POINT old = {0, 0};
    SetViewportOrgEx(dc, x, y, &old);
    return pack(old.x, old.y);
}

DWORD win32_set_viewport_ext(HDC dc, int x, int y)
{
    SIZE old = {0, 0};
    SetViewportExtEx(dc, x, y, &old);
    return pack(old.cx, old.cy);
}

// A fixed-pitch font whose characters fill a cell of WIDTH x HEIGHT pixels.
static HFONT cell_font(LONG width, LONG height)
{
    if (gdi.font != NULL && gdi.width == width && gdi.height == height)
        return gdi.font;
    HFONT font = CreateFontW(-(int)height, (int)width, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                             FIXED_PITCH | FF_MODERN, L"Courier New");
    if (font == NULL)
        return gdi.font;
    if (gdi.font != NULL)
        DeleteObject(gdi.font);
    gdi.font = font;
    gdi.width = width;
    gdi.height = height;
    return font;
}

// Device units from here on, with the context's other settings kept; the
// caller restores the context with RestoreDC.
static int begin_device_units(HDC dc)
{
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, NULL);
    SetViewportOrgEx(dc, 0, 0, NULL);
    return saved;
}

// Characters drawn per pass: the cell edges of one pass are mapped at once.
#define PASS_CELLS 64

BOOL win32_text_out(HDC dc, int x, int y, LPCSTR text, int count)
{
    BOOL ok = TRUE;
    for (int first = 0; first < count; first += PASS_CELLS) {
        int n = count - first < PASS_CELLS ? count - first : PASS_CELLS;
        // The cell edges from the mapping itself, so rounding matches the caret's.
        POINT edges[PASS_CELLS + 2];
        for (int i = 0; i <= n; i++)
            edges[i] = {x + first + i, y};
        edges[n + 1] = {x + first, y + 1};
        LPtoDP(dc, edges, n + 2);
        LONG top = edges[0].y;
        LONG bottom = edges[n + 1].y > top ? edges[n + 1].y : top + 1;
        LONG width = edges[1].x - edges[0].x > 0 ? edges[1].x - edges[0].x : 1;
        WCHAR glyphs[PASS_CELLS];
        char bytes[PASS_CELLS];
        for (int i = 0; i < n; i++)
            bytes[i] = text[first + i] != '\0' ? text[first + i] : ' ';
        if (MultiByteToWideChar(437, MB_USEGLYPHCHARS, bytes, n, glyphs, n) != n)
            for (int i = 0; i < n; i++)
                glyphs[i] = (WCHAR)(BYTE)bytes[i];
        int saved = begin_device_units(dc);
        HFONT font = cell_font(width, bottom - top);
        if (font != NULL)
            SelectObject(dc, font);
        for (int i = 0; i < n; i++) {
            RECT box = {edges[i].x, top, edges[i + 1].x, bottom};
            ok = ExtTextOutW(dc, box.left, box.top, ETO_OPAQUE | ETO_CLIPPED, &box, &glyphs[i], 1,
                             NULL) &&
                 ok;
        }
        RestoreDC(dc, saved);
    }
    return ok;
}

BOOL win32_scroll_dc(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                     RECT* update_rect)
{
    POINT shift[2] = {{0, 0}, {dx, dy}};
    LPtoDP(dc, shift, 2);
    RECT scroll_device;
    RECT clip_device;
    const RECT* logical[2] = {scroll, clip};
    RECT* device[2] = {&scroll_device, &clip_device};
    for (int k = 0; k < 2; k++) {
        if (logical[k] == NULL)
            continue;
        POINT corners[2] = {{logical[k]->left, logical[k]->top},
                            {logical[k]->right, logical[k]->bottom}};
        LPtoDP(dc, corners, 2);
        *device[k] = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    int saved = begin_device_units(dc);
    BOOL ok = ScrollDC(dc, shift[1].x - shift[0].x, shift[1].y - shift[0].y,
                       scroll != NULL ? &scroll_device : NULL, clip != NULL ? &clip_device : NULL,
                       update, update_rect);
    RestoreDC(dc, saved);
    return ok;
}
