// The task's message queue and the default window procedure: posting,
// peeking (WM_PAINT made from update regions only when nothing else waits;
// an empty queue first takes the presenter's input that is already there),
// waiting for presenter input, key messages with their lParam bits,
// TranslateMessage, the key state of the event being handled, and
// DefWindowProc's standard handling of close, show states and system keys.
//
//   program loop --PeekMessage--> queue empty? --> input already there?
//        |                                          --> paint / quit / FALSE
//        \--WaitMessage--> presenter input --> key: queue or modal
//                                           \-> end of input: close request
//                                                (a bounded number of them)
#include <stdio.h>
#include <string.h>

#include "platform/desktop/desktop.h"
#include "platform/kernel.h"

// lParam bits of key messages.
enum {
    KEY_SCAN_SHIFT = 16,
    KEY_EXTENDED_BIT = 1 << 24,
    KEY_CONTEXT_BIT = 1 << 29, // Alt was down
    KEY_PREVIOUS_BIT = 1 << 30,
    KEY_TRANSITION_BIT = (int)(1u << 31),
};

// Waits after the end of input with no window to close before giving up, and
// close requests after the end of input that a program may take without ending.
enum { ORPHAN_WAIT_LIMIT = 1000, END_CLOSE_LIMIT = 64 };

// Entry I of the queue, counted from its head.
static QueuedMessage* queue_at(int i)
{
    return &desktop.queue[(desktop.queue_head + i) % DESKTOP_QUEUE_SIZE];
}

// Fills a queue entry.
static void fill_entry(QueuedMessage* q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                       const KeyEvent* key)
{
    memset(q, 0, sizeof *q);
    q->msg.hwnd = hwnd;
    q->msg.message = message;
    q->msg.wParam = wParam;
    q->msg.lParam = lParam;
    if (key) {
        q->key = *key;
        q->is_key = TRUE;
    }
}

void queue_post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const KeyEvent* key)
{
    desktop.activity++;
    if (desktop.queue_count >= DESKTOP_QUEUE_SIZE)
        return;
    fill_entry(queue_at(desktop.queue_count), hwnd, message, wParam, lParam, key);
    desktop.queue_count++;
}

void queue_post_front(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const KeyEvent* key)
{
    desktop.activity++;
    if (desktop.queue_count >= DESKTOP_QUEUE_SIZE)
        return;
    desktop.queue_head = (desktop.queue_head + DESKTOP_QUEUE_SIZE - 1) % DESKTOP_QUEUE_SIZE;
    desktop.queue_count++;
    fill_entry(queue_at(0), hwnd, message, wParam, lParam, key);
}

// Removes entry I, keeping the order of the others.
static void queue_remove(int i)
{
    for (int j = i; j > 0; j--)
        *queue_at(j) = *queue_at(j - 1);
    desktop.queue_head = (desktop.queue_head + 1) % DESKTOP_QUEUE_SIZE;
    desktop.queue_count--;
}

void queue_purge(HWND hwnd)
{
    for (int i = desktop.queue_count - 1; i >= 0; i--)
        if (queue_at(i)->msg.hwnd == hwnd)
            queue_remove(i);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && hwnd != HWND_BROADCAST && !window_of(hwnd))
        return FALSE;
    if (desktop.queue_count >= DESKTOP_QUEUE_SIZE)
        return FALSE;
    queue_post(hwnd, message, wParam, lParam, nullptr);
    return TRUE;
}

void PostQuitMessage(int code)
{
    desktop.quit_posted = TRUE;
    desktop.quit_code = code;
}

// Whether MSG passes PeekMessage's window and range filter.
static BOOL passes(const MSG* msg, HWND hwnd, UINT first, UINT last)
{
    if (hwnd && msg->hwnd != hwnd)
        return FALSE;
    if (first == 0 && last == 0)
        return TRUE;
    return msg->message >= first && msg->message <= last;
}

// A window whose update region needs painting, or 0.
static HWND window_to_paint(HWND filter)
{
    for (int i = 1; i < desktop.window_end; i++) {
        Window* w = &desktop.windows[i];
        if (w->used && w->update.count > 0 && w->visible && !w->destroying &&
            (!filter || filter == hwnd_of(i)))
            return hwnd_of(i);
    }
    return 0;
}

// Takes note of the key event behind a message being handed out.
static void note_key(const QueuedMessage* q)
{
    UINT m = q->msg.message;
    if (!q->is_key) {
        // A key message posted by the program: no character, no modifiers.
        if (m >= WM_KEYFIRST && m <= WM_KEYLAST) {
            desktop.current_key = KeyEvent{(UINT)q->msg.wParam, 0, FALSE, 0, -1};
            desktop.current_key_down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
        }
        return;
    }
    desktop.current_key = q->key;
    desktop.current_key_down =
        m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_SYSCHAR;
}

static void answer_end_of_input(void);

// PeekMessage without the children and the yield.
static BOOL peek_queue(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    for (int i = 0; i < desktop.queue_count; i++) {
        QueuedMessage* q = queue_at(i);
        if (!passes(&q->msg, hwnd, first, last))
            continue;
        *msg = q->msg;
        note_key(q);
        if (remove & PM_REMOVE)
            queue_remove(i);
        return TRUE;
    }
    if (desktop.quit_posted && (first == 0 || (first <= WM_QUIT && last >= WM_QUIT))) {
        memset(msg, 0, sizeof *msg);
        msg->message = WM_QUIT;
        msg->wParam = (WPARAM)desktop.quit_code;
        if (remove & PM_REMOVE)
            desktop.quit_posted = FALSE;
        return TRUE;
    }
    HWND paint =
        (first == 0 || (first <= WM_PAINT && last >= WM_PAINT)) ? window_to_paint(hwnd) : 0;
    if (paint) {
        memset(msg, 0, sizeof *msg);
        msg->hwnd = paint;
        msg->message = WM_PAINT;
        return TRUE;
    }
    return FALSE;
}

BOOL desktop_queue_empty(void)
{
    return desktop.queue_count == 0 && !desktop.quit_posted && !window_to_paint(0);
}

// Input that a look at the empty queue found: keys go where keys go, a close
// request and the end of input are answered as a wait answers them.
static void take_polled_input(int r, const KeyEvent* event)
{
    switch (r) {
    case INPUT_KEY:
        desktop_route_key(event);
        break;
    case INPUT_CLOSE:
        desktop_post_close();
        break;
    case INPUT_END:
        if (modal_top())
            modal_answer_end(modal_top());
        else
            answer_end_of_input();
        break;
    case INPUT_RESIZE:
        desktop_refresh();
        break;
    default:
        break;
    }
}

// PeekMessage without the look at the presenter's input.
static BOOL peek_children_and_queue(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    kernel_poll_children();
    if (peek_queue(msg, hwnd, first, last, remove))
        return TRUE;
    if (desktop.presenter && desktop.presenter->poll_input) {
        // Input that is already there is taken now, as it would have been
        // queued the moment it came; the presenter never waits here.
        KeyEvent event;
        BOOL idle = desktop.input_look || desktop.activity == desktop.peek_activity;
        int r = desktop.presenter->poll_input(&event, idle);
        if (r != INPUT_NONE) {
            take_polled_input(r, &event);
            if (peek_queue(msg, hwnd, first, last, remove))
                return TRUE;
        }
    }
    if (kernel_children_running()) {
        // A child runs: let it work for a moment, taking input as it comes.
        KeyEvent event;
        desktop_refresh();
        int r =
            desktop.presenter ? desktop.presenter->read_input(&event, CHILD_YIELD_MS) : INPUT_NONE;
        if (r == INPUT_KEY)
            desktop_route_key(&event);
        else if (r == INPUT_CLOSE)
            desktop_post_close();
        kernel_poll_children();
        return peek_queue(msg, hwnd, first, last, remove);
    }
    return FALSE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    BOOL found = peek_children_and_queue(msg, hwnd, first, last, remove);
    desktop.peek_activity = desktop.activity;
    return found;
}

BOOL GetInputState(void)
{
    // A program that draws before every look of its own (a counter at one
    // place, then a look for a key) is still a program that looks for
    // input: its look is taken as idle, unlike the looks of output pumps.
    MSG msg;
    desktop.input_look = TRUE;
    BOOL found = PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE);
    desktop.input_look = FALSE;
    return found;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last)
{
    while (!PeekMessage(msg, hwnd, first, last, PM_REMOVE))
        WaitMessage();
    return msg->message != WM_QUIT;
}

void desktop_refresh(void)
{
    if (desktop.presenter && desktop.presenter->refresh && !desktop.finished)
        desktop.presenter->refresh();
}

void desktop_post_close(void)
{
    HWND main = ViewMainWindow();
    if (main)
        PostMessage(main, WM_CLOSE, 0, 0);
}

int desktop_wait_input(KeyEvent* event)
{
    if (!desktop.presenter || !desktop.presenter->read_input)
        return INPUT_END;
    desktop_refresh();
    for (;;) {
        if (!kernel_children_running())
            return desktop.presenter->read_input(event, -1);
        int r = desktop.presenter->read_input(event, CHILD_WAIT_MS);
        int ended = kernel_poll_children();
        if (r != INPUT_NONE || !desktop_queue_empty())
            return r;
        if (ended > 0)
            return INPUT_CHILD_ENDED;
    }
}

// The close request that answers a wait after the end of input. A program
// that takes every close request without ending (an interrupt handler that
// installs itself again) is ended after END_CLOSE_LIMIT of them.
static void answer_end_of_input(void)
{
    HWND main = ViewMainWindow();
    if (main) {
        desktop.orphan_waits = 0;
        if (++desktop.end_closes > END_CLOSE_LIMIT) {
            fputs("termpane: input has ended and the program does not end on a close request\n",
                  stderr);
            PlatformExitNow(3);
        }
        PostMessage(main, WM_CLOSE, 0, 0);
        return;
    }
    // Nothing left to close: a program that keeps waiting would never end.
    if (++desktop.orphan_waits >= ORPHAN_WAIT_LIMIT) {
        fputs("termpane: input has ended and no window is left to close\n", stderr);
        PlatformExitNow(3);
    }
}

void WaitMessage(void)
{
    kernel_poll_children();
    if (!desktop_queue_empty())
        return;
    KeyEvent event;
    for (;;) {
        int r = desktop_wait_input(&event);
        switch (r) {
        case INPUT_KEY:
            desktop_route_key(&event);
            return;
        case INPUT_END:
            answer_end_of_input();
            return;
        case INPUT_CLOSE:
            desktop_post_close();
            return;
        case INPUT_RESIZE:
            desktop_refresh();
            break;
        default:
            return;
        }
    }
}

// The window that receives keys: the focus, else the active window.
static HWND key_target(void)
{
    if (desktop.focus && window_of(desktop.focus))
        return desktop.focus;
    if (desktop.active && window_of(desktop.active))
        return desktop.active;
    return 0;
}

// lParam of a key message for EVENT.
static LPARAM key_lparam(const KeyEvent* event, BOOL up)
{
    DWORD l = 1 | ((event->scan & 0xFF) << KEY_SCAN_SHIFT);
    if (event->extended)
        l |= KEY_EXTENDED_BIT;
    if (event->mods & KEYMOD_ALT)
        l |= KEY_CONTEXT_BIT;
    if (up)
        l |= (DWORD)KEY_PREVIOUS_BIT | (DWORD)KEY_TRANSITION_BIT;
    return (LPARAM)l;
}

// Queues EVENT's key-down and key-up messages to HWND.
static void queue_key(HWND hwnd, const KeyEvent* event)
{
    BOOL sys = (event->mods & KEYMOD_ALT) || event->vk == VK_F10;
    queue_post(hwnd, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, event->vk, key_lparam(event, FALSE), event);
    queue_post(hwnd, sys ? WM_SYSKEYUP : WM_KEYUP, event->vk, key_lparam(event, TRUE), event);
}

void desktop_route_key(const KeyEvent* event)
{
    Modal* m = modal_top();
    if (m) {
        modal_key(m, event);
        return;
    }
    HWND target = key_target();
    if (target)
        queue_key(target, event);
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    const KeyEvent* key = &desktop.current_key;
    if (key->vk != msg->wParam || key->ch < 0)
        return FALSE;
    UINT m = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    queue_post_front(msg->hwnd, m, (WPARAM)(key->ch & 0xFF), msg->lParam, key);
    return TRUE;
}

int TranslateAccelerator(HWND, HACCEL, MSG*)
{
    return 0;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    desktop.activity++;
    if (hwnd == HWND_BROADCAST) {
        for (int i = 1; i < desktop.window_end; i++) {
            Window* w = &desktop.windows[i];
            if (w->used && !w->parent && w->proc && w->kind == WKIND_APP)
                w->proc(hwnd_of(i), message, wParam, lParam);
        }
        return 0;
    }
    Window* w = window_of(hwnd);
    if (!w || !w->proc)
        return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// The key state of the event being handled: modifiers and its own key.
SHORT GetAsyncKeyState(int vk)
{
    const SHORT down = (SHORT)0x8000;
    UINT mods = desktop.current_key.mods;
    switch (vk) {
    case VK_SHIFT:
        return (mods & KEYMOD_SHIFT) ? down : 0;
    case VK_CONTROL:
        return (mods & KEYMOD_CTRL) ? down : 0;
    case VK_MENU:
        return (mods & KEYMOD_ALT) ? down : 0;
    default:
        return (desktop.current_key_down && vk != 0 && (UINT)vk == desktop.current_key.vk) ? down
                                                                                           : 0;
    }
}

SHORT GetKeyState(int vk)
{
    return GetAsyncKeyState(vk);
}

// DefWindowProc's WM_SYSCOMMAND.
static LRESULT default_syscommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    switch (wParam & SC_COMMAND_MASK) {
    case SC_CLOSE:
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        break;
    case SC_MINIMIZE:
        ShowWindow(hwnd, SW_MINIMIZE);
        break;
    case SC_MAXIMIZE:
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        break;
    case SC_RESTORE:
        ShowWindow(hwnd, SW_RESTORE);
        break;
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW: {
        HWND next = window_next_top_level(hwnd);
        if (next)
            window_activate(next);
        break;
    }
    case SC_KEYMENU:
        if (lParam == ' ')
            open_system_menu(hwnd);
        break;
    default:
        break;
    }
    return 0;
}

// DefWindowProc's WM_SYSKEYDOWN: Alt+F4 closes, Alt+Tab and Alt+Esc switch.
static LRESULT default_syskey(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (!(lParam & KEY_CONTEXT_BIT))
        return 0;
    if (wParam == VK_F4)
        SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    else if (wParam == VK_TAB || wParam == VK_ESCAPE)
        SendMessage(hwnd, WM_SYSCOMMAND, SC_NEXTWINDOW, 0);
    return 0;
}

// DefWindowProc's WM_SETTEXT and WM_GETTEXT on the window's own text.
static LRESULT default_text(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = window_of(hwnd);
    if (!w)
        return 0;
    if (message == WM_SETTEXT) {
        copy_text(w->text, sizeof w->text, lParam ? (const char*)lParam : "");
        desktop_refresh();
        return TRUE;
    }
    if (message == WM_GETTEXTLENGTH)
        return (LRESULT)strlen(w->text);
    int size = (int)wParam;
    if (size <= 0 || !lParam)
        return 0;
    copy_text((char*)lParam, (size_t)size, w->text);
    return (LRESULT)strlen((char*)lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return desktop_erase_background(hwnd, (HDC)(uintptr_t)wParam);
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd))
            SetFocus(hwnd);
        return 0;
    case WM_SYSKEYDOWN:
        return default_syskey(hwnd, wParam, lParam);
    case WM_SYSCHAR:
        if (wParam == ' ')
            SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return 0;
    case WM_SYSCOMMAND:
        return default_syscommand(hwnd, wParam, lParam);
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return default_text(hwnd, message, wParam, lParam);
    case WM_CTLCOLOR:
        return (LRESULT)(uintptr_t)GetStockObject(WHITE_BRUSH);
    default:
        return 0;
    }
}
