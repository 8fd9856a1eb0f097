// Menus: a window's system menu with its standard items, AppendMenu and
// EnableMenuItem, and the system menu opened from the keyboard as a modal
// (Up, Down, Enter, Esc and the underlined letters) whose chosen item
// arrives at the window as WM_SYSCOMMAND.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "platform/desktop/desktop.h"

typedef struct StandardItem {
    const char* text;
    UINT id;
} StandardItem;

// The standard items of a system menu; id 0 is the separator.
static const StandardItem standard_items[] = {
    {"&Restore", SC_RESTORE},     {"&Move", SC_MOVE},         {"&Size", SC_SIZE},
    {"Mi&nimize", SC_MINIMIZE},   {"Ma&ximize", SC_MAXIMIZE}, {"", 0},
    {"&Close\tAlt+F4", SC_CLOSE},
};

// The items of a dialog's or message box's system menu.
static const StandardItem modal_items[] = {
    {"&Move", SC_MOVE},
    {"&Close\tAlt+F4", SC_CLOSE},
};

// The menu of a handle, or null.
static Menu* menu_of(HMENU menu)
{
    uintptr_t v = (uintptr_t)menu;
    if (v < 1 || v > DESKTOP_MAX_MENUS)
        return nullptr;
    Menu* m = &desktop.menus[v - 1];
    return m->used ? m : nullptr;
}

// Appends one item to M.
static BOOL add_item(Menu* m, UINT flags, UINT id, const char* text)
{
    if (m->count >= DESKTOP_MAX_MENU_ITEMS)
        return FALSE;
    MenuItem* it = &m->items[m->count++];
    memset(it, 0, sizeof *it);
    it->flags = flags;
    it->id = id;
    if (!(flags & MF_SEPARATOR))
        copy_text(it->text, sizeof it->text, text ? text : "");
    return TRUE;
}

void menu_reset_system(HMENU menu, const Window* w)
{
    Menu* m = menu_of(menu);
    if (!m)
        return;
    m->count = 0;
    BOOL modal = w && w->kind == WKIND_MODAL;
    const StandardItem* items = modal ? modal_items : standard_items;
    int n = modal ? (int)(sizeof modal_items / sizeof modal_items[0])
                  : (int)(sizeof standard_items / sizeof standard_items[0]);
    for (int i = 0; i < n; i++)
        add_item(m, items[i].id ? MF_STRING : MF_SEPARATOR, items[i].id, items[i].text);
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    Window* w = window_of(hwnd);
    if (!w || !(w->style & WS_SYSMENU))
        return 0;
    if (revert) {
        if (w->sysmenu)
            menu_reset_system(w->sysmenu, w);
        return 0;
    }
    if (w->sysmenu && menu_of(w->sysmenu))
        return w->sysmenu;
    for (int i = 0; i < DESKTOP_MAX_MENUS; i++) {
        Menu* m = &desktop.menus[i];
        if (m->used)
            continue;
        memset(m, 0, sizeof *m);
        m->used = TRUE;
        if (desktop.menu_end < i + 1)
            desktop.menu_end = i + 1;
        m->owner = hwnd;
        w->sysmenu = (HMENU)(uintptr_t)(i + 1);
        menu_reset_system(w->sysmenu, w);
        return w->sysmenu;
    }
    return 0;
}

void menu_free_for(HWND hwnd)
{
    for (int i = 0; i < desktop.menu_end; i++)
        if (desktop.menus[i].used && desktop.menus[i].owner == hwnd)
            desktop.menus[i].used = FALSE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text)
{
    Menu* m = menu_of(menu);
    if (!m)
        return FALSE;
    return add_item(m, flags, (UINT)id, text);
}

UINT EnableMenuItem(HMENU menu, UINT id, UINT flags)
{
    Menu* m = menu_of(menu);
    if (!m)
        return (UINT)-1;
    MenuItem* it = nullptr;
    if (flags & MF_BYPOSITION)
        it = id < (UINT)m->count ? &m->items[id] : nullptr;
    else
        for (int i = 0; i < m->count && !it; i++)
            if (!(m->items[i].flags & MF_SEPARATOR) && m->items[i].id == id)
                it = &m->items[i];
    if (!it)
        return (UINT)-1;
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags =
        (it->flags & ~(UINT)(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

// Whether an item of the open system menu of W is unavailable in its state.
static BOOL state_grays(const Window* w, UINT id)
{
    switch (id) {
    case SC_RESTORE:
        return w->show == SHOW_NORMAL;
    case SC_MOVE:
    case SC_SIZE:
        return w->show != SHOW_NORMAL || (id == SC_SIZE && !(w->style & WS_THICKFRAME));
    case SC_MINIMIZE:
        return w->show == SHOW_MINIMIZED || !(w->style & WS_MINIMIZEBOX);
    case SC_MAXIMIZE:
        return w->show == SHOW_MAXIMIZED || !(w->style & WS_MAXIMIZEBOX);
    default:
        return FALSE;
    }
}

// Whether item I of the open menu may be chosen.
static BOOL item_enabled(const Modal* m, int i)
{
    Menu* menu = menu_of(m->menu);
    Window* w = window_of(m->menu_owner);
    if (!menu || !w || i < 0 || i >= menu->count)
        return FALSE;
    const MenuItem* it = &menu->items[i];
    if (it->flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED))
        return FALSE;
    return !(w->kind == WKIND_APP && state_grays(w, it->id));
}

// The next item from I in direction STEP that is not a separator.
static int next_item(const Menu* menu, int i, int step)
{
    for (int k = 0; k < menu->count; k++) {
        i = (i + step + menu->count) % menu->count;
        if (!(menu->items[i].flags & MF_SEPARATOR))
            return i;
    }
    return i;
}

// Whether item I's underlined letter is CH.
static BOOL has_mnemonic(const Menu* menu, int i, int ch)
{
    const char* amp = strchr(menu->items[i].text, '&');
    return amp && amp[1] && tolower((unsigned char)amp[1]) == tolower(ch);
}

// Items with the underlined letter CH: their count, and in *NEXT the first
// one after FROM (wrapping).
static int mnemonic_items(const Menu* menu, int ch, int from, int* next)
{
    int count = 0;
    *next = -1;
    for (int k = 1; k <= menu->count; k++) {
        int i = (from + k + menu->count) % menu->count;
        if (!has_mnemonic(menu, i, ch))
            continue;
        if (count++ == 0)
            *next = i;
    }
    return count;
}

// Chooses item I when it is enabled.
static void choose(Modal* m, int i)
{
    if (!item_enabled(m, i))
        return;
    m->result = (int)menu_of(m->menu)->items[i].id;
    m->done = TRUE;
}

void menu_key(Modal* m, const KeyEvent* event)
{
    Menu* menu = menu_of(m->menu);
    if (!menu) {
        m->done = TRUE;
        return;
    }
    switch (event->vk) {
    case VK_UP:
        m->selected = next_item(menu, m->selected, -1);
        return;
    case VK_DOWN:
        m->selected = next_item(menu, m->selected, 1);
        return;
    case VK_RETURN:
        choose(m, m->selected);
        return;
    case VK_ESCAPE:
    case VK_MENU:
        m->done = TRUE;
        return;
    default:
        break;
    }
    if (event->ch > ' ' && event->ch < 127) {
        // One item with the letter is chosen; several are stepped through.
        int i;
        int count = mnemonic_items(menu, event->ch, m->selected, &i);
        if (count > 0)
            m->selected = i;
        if (count == 1)
            choose(m, i);
    }
}

void open_system_menu(HWND hwnd)
{
    HMENU hmenu = GetSystemMenu(hwnd, FALSE);
    Menu* menu = menu_of(hmenu);
    if (!menu || menu->count == 0)
        return;
    Modal* m = modal_push(MODAL_MENU);
    if (!m)
        return;
    m->menu = hmenu;
    m->menu_owner = hwnd;
    m->selected = next_item(menu, -1, 1);
    copy_text(m->caption, sizeof m->caption, window_of(hwnd)->text);
    int chosen = desktop_run_modal(m);
    modal_pop(m);
    if (chosen && window_of(hwnd))
        SendMessage(hwnd, WM_SYSCOMMAND, (WPARAM)chosen, 0);
}

// The menu part of a modal's view.
void menu_view(const Modal* m, ModalView* out)
{
    Menu* menu = menu_of(m->menu);
    if (!menu)
        return;
    out->item_count = menu->count < 16 ? menu->count : 16;
    for (int i = 0; i < out->item_count; i++) {
        ModalMenuItem* v = &out->items[i];
        copy_text(v->text, sizeof v->text, menu->items[i].text);
        v->id = menu->items[i].id;
        v->separator = (menu->items[i].flags & MF_SEPARATOR) != 0;
        v->grayed = !v->separator && !item_enabled(m, i);
    }
    out->selected = m->selected;
}
