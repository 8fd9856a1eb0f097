// Dialog boxes from registered templates: the dialog window and its controls
// (static text, edit, push buttons, icon), WM_INITDIALOG, WM_CTLCOLOR,
// WM_ACTIVATE, keyboard handling (Enter for the default button, Esc for
// IDCANCEL, Tab between tab stops, text editing in edit controls), EndDialog
// and the control calls. Dialog procedures return BOOL; what they leave
// unhandled gets the default dialog handling here.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "platform/desktop/desktop.h"

// Dialog units to pixels for the view's 8-point font.
enum { DLU_X_NUM = 3, DLU_X_DEN = 2, DLU_Y_NUM = 13, DLU_Y_DEN = 8 };

// Keeps the pointer itself, not a copy, so the template must stay valid for as long as it is
// registered. A null template or a full table gives FALSE. Names are not checked for duplicates:
// find_dialog returns the one registered first.
BOOL PlatformRegisterDialog(const DialogTemplate* dialog)
{
    if (!dialog || desktop.dialog_count >= DESKTOP_MAX_DIALOGS)
        return FALSE;
    desktop.dialogs[desktop.dialog_count++] = dialog;
    return TRUE;
}

// Forgets the template NAME (the harness's missing-resource switch).
void desktop_remove_dialog(LPCSTR name)
{
    // Packs the table in place: KEPT never passes i, so no entry is overwritten before it has been
    // looked at. The survivors keep their order, and every template with an equal name goes, not
    // just the first.
    int kept = 0;
    for (int i = 0; i < desktop.dialog_count; i++)
        if (!resource_name_equal(desktop.dialogs[i]->name, name))
            desktop.dialogs[kept++] = desktop.dialogs[i];
    desktop.dialog_count = kept;
}

// The registered template NAME, or null.
static const DialogTemplate* find_dialog(LPCSTR name)
{
    for (int i = 0; i < desktop.dialog_count; i++)
        if (resource_name_equal(desktop.dialogs[i]->name, name))
            return desktop.dialogs[i];
    return nullptr;
}

// The controls of a dialog window, in template order.
static int dialog_controls(HWND dialog, HWND* out, int max)
{
    int n = 0;
    // Slot 0 is the desktop window, so the scan starts at 1. Controls come out in the order of
    // their table slots, and Tab order, GetDlgItem and the view all rest on that order.
    for (int i = 1; i < desktop.window_end && n < max; i++) {
        Window* w = &desktop.windows[i];
        if (w->used && w->kind == WKIND_CONTROL && w->parent == dialog)
            out[n++] = hwnd_of(i);
    }
    return n;
}

// Whether a control takes the focus with Tab.
static BOOL tab_stop(HWND hwnd)
{
    Window* w = window_of(hwnd);
    if (!w || (w->style & WS_DISABLED))
        return FALSE;
    // A disabled control has already been refused, whatever its other bits. Edit controls and
    // buttons stop Tab even without WS_TABSTOP; static texts and icons need the bit.
    if (w->style & WS_TABSTOP)
        return TRUE;
    return w->control_kind == DLGCTL_EDIT || w->control_kind == DLGCTL_BUTTON;
}

// The first (STEP 1) or next control after FROM in direction STEP that stops Tab.
static HWND next_tab_stop(HWND dialog, HWND from, int step)
{
    HWND controls[DESKTOP_MAX_WINDOWS];
    int n = dialog_controls(dialog, controls, DESKTOP_MAX_WINDOWS);
    // Stays -1 when FROM is 0 or not a control of this dialog; the search then starts at the first
    // control going forward, or at the last going backward.
    int at = -1;
    for (int i = 0; i < n; i++)
        if (controls[i] == from)
            at = i;
    for (int k = 1; k <= n; k++) {
        // The second "+ n) % n" makes a negative remainder positive. With n = 4, at = 0 and step =
        // -1, k = 1 gives -1 % 4 = -1, then 3, the last control. At k = n the index is back at
        // FROM, so a lone tab stop finds itself.
        int i = at < 0 ? (step > 0 ? k - 1 : n - k) : ((at + step * k) % n + n) % n;
        if (tab_stop(controls[i]))
            return controls[i];
    }
    return 0;
}

// When several controls share an id, the one in the lowest slot is returned; 0 means there is
// none.
HWND GetDlgItem(HWND dialog, int id)
{
    HWND controls[DESKTOP_MAX_WINDOWS];
    int n = dialog_controls(dialog, controls, DESKTOP_MAX_WINDOWS);
    for (int i = 0; i < n; i++)
        if (window_of(controls[i])->id == id)
            return controls[i];
    return 0;
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size)
{
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        // A missing control still leaves an ended, empty string, so a caller that ignores the
        // result does not read stale bytes.
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    return GetWindowText(c, buffer, size);
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text)
{
    HWND c = GetDlgItem(dialog, id);
    if (!c)
        return FALSE;
    // TRUE says only that the control exists; the result of setting the text is not passed on.
    SetWindowText(c, text);
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

BOOL EndDialog(HWND dialog, int result)
{
    // Only marks the modal as done. The window stays until the loop in DialogBox returns, so the
    // dialog procedure can go on using its controls after this call. Called again before then, the
    // later result wins.
    Modal* m = modal_of_window(dialog);
    if (!m || m->kind != MODAL_DIALOG)
        return FALSE;
    m->result = result;
    m->done = TRUE;
    return TRUE;
}

LRESULT CALLBACK control_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = window_of(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case EM_LIMITTEXT: {
        int limit = (int)wParam;
        // Zero, negative or too large values all mean the most the buffer holds beside its
        // terminating zero: 0 and 300 both become 255, while 10 stays 10. Text already longer than
        // the new limit is not cut.
        w->limit = limit <= 0 || limit >= WINDOW_TEXT_SIZE ? WINDOW_TEXT_SIZE - 1 : limit;
        return 0;
    }
    case WM_SETTEXT: {
        // The default procedure stores the text first, so the length measured next is the new one
        // and the caret lands at its end.
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        w->caret = (int)strlen(w->text);
        return r;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// The dialog procedure of a dialog window.
static DLGPROC dlgproc_of(HWND hwnd)
{
    Window* w = window_of(hwnd);
    return w ? w->dlgproc : nullptr;
}

// Asks the dialog procedure for a control's colours (WM_CTLCOLOR).
static void control_colors(HWND dialog, HWND hwnd, int type)
{
    Window* w = window_of(hwnd);
    HDC dc = desktop_control_dc(hwnd);
    if (!w || !dc)
        return;
    // Black on white is set before asking, so a procedure that leaves the context alone still
    // gives defined colours.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    HBRUSH brush = (HBRUSH)(uintptr_t)SendMessage(dialog, WM_CTLCOLOR, (WPARAM)(uintptr_t)dc,
                                                  MAKELPARAM((uintptr_t)hwnd, type));
    COLORREF text, back;
    desktop_dc_colors(dc, &text, &back);
    GdiObject* b = object_of(brush, OBJ_BRUSH);
    w->text_color = text;
    // A real brush decides the background; the context's background colour counts only when the
    // handle is no live brush or is the null brush.
    w->back_color = b && !b->null_brush ? b->color : back;
    ReleaseDC(hwnd, dc);
}

// The WM_CTLCOLOR type of a control.
static int ctlcolor_type(const Window* w)
{
    switch (w->control_kind) {
    case DLGCTL_EDIT:
        return CTLCOLOR_EDIT;
    case DLGCTL_BUTTON:
        return CTLCOLOR_BTN;
    default:
        return CTLCOLOR_STATIC;
    }
}

// Asks for the colours of the dialog and of every control.
static void dialog_colors(HWND dialog)
{
    // The dialog's own record takes colours in the same way; its back_color later becomes the
    // background in dialog_view.
    control_colors(dialog, dialog, CTLCOLOR_DLG);
    HWND controls[DESKTOP_MAX_WINDOWS];
    int n = dialog_controls(dialog, controls, DESKTOP_MAX_WINDOWS);
    for (int i = 0; i < n; i++)
        control_colors(dialog, controls[i], ctlcolor_type(window_of(controls[i])));
}

// Default dialog handling of what the dialog procedure left.
static LRESULT default_dialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = window_of(hwnd);
    switch (message) {
    case WM_CLOSE:
        // Closing is only a request: it reaches the dialog procedure as IDCANCEL, and the dialog
        // stays open unless that calls EndDialog.
        SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && w) {
            // Focus returns to the remembered control if it still lives, else to the first tab
            // stop, else to the dialog window itself.
            HWND f = window_of(w->last_focus) ? w->last_focus : next_tab_stop(hwnd, 0, 1);
            SetFocus(f ? f : hwnd);
        }
        return 0;
    case WM_CTLCOLOR:
        // control_colors takes its background from this brush, so a procedure that returns FALSE
        // gets white even if it set another background colour on the context. Its text colour is
        // still used.
        return (LRESULT)(uintptr_t)GetStockObject(WHITE_BRUSH);
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SYSCOMMAND:
    case WM_SYSCHAR:
        return DefWindowProc(hwnd, message, wParam, lParam);
    default:
        return 0;
    }
}

LRESULT CALLBACK dialog_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until make_dialog has stored the procedure, so messages sent while the window is being
    // created get the default handling.
    DLGPROC proc = dlgproc_of(hwnd);
    BOOL handled = proc ? proc(hwnd, message, wParam, lParam) : FALSE;
    // Here the procedure's result is a brush handle rather than a yes or no, so it is returned as
    // the value itself.
    if (message == WM_CTLCOLOR)
        return handled ? (LRESULT)handled : default_dialog(hwnd, message, wParam, lParam);
    // The procedure may have destroyed the window while handling the message; the default handling
    // must not run on it then.
    if (handled || !window_of(hwnd))
        return handled;
    return default_dialog(hwnd, message, wParam, lParam);
}

// Creates the controls of TEMPLATE in DIALOG.
static BOOL make_controls(HWND dialog, const DialogTemplate* t)
{
    for (int i = 0; i < t->control_count; i++) {
        const DialogControl* c = &t->controls[i];
        int kind = c->kind;
        if (kind == DLGCTL_STATIC && (c->style & CONTROL_TYPE_MASK) == SS_ICON)
            kind = DLGCTL_ICON;
        // An icon gets an empty title, so its template text is neither shown nor searched for a
        // mnemonic. Positions and sizes are stored in dialog units as they stand in the template;
        // only make_dialog converts, and only the outer window's size.
        HWND h = window_create_internal(WKIND_CONTROL, kind == DLGCTL_ICON ? "" : c->text,
                                        c->style | WS_CHILD | WS_VISIBLE, c->x, c->y, c->cx, c->cy,
                                        dialog, control_window_proc);
        Window* w = window_of(h);
        // On failure the controls made so far are left alone; make_dialog then destroys the
        // dialog.
        if (!w)
            return FALSE;
        w->id = c->id;
        w->control_kind = kind;
        w->visible = TRUE;
        w->caret = (int)strlen(w->text);
    }
    return TRUE;
}

// The default push button's id (IDOK when there is none).
static int default_button(HWND dialog)
{
    HWND controls[DESKTOP_MAX_WINDOWS];
    int n = dialog_controls(dialog, controls, DESKTOP_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        Window* w = window_of(controls[i]);
        if (w->control_kind == DLGCTL_BUTTON && (w->style & CONTROL_TYPE_MASK) == BS_DEFPUSHBUTTON)
            return w->id;
    }
    // IDOK is sent for Enter even if the dialog has no control with that id.
    return IDOK;
}

// Sends the dialog a command from a control.
static void command(HWND dialog, int id, HWND control, int code)
{
    // The id is cut to 16 bits for wParam; lParam holds the control's handle in its low word and
    // the notification code in its high word. The handle is 0 when no control is the source.
    SendMessage(dialog, WM_COMMAND, (WPARAM)(WORD)id, MAKELPARAM((uintptr_t)control, code));
}

// Text editing keys in an edit control; TRUE when the key was its.
static BOOL edit_key(HWND dialog, Window* w, HWND hwnd, const KeyEvent* e)
{
    int len = (int)strlen(w->text);
    // The text may have become shorter since the last key, and the moves below need a caret within
    // it.
    if (w->caret > len)
        w->caret = len;
    BOOL changed = FALSE;
    switch (e->vk) {
    case VK_LEFT:
        // The comparison is 0 or 1, so the caret stops at the edge. The key counts as used even
        // there and goes no further.
        w->caret -= w->caret > 0;
        return TRUE;
    case VK_RIGHT:
        w->caret += w->caret < len;
        return TRUE;
    case VK_HOME:
        w->caret = 0;
        return TRUE;
    case VK_END:
        w->caret = len;
        return TRUE;
    case VK_DELETE:
        if (w->caret < len) {
            // The count takes in the terminating zero. For "abcd" with the caret at 1, three bytes
            // ("cd" and the zero) move down by one and leave "acd".
            memmove(w->text + w->caret, w->text + w->caret + 1, (size_t)(len - w->caret));
            changed = TRUE;
        }
        break;
    case VK_BACK:
        if (w->caret > 0) {
            // For "abcd" with the caret at 2, "cd" and the zero move from 2 to 1, which leaves
            // "acd"; the caret then steps back to 1.
            memmove(w->text + w->caret - 1, w->text + w->caret, (size_t)(len - w->caret + 1));
            w->caret--;
            changed = TRUE;
        }
        break;
    default:
        // Control characters and Ctrl or Alt combinations are not text. FALSE lets
        // dialog_control_key try the key as a mnemonic.
        if (e->ch < ' ' || e->ch == 127 || (e->mods & (KEYMOD_CTRL | KEYMOD_ALT)))
            return FALSE;
        if (len >= w->limit) {
            MessageBeep(0);
            return TRUE;
        }
        // Opens a one-byte gap, zero included, for the new character: "acd" with the caret at 1
        // shifts "cd" to 2, and a "b" goes into 1. The ranges overlap, hence memmove.
        memmove(w->text + w->caret + 1, w->text + w->caret, (size_t)(len - w->caret + 1));
        w->text[w->caret++] = (char)e->ch;
        changed = TRUE;
        break;
    }
    // Sent after text and caret are up to date, so a handler reads the new contents. Delete at the
    // end or Backspace at the start changes nothing and sends nothing.
    if (changed)
        command(dialog, w->id, hwnd, EN_CHANGE);
    return TRUE;
}

// The control whose text underlines CH (Alt+letter, or the letter alone).
static HWND mnemonic_control(HWND dialog, int ch)
{
    HWND controls[DESKTOP_MAX_WINDOWS];
    int n = dialog_controls(dialog, controls, DESKTOP_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        // Only the first ampersand counts, and one at the very end marks no letter. "&Cancel"
        // answers to both c and C.
        const char* amp = strchr(window_of(controls[i])->text, '&');
        if (amp && amp[1] && tolower((unsigned char)amp[1]) == tolower(ch))
            return controls[i];
    }
    return 0;
}

// Alt+letter or a letter outside an edit control: a button is pressed, a
// static text gives the focus to the next control that takes it.
static BOOL mnemonic_key(HWND dialog, const KeyEvent* e)
{
    if (e->ch <= ' ' || e->ch >= 127)
        return FALSE;
    HWND c = mnemonic_control(dialog, e->ch);
    Window* w = window_of(c);
    if (!w)
        return FALSE;
    if (w->control_kind == DLGCTL_BUTTON)
        command(dialog, w->id, c, BN_CLICKED);
    else {
        // The search starts after the static text in control order, so a label must come directly
        // before the field it names. The key counts as used even if no control can take the focus.
        HWND next = next_tab_stop(dialog, c, 1);
        if (next)
            SetFocus(next);
    }
    return TRUE;
}

// The order of the tests decides who gets a key: Alt+F4 and Alt+Space first, then Enter, Esc and
// Tab, then the focused edit control or button, and mnemonics last.
void dialog_control_key(Modal* m, const KeyEvent* e)
{
    HWND dialog = m->hwnd;
    HWND focus = desktop.focus;
    Window* f = window_of(focus);
    // A focus outside this dialog's controls, the dialog window itself included, counts as none;
    // Tab then starts at the first control, or with Shift at the last.
    if (f && f->parent != dialog)
        f = nullptr;
    // Recorded before any message is sent, so that code reached from the handlers finds the key
    // being handled.
    desktop.current_key = *e;
    desktop.current_key_down = TRUE;
    if ((e->mods & KEYMOD_ALT) && e->vk == VK_F4) {
        SendMessage(dialog, WM_CLOSE, 0, 0);
        return;
    }
    // Must come before the button test below, which looks only at the space and would press the
    // focused button.
    if ((e->mods & KEYMOD_ALT) && (e->vk == VK_SPACE || e->ch == ' ')) {
        open_system_menu(dialog);
        return;
    }
    if (e->vk == VK_RETURN) {
        // A focused button takes Enter for itself, with its own id and handle. Otherwise the
        // default button's id goes out with handle 0, also from within an edit control.
        BOOL on_button = f && f->control_kind == DLGCTL_BUTTON;
        command(dialog, on_button ? f->id : default_button(dialog), on_button ? focus : 0,
                BN_CLICKED);
        return;
    }
    if (e->vk == VK_ESCAPE) {
        command(dialog, IDCANCEL, 0, BN_CLICKED);
        return;
    }
    if (e->vk == VK_TAB) {
        HWND next = next_tab_stop(dialog, f ? focus : 0, (e->mods & KEYMOD_SHIFT) ? -1 : 1);
        if (next)
            SetFocus(next);
        return;
    }
    // Typed letters are used up here, so they cannot press a button by its mnemonic; with Alt
    // held, the edit control is passed over to reach it.
    if (f && f->control_kind == DLGCTL_EDIT && !(e->mods & KEYMOD_ALT) &&
        edit_key(dialog, f, focus, e))
        return;
    if (f && f->control_kind == DLGCTL_BUTTON && (e->vk == VK_SPACE || e->ch == ' ')) {
        command(dialog, f->id, focus, BN_CLICKED);
        return;
    }
    mnemonic_key(dialog, e);
}

// Creates the dialog window of template T with its controls.
static HWND make_dialog(const DialogTemplate* t, DLGPROC proc)
{
    // Division cuts to whole pixels, and the caption bar is added to the height: a template of 200
    // by 100 gives 200 * 3 / 2 = 300 wide and 100 * 13 / 8 = 162, plus 20, = 182 high.
    int cx = t->cx * DLU_X_NUM / DLU_X_DEN, cy = t->cy * DLU_Y_NUM / DLU_Y_DEN + METRIC_CAPTION;
    HWND hwnd = modal_window(t->caption, t->style | WS_POPUP, cx, cy, dialog_window_proc);
    Window* w = window_of(hwnd);
    if (!w)
        return 0;
    w->dlgproc = proc;
    if (!make_controls(hwnd, t)) {
        DestroyWindow(hwnd);
        return 0;
    }
    return hwnd;
}

// Runs the dialog to its end before returning EndDialog's result. -1 stands for an unknown
// template, a null procedure, modals nested too deeply or a window that could not be made. The
// instance and the owner window are not used.
int DialogBox(HINSTANCE, LPCSTR name, HWND, DLGPROC proc)
{
    const DialogTemplate* t = find_dialog(name);
    if (!t || !proc)
        return -1;
    Modal* m = modal_push(MODAL_DIALOG);
    if (!m)
        return -1;
    m->dialog = t;
    copy_text(m->caption, sizeof m->caption, t->caption ? t->caption : "");
    m->hwnd = make_dialog(t, proc);
    if (!m->hwnd) {
        modal_pop(m);
        return -1;
    }
    HWND first = next_tab_stop(m->hwnd, 0, 1);
    // TRUE from WM_INITDIALOG asks for the focus on the first tab stop; otherwise a focus the
    // procedure set on one of the controls is kept. It is only remembered here, for the default
    // WM_ACTIVATE handling to apply.
    if (SendMessage(m->hwnd, WM_INITDIALOG, (WPARAM)(uintptr_t)first, 0) && first && !m->done)
        window_of(m->hwnd)->last_focus = first;
    else if (window_of(desktop.focus) && window_of(desktop.focus)->parent == m->hwnd)
        window_of(m->hwnd)->last_focus = desktop.focus;
    // A dialog ended during WM_INITDIALOG is never activated. Colours are asked for only after
    // that message, so the procedure can create its brushes there.
    if (!m->done && window_of(m->hwnd)) {
        dialog_colors(m->hwnd);
        window_activate(m->hwnd);
        // Covers a dialog procedure that handles WM_ACTIVATE itself and so skips the default focus
        // handling. A focus that is already set somewhere is left alone.
        if (window_of(m->hwnd) && desktop.focus != window_of(m->hwnd)->last_focus &&
            window_of(window_of(m->hwnd)->last_focus) && !desktop.focus)
            SetFocus(window_of(m->hwnd)->last_focus);
    }
    int result = desktop_run_modal(m);
    // The window is closed while the modal record still exists, since the record names both the
    // window and the one to activate again.
    modal_close_window(m);
    modal_pop(m);
    return result;
}

// Fills the dialog part of a modal's view.
static void dialog_view(const Modal* m, ModalView* out)
{
    const DialogTemplate* t = m->dialog;
    Window* dlg = window_of(m->hwnd);
    if (!t || !dlg)
        return;
    // Sizes go out in dialog units, the same units as the control rectangles below, so the
    // presenter can scale them together.
    out->cx = t->cx;
    out->cy = t->cy;
    out->back_color = dlg->back_color;
    HWND controls[DESKTOP_MAX_WINDOWS];
    int n = dialog_controls(m->hwnd, controls, DESKTOP_MAX_WINDOWS);
    // A view carries at most 16 controls: a dialog with 20 shows the first 16 in slot order.
    out->control_count = n < 16 ? n : 16;
    for (int i = 0; i < out->control_count; i++) {
        Window* w = window_of(controls[i]);
        ModalControlView* v = &out->controls[i];
        v->kind = w->control_kind;
        v->id = w->id;
        copy_text(v->text, sizeof v->text, w->text);
        v->x = (int)w->rect.left;
        v->y = (int)w->rect.top;
        v->cx = (int)(w->rect.right - w->rect.left);
        v->cy = (int)(w->rect.bottom - w->rect.top);
        v->focused = desktop.focus == controls[i];
        v->is_default =
            w->control_kind == DLGCTL_BUTTON && (w->style & CONTROL_TYPE_MASK) == BS_DEFPUSHBUTTON;
        v->caret = w->caret;
        v->text_color = w->text_color;
        v->back_color = w->back_color;
    }
}

void menu_view(const Modal* m, ModalView* out);

// Index 0 is the outermost modal and modal_count - 1 the innermost. With a bad index OUT is left
// untouched.
BOOL ViewModal(int index, ModalView* out)
{
    if (!out || index < 0 || index >= desktop.modal_count)
        return FALSE;
    const Modal* m = &desktop.modals[index];
    // Fields that do not apply to this kind of modal read as zero.
    memset(out, 0, sizeof *out);
    out->kind = m->kind;
    copy_text(out->caption, sizeof out->caption, m->caption);
    copy_text(out->text, sizeof out->text, m->text);
    // Message boxes keep this white; a dialog whose window is live replaces it with its own
    // background.
    out->back_color = RGB(255, 255, 255);
    if (m->kind == MODAL_DIALOG)
        dialog_view(m, out);
    else if (m->kind == MODAL_MENU)
        menu_view(m, out);
    return TRUE;
}
