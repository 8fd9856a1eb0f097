// The program's resources on Windows: the dialog templates it registers are
// turned into the system's in-memory templates when a dialog is run, and the
// registered icon is drawn by the backend itself. Dialog procedures answer
// BOOL as they always did; a wrapper gives the system the pointer-wide answer
// and hands every control colour request on as the one WM_CTLCOLOR message.
#include <stdlib.h>
#include <string.h>

#include "platform/resource.h"
#include "platform/win32/win32api.h"

#define MAX_DIALOGS 8
#define MAX_ICONS 4
#define ICON_SIZE 32

// The system's predefined control classes, by atom.
#define CLASS_BUTTON 0x0080
#define CLASS_EDIT 0x0081
#define CLASS_STATIC 0x0082

static struct ResourceState {
    const DialogTemplate* dialogs[MAX_DIALOGS];
    int dialog_count;
    LPCSTR icon_names[MAX_ICONS];
    int icon_count;
    HICON icon; // the program's icon, made on first use
} resources;

// 1 when the resource names A and B are the same: equal numbers, or strings
// equal without regard to case.
static int same_name(LPCSTR a, LPCSTR b)
{
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b))
        return a == b;
    return _stricmp(a, b) == 0;
}

BOOL PlatformRegisterDialog(const DialogTemplate* dialog)
{
    for (int i = 0; i < resources.dialog_count; i++)
        if (same_name(resources.dialogs[i]->name, dialog->name)) {
            resources.dialogs[i] = dialog;
            return TRUE;
        }
    if (resources.dialog_count < MAX_DIALOGS)
        resources.dialogs[resources.dialog_count++] = dialog;
    return TRUE;
}

BOOL PlatformRegisterIcon(LPCSTR name)
{
    for (int i = 0; i < resources.icon_count; i++)
        if (same_name(resources.icon_names[i], name))
            return TRUE;
    if (resources.icon_count < MAX_ICONS)
        resources.icon_names[resources.icon_count++] = name;
    return TRUE;
}

// ---- The icon ------------------------------------------------------------------

// The program's icon: a window with a title bar and rows of text, in black on white.
static HICON program_icon(void)
{
    if (resources.icon != NULL)
        return resources.icon;
    BYTE and_mask[ICON_SIZE * ICON_SIZE / 8];
    BYTE xor_mask[ICON_SIZE * ICON_SIZE / 8];
    memset(and_mask, 0xFF, sizeof and_mask);
    memset(xor_mask, 0, sizeof xor_mask);
    for (int y = 2; y < 30; y++)
        for (int x = 1; x < 31; x++) {
            int edge = y == 2 || y == 29 || x == 1 || x == 30;
            int title = y >= 3 && y <= 7;
            int text = y >= 11 && y <= 26 && (y - 11) % 4 < 2 && x >= 4 && x <= 27 - (y % 8);
            int black = edge || title || text;
            int bit = 0x80 >> (x % 8);
            and_mask[y * 4 + x / 8] &= (BYTE)~bit;
            if (!black)
                xor_mask[y * 4 + x / 8] |= (BYTE)bit;
        }
    resources.icon =
        CreateIcon(GetModuleHandleA(NULL), ICON_SIZE, ICON_SIZE, 1, 1, and_mask, xor_mask);
    return resources.icon;
}

static int is_registered_icon(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return 0;
    for (int i = 0; i < resources.icon_count; i++)
        if (same_name(resources.icon_names[i], name))
            return 1;
    return 0;
}

HICON win32_load_icon(HINSTANCE instance, LPCSTR name)
{
    // The About box names the icon in capitals: names ignore case.
    if (is_registered_icon(name))
        return program_icon();
    HICON icon = instance != NULL ? LoadIconA(instance, name) : NULL;
    return icon != NULL ? icon : LoadIconA(NULL, name);
}

// ---- Templates in memory ----------------------------------------------------------

// A growing buffer of WORDs, kept aligned as the system wants its templates.
typedef struct Writer {
    WORD* words;
    size_t count;
    size_t capacity;
    int failed;
} Writer;

static void put_word(Writer* w, WORD value)
{
    if (w->failed)
        return;
    if (w->count == w->capacity) {
        size_t capacity = w->capacity ? 2 * w->capacity : 256;
        WORD* words = (WORD*)realloc(w->words, capacity * sizeof(WORD));
        if (words == NULL) {
            w->failed = 1;
            return;
        }
        w->words = words;
        w->capacity = capacity;
    }
    w->words[w->count++] = value;
}

static void put_dword(Writer* w, DWORD value)
{
    put_word(w, LOWORD(value));
    put_word(w, HIWORD(value));
}

// TEXT as a terminated UTF-16 string (code page 1252 text in the templates).
static void put_string(Writer* w, LPCSTR text)
{
    if (text != NULL) {
        int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
        WCHAR* wide = (WCHAR*)malloc((size_t)(n > 0 ? n : 1) * sizeof(WCHAR));
        if (wide == NULL) {
            w->failed = 1;
            return;
        }
        if (n > 0 && MultiByteToWideChar(CP_ACP, 0, text, -1, wide, n) == n)
            for (int i = 0; i + 1 < n; i++)
                put_word(w, (WORD)wide[i]);
        free(wide);
    }
    put_word(w, 0);
}

static void align_dword(Writer* w)
{
    if (w->count % 2 != 0)
        put_word(w, 0);
}

static WORD control_class(const DialogControl* control)
{
    switch (control->kind) {
    case DLGCTL_EDIT:
        return CLASS_EDIT;
    case DLGCTL_BUTTON:
        return CLASS_BUTTON;
    default:
        return CLASS_STATIC;
    }
}

// The system's template for DIALOG; null without memory.
static WORD* build_template(const DialogTemplate* dialog)
{
    Writer w = {NULL, 0, 0, 0};
    DWORD style = dialog->style | DS_SETFONT;
    put_dword(&w, style);
    put_dword(&w, 0); // extended style
    put_word(&w, (WORD)dialog->control_count);
    put_word(&w, (WORD)dialog->x);
    put_word(&w, (WORD)dialog->y);
    put_word(&w, (WORD)dialog->cx);
    put_word(&w, (WORD)dialog->cy);
    put_word(&w, 0); // no menu
    put_word(&w, 0); // the dialog class
    put_string(&w, dialog->caption);
    put_word(&w, (WORD)dialog->point_size);
    put_string(&w, dialog->face);
    for (int i = 0; i < dialog->control_count; i++) {
        const DialogControl* control = &dialog->controls[i];
        DWORD control_style = control->style;
        if (control->kind == DLGCTL_ICON)
            control_style |= SS_ICON;
        align_dword(&w);
        put_dword(&w, control_style);
        put_dword(&w, 0);
        put_word(&w, (WORD)control->x);
        put_word(&w, (WORD)control->y);
        put_word(&w, (WORD)control->cx);
        put_word(&w, (WORD)control->cy);
        put_word(&w, (WORD)control->id);
        put_word(&w, 0xFFFF);
        put_word(&w, control_class(control));
        // An icon's picture is set when the dialog starts, not by the system.
        put_string(&w, control->kind == DLGCTL_ICON ? "" : control->text);
        put_word(&w, 0); // no creation data
    }
    if (w.failed) {
        free(w.words);
        return NULL;
    }
    return w.words;
}

// ---- Running a dialog ----------------------------------------------------------------

// What the wrapper keeps for a running dialog (in its DWLP_USER slot).
typedef struct RunningDialog {
    DLGPROC16 proc;
    const DialogTemplate* dialog;
} RunningDialog;

// Gives the icon controls of DIALOG the program's icon. The controls are the
// dialog's children in template order.
static void set_icons(HWND hwnd, const DialogTemplate* dialog)
{
    HWND item = GetWindow(hwnd, GW_CHILD);
    for (int i = 0; i < dialog->control_count && item != NULL; i++) {
        const DialogControl* control = &dialog->controls[i];
        if (control->kind == DLGCTL_ICON || (control->style & SS_TYPEMASK) == SS_ICON)
            SendMessageA(item, STM_SETICON,
                         (WPARAM)win32_load_icon(GetModuleHandleA(NULL), control->text), 0);
        item = GetWindow(item, GW_HWNDNEXT);
    }
}

static INT_PTR CALLBACK dialog_wrapper(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        RunningDialog* running = (RunningDialog*)lParam;
        SetWindowLongPtrA(hwnd, DWLP_USER, (LONG_PTR)running);
        set_icons(hwnd, running->dialog);
        return running->proc(hwnd, message, wParam, 0);
    }
    RunningDialog* running = (RunningDialog*)GetWindowLongPtrA(hwnd, DWLP_USER);
    if (running == NULL)
        return FALSE;
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        // The brush comes back in a BOOL: handles of GDI objects fit 32 bits.
        LPARAM packed = MAKELPARAM(LOWORD((uintptr_t)lParam), message - WM_CTLCOLORMSGBOX);
        return (INT_PTR)(intptr_t)running->proc(hwnd, WM_CTLCOLOR, wParam, packed);
    }
    return running->proc(hwnd, message, wParam, lParam);
}

int win32_dialog_box(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC16 proc)
{
    const DialogTemplate* dialog = NULL;
    for (int i = 0; i < resources.dialog_count; i++)
        if (same_name(resources.dialogs[i]->name, name))
            dialog = resources.dialogs[i];
    if (dialog == NULL)
        return -1;
    WORD* memory = build_template(dialog);
    if (memory == NULL)
        return -1;
    RunningDialog running = {proc, dialog};
    INT_PTR result =
        DialogBoxIndirectParamA(instance != NULL ? instance : GetModuleHandleA(NULL),
                                (LPCDLGTEMPLATEA)memory, owner, dialog_wrapper, (LPARAM)&running);
    free(memory);
    return (int)result;
}
