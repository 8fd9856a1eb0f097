// Modal loops over the desktop (message boxes, dialogs, the system menu):
// the stack of modals, the loop that keeps dispatching the task's other
// messages while it reads input for the innermost modal, the answers at the
// end of input, message boxes and MessageBeep.
//
//   open --> loop: queued message? dispatch (keys of the modal: to it)
//                  else wait for input: key -> innermost modal
//                                       end -> the modal's end answer
//        --> done: pop, activation back to the window active before
#include <stdio.h>
#include <string.h>

#include "platform/desktop/desktop.h"

Modal* modal_top(void)
{
    return desktop.modal_count > 0 ? &desktop.modals[desktop.modal_count - 1] : nullptr;
}

Modal* modal_push(int kind)
{
    if (desktop.modal_count >= DESKTOP_MAX_MODALS)
        return nullptr;
    Modal* m = &desktop.modals[desktop.modal_count++];
    memset(m, 0, sizeof *m);
    m->kind = kind;
    m->prev_active = desktop.active;
    return m;
}

void modal_pop(Modal* m)
{
    if (desktop.modal_count > 0 && m == modal_top())
        desktop.modal_count--;
    desktop_refresh();
}

Modal* modal_of_window(HWND hwnd)
{
    Window* w = window_of(hwnd);
    if (w && w->kind == WKIND_CONTROL)
        hwnd = w->parent;
    for (int i = desktop.modal_count - 1; i >= 0; i--)
        if (hwnd && desktop.modals[i].hwnd == hwnd)
            return &desktop.modals[i];
    return nullptr;
}

// Ends a message box with RESULT.
static void box_answer(Modal* m, int result)
{
    m->result = result;
    m->done = TRUE;
}

// The answer of a message box to a key: Enter, Space and Esc answer.
static void box_key(Modal* m, const KeyEvent* event)
{
    BOOL okcancel = (m->type & MB_TYPE_MASK) == MB_OKCANCEL;
    if (event->vk == VK_RETURN || event->vk == VK_SPACE || event->ch == ' ' || event->ch == '\r')
        box_answer(m, IDOK);
    else if (event->vk == VK_ESCAPE || event->ch == 27)
        box_answer(m, okcancel ? IDCANCEL : IDOK);
}

void modal_key(Modal* m, const KeyEvent* event)
{
    if (m->done)
        return; // it has ended: later keys do not change its answer
    switch (m->kind) {
    case MODAL_MESSAGEBOX:
        box_key(m, event);
        break;
    case MODAL_DIALOG:
        dialog_control_key(m, event);
        break;
    case MODAL_MENU:
        menu_key(m, event);
        break;
    default:
        break;
    }
    desktop_refresh();
}

// End-of-input answers a modal may ignore before it is ended by force.
enum { MODAL_END_ANSWER_LIMIT = 100 };

void modal_answer_end(Modal* m)
{
    if (++m->end_answers > MODAL_END_ANSWER_LIMIT) {
        // A dialog procedure that never ends its dialog must not hang the run.
        m->result = IDCANCEL;
        m->done = TRUE;
        return;
    }
    switch (m->kind) {
    case MODAL_MESSAGEBOX:
        box_answer(m, IDOK);
        break;
    case MODAL_DIALOG:
        SendMessage(m->hwnd, WM_COMMAND, IDCANCEL, 0);
        if (!m->done && !window_of(m->hwnd))
            m->done = TRUE;
        break;
    default:
        m->done = TRUE; // a menu closes
        break;
    }
}

// Whether a queued message is a key for the modal M's own windows.
static BOOL key_for_modal(const MSG* msg, Modal* m)
{
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return FALSE;
    return m->hwnd && modal_of_window(msg->hwnd) == m;
}

// Whether a queued message is any key message for M's windows.
static BOOL any_key_for_modal(const MSG* msg, Modal* m)
{
    return msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m->hwnd &&
           modal_of_window(msg->hwnd) == m;
}

// One queued message inside a modal loop.
static void modal_dispatch(Modal* m, const MSG* msg)
{
    if (key_for_modal(msg, m)) {
        modal_key(m, &desktop.current_key);
        return;
    }
    if (any_key_for_modal(msg, m))
        return; // key-up and character messages of the modal's keys
    if (msg->message == WM_QUIT) {
        PostQuitMessage((int)msg->wParam); // for the loop outside
        modal_answer_end(m);
        return;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
}

int desktop_run_modal(Modal* m)
{
    desktop_refresh();
    while (!m->done) {
        if (m->hwnd && !window_of(m->hwnd)) {
            m->done = TRUE; // its window was destroyed under it
            break;
        }
        MSG msg;
        if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_PAINT && !window_of(msg.hwnd))
                continue;
            modal_dispatch(m, &msg);
            continue;
        }
        if (m->done)
            break; // input that the look took answered the modal
        KeyEvent event;
        int r = desktop_wait_input(&event);
        if (r == INPUT_KEY)
            modal_key(m, &event);
        else if (r == INPUT_END || (r == INPUT_NONE && desktop_queue_empty()))
            modal_answer_end(m); // a run never hangs in a modal without input
        else if (r == INPUT_CLOSE)
            desktop_post_close();
    }
    return m->result;
}

// A modal window for a message box or a dialog, activated over the others.
HWND modal_window(LPCSTR caption, DWORD style, int cx, int cy, WNDPROC proc)
{
    int x = (desktop.width - cx) / 2, y = (desktop.height - cy) / 2;
    HWND hwnd = window_create_internal(WKIND_MODAL, caption, style, x, y, cx, cy, 0, proc);
    Window* w = window_of(hwnd);
    if (w)
        w->visible = TRUE;
    return hwnd;
}

// Ends a modal's window and gives activation back.
void modal_close_window(Modal* m)
{
    HWND prev = m->prev_active;
    if (m->hwnd && window_of(m->hwnd))
        DestroyWindow(m->hwnd);
    m->hwnd = 0;
    if (prev && window_of(prev)) {
        window_activate(prev);
        if (!desktop.focus && !IsIconic(prev))
            SetFocus(prev);
    }
}

// The window procedure of message boxes: nothing beyond the defaults.
static LRESULT CALLBACK box_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        Modal* m = modal_of_window(hwnd);
        if (m)
            box_answer(m, (m->type & MB_TYPE_MASK) == MB_OKCANCEL ? IDCANCEL : IDOK);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Message box window size in pixels.
enum { BOX_WIDTH = 320, BOX_HEIGHT = 120 };

int MessageBox(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    Modal* m = modal_push(MODAL_MESSAGEBOX);
    if (!m)
        return 0;
    m->type = type;
    copy_text(m->caption, sizeof m->caption, caption ? caption : "Error");
    copy_text(m->text, sizeof m->text, text ? text : "");
    if (desktop.presenter && desktop.presenter->message_box_shown)
        desktop.presenter->message_box_shown(caption ? caption : "Error", text ? text : "");
    m->hwnd = modal_window(m->caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, BOX_WIDTH, BOX_HEIGHT,
                           box_proc);
    if (m->hwnd)
        window_activate(m->hwnd);
    int result = desktop_run_modal(m);
    modal_close_window(m);
    modal_pop(m);
    return result;
}

BOOL MessageBeep(UINT)
{
    desktop.beeps++;
    desktop_refresh(); // a presenter that can beep sees the count grow
    return TRUE;
}

int ViewBeepCount(void)
{
    return desktop.beeps;
}
