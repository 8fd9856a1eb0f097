// The desktop's one caret: created for a window with a size, hidden until
// shown (hide count 1 at creation), moved in client pixels and destroyed by
// its owner or with the owner's window. It is an overlay that presenters
// show; it is never drawn into a surface.
#include "platform/desktop/desktop.h"

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height)
{
    if (!window_of(hwnd))
        return FALSE;
    desktop.caret_owner = hwnd;
    desktop.caret_w = width > 0 ? width : METRIC_BORDER;
    desktop.caret_h = height > 0 ? height : SYSTEM_FONT_HEIGHT;
    desktop.caret_x = desktop.caret_y = 0;
    desktop.caret_hide = 1;
    desktop_refresh();
    return TRUE;
}

BOOL DestroyCaret(void)
{
    if (!desktop.caret_owner)
        return FALSE;
    desktop.caret_owner = 0;
    desktop.caret_hide = 1;
    desktop_refresh();
    return TRUE;
}

void caret_destroy_for(HWND hwnd)
{
    if (desktop.caret_owner == hwnd)
        DestroyCaret();
}

BOOL SetCaretPos(int x, int y)
{
    if (!desktop.caret_owner)
        return FALSE;
    desktop.caret_x = x;
    desktop.caret_y = y;
    return TRUE;
}

BOOL GetCaretPos(POINT* point)
{
    if (!desktop.caret_owner || !point)
        return FALSE;
    point->x = desktop.caret_x;
    point->y = desktop.caret_y;
    return TRUE;
}

// Whether HWND may show or hide the caret (0: the task's caret).
static BOOL caret_belongs(HWND hwnd)
{
    return desktop.caret_owner && (!hwnd || hwnd == desktop.caret_owner);
}

BOOL ShowCaret(HWND hwnd)
{
    if (!caret_belongs(hwnd))
        return FALSE;
    if (desktop.caret_hide > 0)
        desktop.caret_hide--;
    return TRUE;
}

BOOL HideCaret(HWND hwnd)
{
    if (!caret_belongs(hwnd))
        return FALSE;
    desktop.caret_hide++;
    return TRUE;
}
