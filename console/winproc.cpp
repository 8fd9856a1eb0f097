// The console window procedure: keystrokes become bytes of the type-ahead ring
// as a PC keyboard BIOS reports them (characters as their codes, other keys as
// 0 and a key code), the close request becomes the interrupt request, the
// client area snaps to one of seven cell sizes, and the system-menu commands
// Reduce, Enlarge and About are carried out. The procedure keeps no state.
#include "console/console_internal.h"
#include "resources/resources.h"

// ---- Key translation tables ---------------------------------------------------

// What a key gives under one modifier state.
enum {
    KEY_NONE = 0,      // nothing is stored
    KEY_SCAN_PLUS = 1, // 0, then the scan code plus the value
    KEY_PAIR = 2,      // 0, then the value
    KEY_SINGLE = 3,    // the value alone, without a 0
    KEY_CHAR = 4,      // the character itself (wParam), alone
};

typedef struct KeyCode {
    BYTE kind;  // KEY_*
    BYTE value; // added to the scan code, or the code itself
} KeyCode;

#define NONE                                                                                       \
    {                                                                                              \
        KEY_NONE, 0                                                                                \
    }
#define SCAN(n)                                                                                    \
    {                                                                                              \
        KEY_SCAN_PLUS, n                                                                           \
    }
#define PAIR(n)                                                                                    \
    {                                                                                              \
        KEY_PAIR, n                                                                                \
    }
#define SINGLE(n)                                                                                  \
    {                                                                                              \
        KEY_SINGLE, n                                                                              \
    }
#define CHAR                                                                                       \
    {                                                                                              \
        KEY_CHAR, 0                                                                                \
    }

// How a rule recognises its keys.
enum {
    MATCH_VK = 1,   // virtual-key code (wParam of the key messages) in first..last
    MATCH_CHAR = 2, // character (wParam of the character messages) in first..last
    MATCH_SCAN = 3, // scan code (bits 16-23 of lParam) in first..last
};

// Conditions and actions of a rule.
enum {
    RULE_EXTENDED = 1,   // only for extended keys (bit 24 of lParam)
    RULE_SHIFT_DOWN = 2, // only while Shift is down, Ctrl and Alt not looked at
    RULE_CLOSE = 4,      // post WM_CLOSE to the window instead of storing
    RULE_DEFAULT = 8,    // leave the key to DefWindowProc
};

// One row: the keys it takes, then what each modifier state gives. "Ctrl only"
// is Ctrl down with Shift and Alt up; likewise Shift only and Alt only.
typedef struct KeyRule {
    BYTE match;
    WORD first, last;
    BYTE flags;
    KeyCode ctrl_only, shift_only, alt_only, other;
} KeyRule;

// WM_KEYDOWN, also while minimised. Keys found in no row give nothing here;
// their characters arrive as WM_CHAR. With the standard scan codes the codes
// are the BIOS ones: F1-F9 59-67, Shift 84-92, Ctrl 94-102; Home 71 ... Delete
// 83 with Ctrl 119, 141, 132, 115, 116, 117, 145, 118, 146, 147.
static const KeyRule keydown_rules[] = {
    {MATCH_VK, VK_F1, VK_F9, 0, SCAN(35), SCAN(25), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_PRIOR, VK_PRIOR, 0, SCAN(59), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_NEXT, VK_NEXT, 0, SCAN(37), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_END, VK_END, 0, SCAN(38), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_HOME, VK_HOME, 0, SCAN(48), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_LEFT, VK_LEFT, 0, SCAN(40), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_UP, VK_UP, 0, SCAN(69), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_RIGHT, VK_RIGHT, 0, SCAN(39), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_DOWN, VK_DOWN, 0, SCAN(65), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_INSERT, VK_INSERT, 0, SCAN(64), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_DELETE, VK_DELETE, 0, SCAN(64), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_SCAN, 7, 7, 0, SINGLE(30), NONE, NONE, NONE},   // Ctrl+6: RS
    {MATCH_SCAN, 12, 12, 0, SINGLE(31), NONE, NONE, NONE}, // Ctrl+-: US
    {MATCH_VK, VK_F11, VK_F12, 0, SCAN(50), SCAN(48), SCAN(46), SCAN(46)},
    {MATCH_VK, VK_TAB, VK_TAB, 0, PAIR(148), NONE, NONE, NONE},
    {MATCH_VK, VK_CLEAR, VK_CLEAR, 0, SCAN(67), SCAN(0), SCAN(0), SCAN(0)},
    {MATCH_VK, VK_MULTIPLY, VK_MULTIPLY, 0, SCAN(95), NONE, NONE, NONE},
    {MATCH_VK, VK_ADD, VK_ADD, 0, SCAN(66), NONE, NONE, NONE},
    {MATCH_VK, VK_SUBTRACT, VK_SUBTRACT, 0, SCAN(68), NONE, NONE, NONE},
    {MATCH_VK, VK_DIVIDE, VK_DIVIDE, 0, SCAN(96), NONE, NONE, NONE},
};

// WM_SYSKEYDOWN while not minimised; keys found in no row go to DefWindowProc.
// Alt+F1 ... Alt+F9 give 104-112, Alt+F10 113, Alt+F11/F12 139/140, the grey
// Home ... Delete with Alt 151-163.
static const KeyRule syskeydown_rules[] = {
    {MATCH_VK, VK_F1, VK_F3, 0, SCAN(45), SCAN(45), SCAN(45), SCAN(45)},
    {MATCH_VK, VK_F4, VK_F4, RULE_CLOSE, NONE, NONE, NONE, NONE},
    {MATCH_VK, VK_F5, VK_F9, 0, SCAN(45), SCAN(45), SCAN(45), SCAN(45)},
    {MATCH_VK, VK_F11, VK_F12, 0, SCAN(52), SCAN(52), SCAN(52), SCAN(52)},
    {MATCH_VK, VK_F10, VK_F10, 0, SCAN(35), SCAN(25), SCAN(45), SCAN(0)},
    {MATCH_VK, VK_PRIOR, VK_DOWN, RULE_EXTENDED, SCAN(80), SCAN(80), SCAN(80), SCAN(80)},
    {MATCH_VK, VK_INSERT, VK_DELETE, RULE_EXTENDED, SCAN(80), SCAN(80), SCAN(80), SCAN(80)},
};

// WM_SYSCHAR while not minimised. Alt+1 ... Alt+0 give 120-129, Alt+- 130,
// Alt+= 131, Alt+letter the letter key's scan code; Alt+Tab, Alt+Esc and
// Alt+Space keep their platform meaning.
static const KeyRule syschar_rules[] = {
    {MATCH_CHAR, '0', '9', 0, SCAN(118), SCAN(118), SCAN(118), SCAN(118)},
    {MATCH_SCAN, 12, 12, 0, PAIR(130), PAIR(130), PAIR(130), PAIR(130)},
    {MATCH_SCAN, 13, 13, 0, PAIR(131), PAIR(131), PAIR(131), PAIR(131)},
    {MATCH_SCAN, 26, 26, 0, PAIR(26), PAIR(26), PAIR(26), PAIR(26)},
    {MATCH_CHAR, '\t', '\t', RULE_DEFAULT, NONE, NONE, NONE, NONE},
    {MATCH_CHAR, 27, 27, RULE_DEFAULT, NONE, NONE, NONE, NONE},
    {MATCH_CHAR, ' ', ' ', RULE_DEFAULT, NONE, NONE, NONE, NONE},
    {MATCH_CHAR, 0, 0xFFFF, 0, SCAN(0), SCAN(0), SCAN(0), SCAN(0)},
};

// WM_CHAR: Shift+Tab is the back-tab key, Ctrl+C the interrupt key, every
// other character its own code.
static const KeyRule char_rules[] = {
    {MATCH_CHAR, '\t', '\t', RULE_SHIFT_DOWN, PAIR(15), PAIR(15), PAIR(15), PAIR(15)},
    {MATCH_CHAR, 3, 3, RULE_CLOSE, NONE, NONE, NONE, NONE},
    {MATCH_CHAR, 0, 0xFFFF, 0, CHAR, CHAR, CHAR, CHAR},
};

// What translating a key message did.
enum {
    KEY_UNMATCHED = 0, // no row took the key
    KEY_STORED = 1,    // the row was carried out (also when it gives nothing)
    KEY_REFUSED = 2,   // the ring had no room for the whole key
    KEY_TO_DEFAULT = 3 // the row leaves the key to DefWindowProc
};

// The top bit of a key's asynchronous state: the key is down.
#define KEY_DOWN_BIT 0x8000

// The lParam bits of a key message: the scan code and the extended-key flag.
#define SCAN_CODE_SHIFT 16
#define EXTENDED_KEY_BIT 24

// 1 when the key VK is down.
static int key_down(int vk)
{
    return (GetAsyncKeyState(vk) & KEY_DOWN_BIT) != 0;
}

// The keyboard scan code of a key message.
static UINT scan_code(LPARAM lParam)
{
    return (UINT)((lParam >> SCAN_CODE_SHIFT) & 0xFF);
}

// The column of RULE that the modifier keys held now select.
static const KeyCode* modifier_column(const KeyRule* rule)
{
    int ctrl = key_down(VK_CONTROL), shift = key_down(VK_SHIFT), alt = key_down(VK_MENU);
    if (ctrl && !shift && !alt)
        return &rule->ctrl_only;
    if (shift && !ctrl && !alt)
        return &rule->shift_only;
    if (alt && !ctrl && !shift)
        return &rule->alt_only;
    return &rule->other;
}

// 1 when RULE takes the key message with WPARAM and LPARAM.
static int rule_matches(const KeyRule* rule, WPARAM wParam, LPARAM lParam)
{
    UINT key = rule->match == MATCH_SCAN ? scan_code(lParam) : (UINT)wParam;
    if (key < rule->first || key > rule->last)
        return 0;
    if ((rule->flags & RULE_EXTENDED) && !((lParam >> EXTENDED_KEY_BIT) & 1))
        return 0;
    if ((rule->flags & RULE_SHIFT_DOWN) && !key_down(VK_SHIFT))
        return 0;
    return 1;
}

// Stores the bytes of CODE; a two-byte key goes in whole or not at all.
static int store_code(const KeyCode* code, WPARAM wParam, UINT scan)
{
    switch (code->kind) {
    case KEY_SCAN_PLUS:
    case KEY_PAIR:
        if (!put_key_pair(0, code->kind == KEY_PAIR ? code->value : (BYTE)(scan + code->value)))
            return KEY_REFUSED;
        return KEY_STORED;
    case KEY_SINGLE:
        put_key_byte(code->value);
        return KEY_STORED;
    case KEY_CHAR:
        put_key_byte((BYTE)wParam);
        return KEY_STORED;
    default:
        return KEY_STORED;
    }
}

// Translates one key message through the first row of RULES that takes it.
static int translate_key(HWND hwnd, const KeyRule* rules, size_t count, WPARAM wParam,
                         LPARAM lParam)
{
    for (size_t i = 0; i < count; i++) {
        const KeyRule* rule = &rules[i];
        if (!rule_matches(rule, wParam, lParam))
            continue;
        if (rule->flags & RULE_DEFAULT)
            return KEY_TO_DEFAULT;
        if (rule->flags & RULE_CLOSE) {
            PostMessage(hwnd, WM_CLOSE, 0, 0);
            return KEY_STORED;
        }
        return store_code(modifier_column(rule), wParam, scan_code(lParam));
    }
    return KEY_UNMATCHED;
}

#define RULES(table) table, sizeof table / sizeof table[0]

// ---- Message handlers -----------------------------------------------------------

// Keys without a character: function, cursor and keypad keys.
static LRESULT on_keydown(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    translate_key(hwnd, RULES(keydown_rules), wParam, lParam);
    return 0;
}

// Typed characters.
static LRESULT on_char(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    translate_key(hwnd, RULES(char_rules), wParam, lParam);
    return 0;
}

// Alt keys and Alt characters: what the table does not store, including a
// key whose 0 the full ring refused, is the platform's.
static LRESULT on_alt_key(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                          const KeyRule* rules, size_t count)
{
    if (IsIconic(hwnd))
        return DefWindowProc(hwnd, message, wParam, lParam);
    if (translate_key(hwnd, rules, count, wParam, lParam) == KEY_STORED)
        return 0;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Keys pressed with Alt, and F10.
static LRESULT on_syskeydown(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return on_alt_key(hwnd, WM_SYSKEYDOWN, wParam, lParam, RULES(syskeydown_rules));
}

// Characters typed with Alt.
static LRESULT on_syschar(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return on_alt_key(hwnd, WM_SYSCHAR, wParam, lParam, RULES(syschar_rules));
}

// The interrupt request: the application's handler once, else the end.
static LRESULT on_close(HWND hwnd, WPARAM, LPARAM)
{
    ConsoleState* state = console_state(GetCurrentTask());
    InterruptHandler handler = state->interrupt_handler;
    if (handler != NULL) {
        state->interrupt_handler = NULL;
        handler(2);
    } else if (state->screen != NULL) {
        DestroyWindow(hwnd);
        end_after_close();
    }
    return 0;
}

// ---- Cell sizes -----------------------------------------------------------------

typedef struct CellSize {
    int cx, cy; // pixels of one character cell
} CellSize;

// The seven cell sizes, smallest first.
enum { CELL_4X6, CELL_5X12, CELL_6X8, CELL_7X12, CELL_8X8, CELL_8X12, CELL_10X18, CELL_COUNT };
static const CellSize cell_sizes[] = {{4, 6}, {5, 12}, {6, 8}, {7, 12}, {8, 8}, {8, 12}, {10, 18}};
static_assert(sizeof cell_sizes / sizeof cell_sizes[0] == CELL_COUNT, "one row per cell size");

// The cell for a client area of W x H pixels on a screen of N x M cells: the
// narrowest cell whose full width (with half a cell of slack) holds W.
static const CellSize* pick_cell(int w, int h, int n, int m)
{
    int half = n / 2;
    for (int cell = CELL_4X6; cell <= CELL_7X12; cell++)
        if (w <= cell_sizes[cell].cx * n + half)
            return &cell_sizes[cell];
    if (w <= 8 * n + half)
        return &cell_sizes[h <= 10 * m ? CELL_8X8 : CELL_8X12];
    RECT desk;
    GetClientRect(GetDesktopWindow(), &desk);
    const CellSize* big = &cell_sizes[CELL_10X18];
    if (desk.right - desk.left >= big->cx * n && desk.bottom - desk.top >= big->cy * m)
        return big;
    return &cell_sizes[CELL_8X12];
}

// A new client size: the caret takes the new cell size and the window snaps.
static LRESULT on_size(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (wParam == SIZE_MINIMIZED)
        return 0;
    ConsoleState* state = console_state(GetCurrentTask());
    place_caret(1);
    int n = state->screen_cols, m = state->screen_rows;
    const CellSize* cell = pick_cell((SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam), n, m);
    fit_client_size(hwnd, n * cell->cx, m * cell->cy);
    return 0;
}

// Resizes the window around a client area of WIDTH x HEIGHT, kept on the desktop.
void fit_client_size(HWND hwnd, int width, int height)
{
    RECT win, desk;
    GetWindowRect(hwnd, &win);
    GetClientRect(GetDesktopWindow(), &desk);
    if (width > desk.right - desk.left || height > desk.bottom - desk.top)
        return;
    RECT r = {0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    if (r.left < 0 || r.top < 0) {
        r.right -= r.left;
        r.bottom -= r.top;
        r.left = r.top = 0;
    }
    int full_w = r.right, full_h = r.bottom;
    int left = win.left, top = win.top;
    if (left + full_w > desk.right) {
        left = desk.right - full_w;
        if (width == desk.right - desk.left)
            left += GetSystemMetrics(SM_CXFRAME);
    }
    if (top + full_h > desk.bottom)
        top = desk.bottom - full_h;
    MoveWindow(hwnd, left, top, full_w, full_h, TRUE);
}

// ---- System menu ------------------------------------------------------------------

// Step between neighbouring cell widths for Enlarge and Reduce (pixels).
#define SIZE_STEP 42

// Asks the size handling for a client area of W x H; it snaps to a cell.
static void request_size(HWND hwnd, int w, int h)
{
    SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(w, h));
}

// Enlarge: the next larger cell size; 7 x 12 goes on to 8 x 8, 8 x 8 to 8 x 12.
static void enlarge(HWND hwnd, int w, int h, int n, int m)
{
    if (w == 7 * n)
        h = 8 * m;
    if (w == 8 * n && h == 8 * m)
        request_size(hwnd, 8 * n, 12 * m);
    else
        request_size(hwnd, w + SIZE_STEP, h);
}

// Reduce: the next smaller cell size; 10 x 18 goes back to 8 x 12, 8 x 12 to 8 x 8.
static void reduce(HWND hwnd, int w, int h, int n, int m)
{
    if (w == 8 * n && h == 12 * m)
        request_size(hwnd, 8 * n, 8 * m);
    else if (w == 10 * n)
        request_size(hwnd, 8 * n, h);
    else
        request_size(hwnd, w - SIZE_STEP, h);
}

// The About box, or the spare dialog 400 when dialog 300 cannot be shown.
static void show_about(HWND hwnd)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (DialogBox(state->instance, MAKEINTRESOURCE(ABOUT_DIALOG), hwnd, about_dialog_proc) == -1)
        DialogBox(app_instance, MAKEINTRESOURCE(ABOUT_DIALOG_SPARE), hwnd, about_dialog_proc);
}

// The system-menu commands the console adds; the rest are the platform's.
static LRESULT on_syscommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    ConsoleState* state = console_state(GetCurrentTask());
    RECT client;
    GetClientRect(hwnd, &client);
    int w = client.right - client.left, h = client.bottom - client.top;
    int n = state->screen_cols, m = state->screen_rows;
    switch (wParam) {
    case SYSCMD_ENLARGE:
        enlarge(hwnd, w, h, n, m);
        return 0;
    case SYSCMD_REDUCE:
        reduce(hwnd, w, h, n, m);
        return 0;
    case SYSCMD_ABOUT:
        show_about(hwnd);
        return 0;
    default:
        return DefWindowProc(hwnd, WM_SYSCOMMAND, wParam, lParam);
    }
}

// The version text the About box shows: the version and ten blanks.
static const char about_version[] = "1.0.1c          ";

// The light grey behind the About box's texts.
#define ABOUT_GREY RGB(192, 192, 192)

// The About box: the version text in control 401, grey texts, OK or Esc ends it.
BOOL CALLBACK about_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowText(GetDlgItem(dialog, ABOUT_VERSION), about_version);
        return TRUE;
    case WM_CTLCOLOR:
        if (HIWORD(lParam) == CTLCOLOR_STATIC)
            SetBkColor((HDC)wParam, ABOUT_GREY);
        return (BOOL)(intptr_t)GetStockObject(LTGRAY_BRUSH);
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- The procedure ------------------------------------------------------------------

// The window goes: the console's part of its end.
static LRESULT on_destroy(HWND hwnd, WPARAM, LPARAM)
{
    return console_destroyed(hwnd);
}

// The caret exists only while the window has the focus.
static LRESULT on_setfocus(HWND, WPARAM, LPARAM)
{
    place_caret(1);
    return 0;
}

// The focus leaves: the caret goes with it.
static LRESULT on_killfocus(HWND, WPARAM, LPARAM)
{
    DestroyCaret();
    return 0;
}

// Redraws the invalid part of the client area from the text buffer.
static LRESULT on_paint(HWND hwnd, WPARAM, LPARAM)
{
    return paint_window(hwnd);
}

// The messages the console window handles itself; every other goes to
// DefWindowProc.
static const struct {
    UINT message;
    LRESULT (*handle)(HWND hwnd, WPARAM wParam, LPARAM lParam);
} message_table[] = {
    {WM_DESTROY, on_destroy},       {WM_SIZE, on_size},
    {WM_SETFOCUS, on_setfocus},     {WM_KILLFOCUS, on_killfocus},
    {WM_PAINT, on_paint},           {WM_CLOSE, on_close},
    {WM_KEYDOWN, on_keydown},       {WM_CHAR, on_char},
    {WM_SYSKEYDOWN, on_syskeydown}, {WM_SYSCHAR, on_syschar},
    {WM_SYSCOMMAND, on_syscommand},
};

// Dispatches a message through the table above.
LRESULT CALLBACK console_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    for (size_t i = 0; i < sizeof message_table / sizeof message_table[0]; i++)
        if (message_table[i].message == message)
            return message_table[i].handle(hwnd, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}
