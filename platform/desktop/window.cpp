// Window classes and windows of the virtual desktop: creation with WM_CREATE
// and WM_SIZE, show states, geometry and system metrics, activation and
// focus, window text, destruction with WM_DESTROY inside DestroyWindow, and
// the icon, cursor and accelerator lookups.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "platform/desktop/desktop.h"
#include "platform/kernel.h"

// Keeps the desktop's windows and window classes in fixed slot tables inside the shared desktop
// state; a window handle is its slot index plus one, so 0 means no window. Creation runs from a
// registered class to a free slot, a drawing surface and then the WM_CREATE, WM_SIZE and WM_MOVE
// messages; showing, moving and destroying change the slot first and then tell the window
// procedure. Handlers may call back in and move the focus, change the activation or destroy the
// window, so several paths look the handle or the shared state up again after a send.
Window* window_of(HWND hwnd)
{
    uintptr_t v = (uintptr_t)hwnd;
    if (v < 1 || v > DESKTOP_MAX_WINDOWS)
        return nullptr;
    Window* w = &desktop.windows[v - 1];
    return w->used ? w : nullptr;
}

HWND hwnd_of(int index)
{
    return (HWND)(uintptr_t)(index + 1);
}

BOOL is_top_level_app(const Window* w)
{
    return w && w->kind == WKIND_APP && !w->parent;
}

// Frame thickness and caption height of a style, in pixels.
static void frame_of(DWORD style, int* fx, int* fy, int* caption)
{
    *fx = *fy = 0;
    *caption = (style & WS_CAPTION) == WS_CAPTION ? METRIC_CAPTION : 0;
    // The first match wins. WS_CAPTION includes the WS_DLGFRAME bit, so a captioned window without
    // WS_THICKFRAME gets the dialog frame and not the plain border.
    if (style & WS_THICKFRAME)
        *fx = *fy = METRIC_FRAME;
    else if ((style & WS_DLGFRAME) || (style & DS_MODALFRAME))
        *fx = *fy = METRIC_DLGFRAME;
    else if (style & WS_BORDER)
        *fx = *fy = METRIC_BORDER;
}

// Grows a client rectangle in place to the window rectangle around it; caption and menu add height
// at the top only.
void AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    int fx, fy, caption;
    frame_of(style, &fx, &fy, &caption);
    rect->left -= fx;
    rect->right += fx;
    rect->top -= fy + caption + (menu ? METRIC_MENU : 0);
    rect->bottom += fy;
}

void client_rect_of(const Window* w, RECT* rect)
{
    *rect = w->rect;
    // The desktop and controls have no frame here, so their client area is the whole rectangle.
    if (w->kind == WKIND_DESKTOP || w->kind == WKIND_CONTROL)
        return;
    int fx, fy, caption;
    frame_of(w->style, &fx, &fy, &caption);
    rect->left += fx;
    rect->right -= fx;
    rect->top += fy + caption;
    rect->bottom -= fy;
    // A window smaller than its frame gets an empty client area, not a negative one. With a frame
    // of 4 and edges 0 and 6, left becomes 4 and right 2, so right is raised to 4 and the width is
    // 0.
    if (rect->right < rect->left)
        rect->right = rect->left;
    if (rect->bottom < rect->top)
        rect->bottom = rect->top;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
        return desktop.width;
    case SM_CYSCREEN:
        return desktop.height;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return METRIC_SCROLLBAR;
    case SM_CYCAPTION:
        return METRIC_CAPTION;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return METRIC_BORDER;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return METRIC_DLGFRAME;
    case SM_CYMENU:
        return METRIC_MENU;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return METRIC_FRAME;
    default:
        return 0;
    }
}

ATOM RegisterClass(const WNDCLASS* cls)
{
    if (!cls || !cls->lpszClassName || !cls->lpfnWndProc)
        return 0;
    int free_slot = -1;
    // The scan runs to the end even after a free slot turns up, because a duplicate name may sit
    // in a later slot.
    for (int i = 0; i < desktop.class_end; i++) {
        WindowClass* c = &desktop.classes[i];
        if (c->used && strcasecmp(c->name, cls->lpszClassName) == 0)
            return 0; // already registered
        if (!c->used && free_slot < 0)
            free_slot = i;
    }
    if (free_slot < 0 && desktop.class_end < DESKTOP_MAX_CLASSES)
        free_slot = desktop.class_end;
    // A name that would not fit is refused instead of cut, since a shortened copy would no longer
    // match in find_class.
    if (free_slot < 0 || strlen(cls->lpszClassName) >= CLASS_NAME_SIZE)
        return 0;
    WindowClass* c = &desktop.classes[free_slot];
    c->used = TRUE;
    // class_end is one past the highest slot ever taken and bounds the class searches.
    if (desktop.class_end < free_slot + 1)
        desktop.class_end = free_slot + 1;
    c->cls = *cls;
    copy_text(c->name, sizeof c->name, cls->lpszClassName);
    // The structure copy brought along the caller's name pointer; it is turned to the slot's own
    // copy so that the class does not depend on the caller's string.
    c->cls.lpszClassName = c->name;
    // The atom encodes the slot: slot 3 gives 0xC003.
    return (ATOM)(0xC000 + free_slot);
}

// The class index of NAME, or -1.
static int find_class(LPCSTR name)
{
    // A numeric name is not a readable pointer and must not reach strcasecmp. Classes are
    // therefore found by name only, not by the atom from RegisterClass.
    if (!name || IS_INTRESOURCE(name))
        return -1;
    for (int i = 0; i < desktop.class_end; i++)
        if (desktop.classes[i].used && strcasecmp(desktop.classes[i].name, name) == 0)
            return i;
    return -1;
}

// The client size of a window in pixels.
static void client_size(const Window* w, int* cx, int* cy)
{
    RECT r;
    client_rect_of(w, &r);
    *cx = r.right - r.left;
    *cy = r.bottom - r.top;
}

// The background colour that a window's class brush paints.
static BYTE class_background(const Window* w)
{
    // Windows made by window_create_internal alone have no class and get black; a class without a
    // valid brush gets white.
    if (w->cls < 0)
        return color_index(RGB(0, 0, 0));
    GdiObject* b = object_of(desktop.classes[w->cls].cls.hbrBackground, OBJ_BRUSH);
    return color_index(b ? b->color : RGB(255, 255, 255));
}

// Gives a top-level program window a surface of its client size.
static BOOL resize_surface(Window* w)
{
    // Child windows, dialogs and controls get no surface here. That counts as success, because
    // callers take FALSE as a failed resize.
    if (!is_top_level_app(w))
        return TRUE;
    int cx, cy;
    client_size(w, &cx, &cy);
    return surface_resize(&w->surface, cx, cy, class_background(w));
}

// Fills the lowest free slot and sends no messages; returns 0 when the table is full. The search
// starts at 1, so slot 0 is never handed out.
HWND window_create_internal(int kind, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                            HWND parent, WNDPROC proc)
{
    int slot = -1;
    for (int i = 1; i < DESKTOP_MAX_WINDOWS && slot < 0; i++)
        if (!desktop.windows[i].used)
            slot = i;
    if (slot < 0)
        return 0;
    Window* w = &desktop.windows[slot];
    // Clearing the slot also drops any surface data left in it, which is why DestroyWindow frees
    // the surface before it releases the slot.
    memset(w, 0, sizeof *w);
    w->used = TRUE;
    if (desktop.window_end < slot + 1)
        desktop.window_end = slot + 1;
    w->kind = kind;
    // Zero would be a valid class index, so "no class" has to be set explicitly after the memset.
    w->cls = -1;
    w->proc = proc;
    w->parent = parent;
    w->style = style;
    w->rect = RECT{x, y, x + cx, y + cy};
    w->restore = w->rect;
    w->limit = WINDOW_TEXT_SIZE - 1;
    w->text_color = RGB(0, 0, 0);
    w->back_color = RGB(255, 255, 255);
    copy_text(w->text, sizeof w->text, title ? title : "");
    return hwnd_of(slot);
}

// Resolves CW_USEDEFAULT: the top-left corner and three quarters of the desktop.
static void default_placement(int* x, int* y, int* cx, int* cy)
{
    // A default x decides y as well, and a default width decides the height, whatever the caller
    // passed for them. On a 640 by 480 desktop the default size is 480 by 360.
    if (*x == CW_USEDEFAULT) {
        *x = 0;
        *y = 0;
    }
    if (*cx == CW_USEDEFAULT) {
        *cx = desktop.width * 3 / 4;
        *cy = desktop.height * 3 / 4;
    }
}

// Sends WM_SIZE with the window's client size and show state.
static void send_size(HWND hwnd, Window* w)
{
    // Minimising leaves the rectangle alone, so a SIZE_MINIMIZED message still carries the former
    // client size.
    int cx, cy;
    client_size(w, &cx, &cy);
    WPARAM kind = w->show == SHOW_MINIMIZED   ? SIZE_MINIMIZED
                  : w->show == SHOW_MAXIMIZED ? SIZE_MAXIMIZED
                                              : SIZE_RESTORED;
    SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(cx, cy));
}

HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU, HINSTANCE, void*)
{
    // The flag works once: it makes a single creation fail and is cleared by doing so.
    if (desktop.fail_next_create) {
        desktop.fail_next_create = FALSE;
        return 0;
    }
    int cls = find_class(class_name);
    if (cls < 0)
        return 0;
    default_placement(&x, &y, &width, &height);
    // Top-level windows are recognised by a zero parent, so the desktop's handle must not be
    // stored as one.
    if (parent == GetDesktopWindow())
        parent = 0;
    HWND hwnd = window_create_internal(WKIND_APP, title, style, x, y, width, height, parent,
                                       desktop.classes[cls].cls.lpfnWndProc);
    Window* w = window_of(hwnd);
    if (!w)
        return 0;
    w->cls = cls;
    // The surface comes before the first message, so on failure the slot can simply be released
    // without a WM_DESTROY.
    if (!resize_surface(w)) {
        w->used = FALSE;
        return 0;
    }
    if (!parent)
        desktop.newest = hwnd;
    // A handler refuses the creation by returning -1; the window then goes through the full
    // DestroyWindow, WM_DESTROY included.
    if (SendMessage(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    // The WM_CREATE handler may have destroyed the window itself, and w would then point at a
    // released slot.
    if (!window_of(hwnd))
        return 0;
    send_size(hwnd, w);
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    InvalidateRect(hwnd, nullptr, TRUE);
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL IsWindow(HWND hwnd)
{
    return window_of(hwnd) != nullptr;
}

HWND GetDesktopWindow(void)
{
    return (HWND)(uintptr_t)DESKTOP_WINDOW;
}

HWND window_next_top_level(HWND after)
{
    // Slots past the highest one taken hold no window: the cycle leaves them
    // out, so a handle past them starts it from the first slot.
    uintptr_t end = (uintptr_t)desktop.window_end, start = (uintptr_t)after;
    if (start > end)
        start = 0;
    // Visits each slot once, starting after the given window and wrapping round. With end 4 and
    // handle 2 (slot 1) the order is 2, 3, 0, 1, and slot 1 is then rejected as the window itself.
    // With start 0 the unsigned subtraction wraps and adding step 1 brings it back to slot 0.
    for (uintptr_t step = 1; step <= end; step++) {
        int i = (int)((start - 1 + step) % end);
        Window* w = &desktop.windows[i];
        if (w->used && !w->destroying && (w->kind == WKIND_APP || w->kind == WKIND_MODAL) &&
            !w->parent && w->visible && w->show != SHOW_MINIMIZED && hwnd_of(i) != after)
            return hwnd_of(i);
    }
    return 0;
}

// The top-level window that holds HWND (itself, or a control's dialog).
static HWND top_level_of(HWND hwnd)
{
    Window* w = window_of(hwnd);
    // Climbs while the parent is a live window. A handle that names no window comes back
    // unchanged.
    while (w && w->parent && window_of(w->parent)) {
        hwnd = w->parent;
        w = window_of(hwnd);
    }
    return hwnd;
}

void window_activate(HWND hwnd)
{
    if (hwnd == desktop.active)
        return;
    HWND old = desktop.active;
    if (old && window_of(old)) {
        // The old window hears of its deactivation and loses the focus while desktop.active still
        // names it; only then does the new handle take over. Passing 0 leaves no window active.
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, (LPARAM)(uintptr_t)hwnd);
        if (desktop.focus && top_level_of(desktop.focus) == old)
            SetFocus(0);
    }
    desktop.active = hwnd;
    if (hwnd && window_of(hwnd)) {
        Window* w = window_of(hwnd);
        SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w->show == SHOW_MINIMIZED),
                    (LPARAM)(uintptr_t)old);
    }
    desktop_refresh();
}

HWND GetActiveWindow(void)
{
    return desktop.active;
}

HWND SetActiveWindow(HWND hwnd)
{
    HWND old = desktop.active;
    Window* w = window_of(hwnd);
    if (w && (w->kind == WKIND_APP || w->kind == WKIND_MODAL) && !w->parent)
        window_activate(hwnd);
    // The previous active window is returned even when the request was ignored, so the result does
    // not show success.
    return old;
}

HWND GetFocus(void)
{
    return desktop.focus;
}

HWND SetFocus(HWND hwnd)
{
    HWND old = desktop.focus;
    if (hwnd && !window_of(hwnd))
        return 0;
    if (hwnd == old)
        return old;
    if (hwnd) {
        HWND top = top_level_of(hwnd);
        // Activation sends messages whose handlers may set the focus themselves. That is why the
        // focus is compared again below and old is read afresh.
        if (top != desktop.active)
            window_activate(top);
        if (desktop.focus == hwnd)
            return old;
    }
    old = desktop.focus;
    // The new focus is stored before WM_KILLFOCUS goes out, so GetFocus inside that handler
    // already reports the new window.
    desktop.focus = hwnd;
    if (old && window_of(old))
        SendMessage(old, WM_KILLFOCUS, (WPARAM)(uintptr_t)hwnd, 0);
    // If the WM_KILLFOCUS handler moved the focus elsewhere, this window no longer has it and must
    // not be told that it does.
    if (hwnd && desktop.focus == hwnd)
        SendMessage(hwnd, WM_SETFOCUS, (WPARAM)(uintptr_t)old, 0);
    Window* w = window_of(hwnd);
    if (w && w->kind == WKIND_CONTROL) {
        Window* dlg = window_of(w->parent);
        if (dlg)
            dlg->last_focus = hwnd;
    }
    desktop_refresh();
    return old;
}

// Minimises W: it loses the focus and activation moves to another window.
static void minimize(HWND hwnd, Window* w, BOOL activate_next)
{
    // Only a normal rectangle is saved. A window minimised from the maximised state keeps its
    // earlier normal rectangle for restore.
    if (w->show == SHOW_NORMAL)
        w->restore = w->rect;
    w->show = SHOW_MINIMIZED;
    w->visible = TRUE;
    if (desktop.focus && top_level_of(desktop.focus) == hwnd)
        SetFocus(0);
    send_size(hwnd, w);
    // With no other window to take over, this one stays active but without the focus; restore
    // deals with that case.
    HWND next = window_next_top_level(hwnd);
    if (activate_next && next)
        window_activate(next);
}

// Maximises W over the whole desktop, its frame just off the screen.
static void maximize(HWND hwnd, Window* w)
{
    if (w->show == SHOW_NORMAL)
        w->restore = w->rect;
    w->show = SHOW_MAXIMIZED;
    w->visible = TRUE;
    int fx, fy, caption;
    frame_of(w->style, &fx, &fy, &caption);
    // On a 640 by 480 desktop with a frame of 4 this gives -4, -4, 644, 484: the client area spans
    // the full width and the caption stays visible at the top.
    w->rect = RECT{-fx, -fy, desktop.width + fx, desktop.height + fy};
    resize_surface(w);
    send_size(hwnd, w);
    InvalidateRect(hwnd, nullptr, TRUE);
    window_activate(hwnd);
}

// Brings W back to its normal rectangle from a show state.
static void restore(HWND hwnd, Window* w)
{
    // The rectangle must be back before the surface and WM_SIZE, which both take their size from
    // it. A window that was maximised before being minimised also returns to the normal state.
    if (w->show != SHOW_NORMAL)
        w->rect = w->restore;
    w->show = SHOW_NORMAL;
    w->visible = TRUE;
    resize_surface(w);
    send_size(hwnd, w);
    InvalidateRect(hwnd, nullptr, TRUE);
    window_activate(hwnd);
    if (desktop.active == hwnd && !desktop.focus)
        SetFocus(hwnd); // it stayed active while minimised, without the focus
}

BOOL ShowWindow(HWND hwnd, int show)
{
    Window* w = window_of(hwnd);
    if (!w || w->kind == WKIND_DESKTOP)
        return FALSE;
    BOOL was_visible = w->visible;
    switch (show) {
    case SW_HIDE:
        w->visible = FALSE;
        if (desktop.active == hwnd)
            window_activate(window_next_top_level(hwnd));
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // SW_SHOWMINIMIZED keeps activation on the minimised window; the other two pass it on to
        // the next one.
        minimize(hwnd, w, show != SW_SHOWMINIMIZED);
        if (show == SW_SHOWMINIMIZED)
            window_activate(hwnd);
        break;
    case SW_SHOWMAXIMIZED:
        maximize(hwnd, w);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (w->show != SHOW_NORMAL)
            restore(hwnd, w);
        w->visible = TRUE;
        window_activate(hwnd);
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        w->visible = TRUE;
        break;
    // Any show value not listed above is also treated as SW_SHOW, which leaves a minimised or
    // maximised state as it is.
    default: // SW_SHOW
        w->visible = TRUE;
        window_activate(hwnd);
        break;
    }
    if (w->visible && !was_visible)
        InvalidateRect(hwnd, nullptr, TRUE);
    desktop_refresh();
    return was_visible;
}

void UpdateWindow(HWND hwnd)
{
    Window* w = window_of(hwnd);
    // Sends WM_PAINT directly, and only if the window is visible and has an update area pending.
    if (w && w->update.count > 0 && w->visible)
        SendMessage(hwnd, WM_PAINT, 0, 0);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    Window* w = window_of(hwnd);
    if (!w || w->kind == WKIND_DESKTOP || width < 0 || height < 0)
        return FALSE;
    int old_cx, old_cy, cx, cy;
    client_size(w, &old_cx, &old_cy);
    RECT old = w->rect;
    w->rect = RECT{x, y, x + width, y + height};
    // Moving a minimised or maximised window changes its present rectangle but not the one it will
    // be restored to.
    if (w->show == SHOW_NORMAL)
        w->restore = w->rect;
    client_size(w, &cx, &cy);
    if (!resize_surface(w)) {
        w->rect = old;
        return FALSE;
    }
    if (old.left != x || old.top != y)
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    // The WM_MOVE handler may have destroyed the window, so the handle is checked before w is used
    // again. WM_SIZE depends on the client size, so a pure move sends none.
    if (window_of(hwnd) && (cx != old_cx || cy != old_cy))
        send_size(hwnd, w);
    if (repaint && window_of(hwnd))
        InvalidateRect(hwnd, nullptr, TRUE);
    desktop_refresh();
    return TRUE;
}

void GetWindowRect(HWND hwnd, RECT* rect)
{
    Window* w = window_of(hwnd);
    *rect = w ? w->rect : RECT{0, 0, 0, 0};
}

void GetClientRect(HWND hwnd, RECT* rect)
{
    Window* w = window_of(hwnd);
    if (!w) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    int cx, cy;
    client_size(w, &cx, &cy);
    *rect = RECT{0, 0, cx, cy};
}

BOOL IsIconic(HWND hwnd)
{
    Window* w = window_of(hwnd);
    return w && w->show == SHOW_MINIMIZED;
}

BOOL IsZoomed(HWND hwnd)
{
    Window* w = window_of(hwnd);
    return w && w->show == SHOW_MAXIMIZED;
}

void SetWindowText(HWND hwnd, LPCSTR text)
{
    // The text travels as a message, so the window procedure decides what to do with it; null is
    // sent as an empty string.
    if (window_of(hwnd))
        SendMessage(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // The caller gets a terminated string even if the handle is invalid or the handler writes
    // nothing.
    buffer[0] = 0;
    if (!window_of(hwnd))
        return 0;
    return (int)SendMessage(hwnd, WM_GETTEXT, (WPARAM)size, (LPARAM)buffer);
}

// Forgets W's focus, activation, caret and menus as it goes.
static void detach_window(HWND hwnd)
{
    // The first test covers a child window being destroyed itself, the second a focused control
    // inside a top-level window.
    if (desktop.focus && (desktop.focus == hwnd || top_level_of(desktop.focus) == hwnd))
        SetFocus(0);
    caret_destroy_for(hwnd);
    if (desktop.active == hwnd) {
        // Cleared before the message, so DestroyWindow can later tell whether a handler has
        // activated another window.
        desktop.active = 0;
        SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    }
}

BOOL DestroyWindow(HWND hwnd)
{
    Window* w = window_of(hwnd);
    if (!w || w->kind == WKIND_DESKTOP || w->destroying)
        return FALSE;
    BOOL was_active = desktop.active == hwnd;
    // The final screen is written while the main window is still visible and has its surface.
    if (is_top_level_app(w) && hwnd == ViewMainWindow())
        desktop_write_final_screen(hwnd);
    // A second DestroyWindow from a handler now returns FALSE, and window_next_top_level passes
    // this window over.
    w->destroying = TRUE;
    w->visible = FALSE;
    detach_window(hwnd);
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // Children go after the parent's own WM_DESTROY, while the parent's slot is still in use and
    // their parent handle resolves.
    for (int i = 1; i < desktop.window_end; i++)
        if (desktop.windows[i].used && desktop.windows[i].parent == hwnd)
            DestroyWindow(hwnd_of(i));
    menu_free_for(hwnd);
    // Creation reuses the lowest free slot, so the same handle can soon name another window.
    // Queued messages must be gone before the slot is released, or they would reach that window.
    queue_purge(hwnd);
    surface_free(&w->surface);
    w->used = FALSE;
    if (desktop.newest == hwnd)
        desktop.newest = 0;
    // Activation moves on only if this window had it and no handler has given it to another one
    // meanwhile.
    if (was_active && !desktop.active)
        window_activate(window_next_top_level(hwnd));
    desktop_refresh();
    return TRUE;
}

BOOL PlatformRegisterIcon(LPCSTR name)
{
    if (!name || desktop.icon_count >= DESKTOP_MAX_ICONS)
        return FALSE;
    // The pointer itself is kept, so a string name must stay valid as long as the icon table is
    // used.
    desktop.icons[desktop.icon_count++] = name;
    return TRUE;
}

// Resource names match as numbers or as strings without regard to case.
BOOL resource_name_equal(LPCSTR a, LPCSTR b)
{
    if (!a || !b)
        return FALSE;
    // Numeric names are compared as values; passing one to strcasecmp would read from an invalid
    // address.
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b))
        return a == b;
    return strcasecmp(a, b) == 0;
}

// Icon handles: registered icons from 1, the stock application icon after.
HICON LoadIcon(HINSTANCE instance, LPCSTR name)
{
    // The stock icon's handle lies one past the highest a registered icon can get, so the two
    // cannot clash.
    if (!instance && name == IDI_APPLICATION)
        return (HICON)(uintptr_t)(DESKTOP_MAX_ICONS + 1);
    for (int i = 0; i < desktop.icon_count; i++)
        if (resource_name_equal(desktop.icons[i], name))
            return (HICON)(uintptr_t)(i + 1);
    return 0;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    // The stock arrow is the only cursor with a handle; every other request yields 0.
    if (!instance && name == IDC_ARROW)
        return (HCURSOR)(uintptr_t)1;
    return 0;
}

HACCEL LoadAccelerators(HINSTANCE, LPCSTR)
{
    return 0;
}
