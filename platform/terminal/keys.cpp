// The terminal's keys: which virtual key, PC keyboard scan code and extended
// flag each decoded key gives, the terminfo names and xterm sequences of the
// keys with their modifiers, and the binding of those strings to ncurses key
// codes. Scan codes are those of the standard PC keyboard (the BIOS key codes
// follow from them); the grey navigation keys carry the extended flag.
#include <stdio.h>
#include <string.h>

#include "platform/terminal/tty_curses.h"
#include "platform/terminal/tty_internal.h"

// The first ncurses key code given to strings that terminfo does not name;
// far above the codes ncurses hands out for extended capabilities.
enum { TTY_KEYCODE_BASE = 0x6000 };

// How a key's xterm sequence ends: a final letter after CSI or SS3, or a
// number before "~".
typedef struct KeyRow {
    UINT vk;               // virtual-key code
    UINT scan;             // PC keyboard scan code
    BOOL extended;         // a grey key of the enhanced keyboard
    int ch;                // character typed, -1 for none
    const char* cap;       // terminfo name without modifiers
    const char* alt_cap;   // a second terminfo name (keypad corners)
    const char* shift_cap; // terminfo name with Shift alone
    const char* ext_base;  // base of the extended names kXXX3..kXXX8
    char final;            // final byte of the CSI / SS3 form (0: tilde form)
    int tilde;             // number of the CSI n ~ form (0: none)
    int tilde_alt;         // a second number (rxvt's Home and End)
    BOOL ss3_only;         // keypad keys: only the SS3 form exists
} KeyRow;

// Indexed by TtyKey; F1-F12 are built from their number.
static const KeyRow key_rows[TTY_KEY_COUNT - TTY_KEY_HOME] = {
    {VK_HOME, 71, TRUE, -1, "khome", "ka1", "kHOM", "HOM", 'H', 1, 7, FALSE},
    {VK_UP, 72, TRUE, -1, "kcuu1", 0, "kri", "UP", 'A', 0, 0, FALSE},
    {VK_PRIOR, 73, TRUE, -1, "kpp", "ka3", "kPRV", "PRV", 0, 5, 0, FALSE},
    {VK_LEFT, 75, TRUE, -1, "kcub1", 0, "kLFT", "LFT", 'D', 0, 0, FALSE},
    {VK_CLEAR, 76, FALSE, -1, "kb2", 0, 0, 0, 'E', 0, 0, FALSE},
    {VK_RIGHT, 77, TRUE, -1, "kcuf1", 0, "kRIT", "RIT", 'C', 0, 0, FALSE},
    {VK_END, 79, TRUE, -1, "kend", "kc1", "kEND", "END", 'F', 4, 8, FALSE},
    {VK_DOWN, 80, TRUE, -1, "kcud1", 0, "kind", "DN", 'B', 0, 0, FALSE},
    {VK_NEXT, 81, TRUE, -1, "knp", "kc3", "kNXT", "NXT", 0, 6, 0, FALSE},
    {VK_INSERT, 82, TRUE, -1, "kich1", 0, "kIC", "IC", 0, 2, 0, FALSE},
    {VK_DELETE, 83, TRUE, -1, "kdch1", 0, "kDC", "DC", 0, 3, 0, FALSE},
    {VK_TAB, 15, FALSE, 9, "kcbt", 0, 0, 0, 'Z', 0, 0, FALSE},
    {VK_RETURN, 28, TRUE, 13, "kent", 0, 0, 0, 'M', 0, 0, TRUE},
    {VK_MULTIPLY, 55, FALSE, '*', 0, 0, 0, 0, 'j', 0, 0, TRUE},
    {VK_ADD, 78, FALSE, '+', 0, 0, 0, 0, 'k', 0, 0, TRUE},
    {VK_SUBTRACT, 74, FALSE, '-', 0, 0, 0, 0, 'm', 0, 0, TRUE},
    {VK_DIVIDE, 53, TRUE, '/', 0, 0, 0, 0, 'o', 0, 0, TRUE},
};
static_assert(sizeof key_rows / sizeof key_rows[0] == TTY_KEY_COUNT - TTY_KEY_HOME,
              "one row per non-function key");

// Scan codes of F1-F12 and the numbers of their CSI n ~ forms (F1-F4 also
// have the SS3 forms P, Q, R, S).
static const UINT fkey_scans[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88};
static const int fkey_tildes[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
static const char fkey_finals[4] = {'P', 'Q', 'R', 'S'};

// terminfo numbers the modified function keys in blocks of twelve: Shift,
// Ctrl, Ctrl+Shift, Alt, Alt+Shift (only F1-F3 of the last block exist).
static const UINT fkey_blocks[6] = {0,           KEYMOD_SHIFT,
                                    KEYMOD_CTRL, KEYMOD_CTRL | KEYMOD_SHIFT,
                                    KEYMOD_ALT,  KEYMOD_ALT | KEYMOD_SHIFT};
enum { TERMINFO_MAX_FKEY = 63 };

typedef struct Binding {
    int code;   // ncurses key code
    short key;  // TtyKey
    short mods; // KEYMOD_*
} Binding;

static Binding bindings[TTY_MAX_BINDINGS];
static int binding_count;

BOOL tty_key_event(int key, UINT mods, KeyEvent* event)
{
    if (key < 0 || key >= TTY_KEY_COUNT)
        return FALSE;
    if (key <= TTY_KEY_F12) {
        event->vk = VK_F1 + (UINT)key;
        event->scan = fkey_scans[key];
        event->extended = FALSE;
        event->ch = -1;
    } else {
        const KeyRow* row = &key_rows[key - TTY_KEY_HOME];
        event->vk = row->vk;
        event->scan = row->scan;
        event->extended = row->extended;
        event->ch = row->ch;
    }
    event->mods = mods | (key == TTY_KEY_BACKTAB ? (UINT)KEYMOD_SHIFT : 0u);
    return TRUE;
}

UINT tty_xterm_mods(int param)
{
    if (param < 2)
        return 0;
    int bits = param - 1; // 1 Shift, 2 Alt, 4 Ctrl, 8 Meta (taken as Alt)
    UINT mods = 0;
    if (bits & 1)
        mods |= KEYMOD_SHIFT;
    if (bits & (2 | 8))
        mods |= KEYMOD_ALT;
    if (bits & 4)
        mods |= KEYMOD_CTRL;
    return mods;
}

int tty_xterm_param(UINT mods)
{
    int bits = 0;
    if (mods & KEYMOD_SHIFT)
        bits |= 1;
    if (mods & KEYMOD_ALT)
        bits |= 2;
    if (mods & KEYMOD_CTRL)
        bits |= 4;
    return 1 + bits;
}

// The key whose CSI n ~ form has number N, or -1.
static int key_of_tilde(int n)
{
    for (int i = 0; i < 12; i++)
        if (fkey_tildes[i] == n)
            return TTY_KEY_F1 + i;
    for (int k = TTY_KEY_HOME; k < TTY_KEY_COUNT; k++) {
        const KeyRow* row = &key_rows[k - TTY_KEY_HOME];
        if (n != 0 && (row->tilde == n || row->tilde_alt == n))
            return k;
    }
    return -1;
}

// The key whose CSI or SS3 form ends in FINAL, or -1. SS3 says whether the
// keypad's SS3-only forms count.
static int key_of_final(char final, BOOL ss3)
{
    for (int i = 0; i < 4; i++)
        if (fkey_finals[i] == final)
            return TTY_KEY_F1 + i;
    for (int k = TTY_KEY_HOME; k < TTY_KEY_COUNT; k++) {
        const KeyRow* row = &key_rows[k - TTY_KEY_HOME];
        if (row->final == final && (ss3 || !row->ss3_only))
            return k;
    }
    return -1;
}

BOOL tty_sequence_complete(const char* seq, int len)
{
    if (len < 2 || (seq[0] != '[' && seq[0] != 'O'))
        return FALSE;
    unsigned char last = (unsigned char)seq[len - 1];
    if (last < 0x40 || last > 0x7E)
        return FALSE;
    for (int i = 1; i < len - 1; i++)
        if ((unsigned char)seq[i] < 0x20 || (unsigned char)seq[i] > 0x3F)
            return FALSE;
    return TRUE;
}

BOOL tty_decode_sequence(const char* seq, int len, KeyEvent* event)
{
    if (!tty_sequence_complete(seq, len))
        return FALSE;
    int params[2] = {0, 0}, count = 0;
    BOOL digits = FALSE;
    for (int i = 1; i < len - 1; i++) {
        if (seq[i] >= '0' && seq[i] <= '9') {
            if (count < 2)
                params[count] = params[count] * 10 + (seq[i] - '0');
            digits = TRUE;
        } else if (seq[i] == ';') {
            count++;
        } else {
            return FALSE; // private markers and intermediates: not a key
        }
    }
    if (digits || count > 0)
        count++;
    char final = seq[len - 1];
    if (seq[0] == 'O') { // SS3, with at most a modifier digit
        int key = key_of_final(final, TRUE);
        return count <= 1 && key >= 0 && tty_key_event(key, tty_xterm_mods(params[0]), event);
    }
    if (final == '~') {
        int key = count >= 1 ? key_of_tilde(params[0]) : -1;
        return key >= 0 && tty_key_event(key, tty_xterm_mods(params[1]), event);
    }
    int key = key_of_final(final, FALSE);
    if (key < 0 || (count == 2 && params[0] != 1) || count > 2)
        return FALSE;
    return tty_key_event(key, tty_xterm_mods(count == 2 ? params[1] : 0), event);
}

const char* tty_key_capname(int key, UINT mods, char* buf, int size)
{
    if (key < 0 || key >= TTY_KEY_COUNT)
        return 0;
    if (key <= TTY_KEY_F12) {
        for (int b = 0; b < 6; b++) {
            int n = key + 1 + 12 * b;
            if (fkey_blocks[b] == mods && n <= TERMINFO_MAX_FKEY) {
                snprintf(buf, (size_t)size, "kf%d", n);
                return buf;
            }
        }
        return 0;
    }
    const KeyRow* row = &key_rows[key - TTY_KEY_HOME];
    if (mods == 0)
        return row->cap;
    if (key == TTY_KEY_BACKTAB)
        return 0;
    if (mods == KEYMOD_SHIFT && row->shift_cap)
        return row->shift_cap;
    if (!row->ext_base || mods == KEYMOD_SHIFT)
        return 0;
    snprintf(buf, (size_t)size, "k%s%d", row->ext_base, tty_xterm_param(mods));
    return buf;
}

// Appends one formatted sequence to BUFS when there is room.
static int add_string(char bufs[][16], int count, int max, const char* text)
{
    if (count >= max)
        return count;
    snprintf(bufs[count], 16, "%s", text);
    return count + 1;
}

int tty_key_xterm_strings(int key, UINT mods, char bufs[][16], int max)
{
    char s[16];
    int n = 0, p = tty_xterm_param(mods);
    int tilde = 0, tilde_alt = 0;
    char final = 0;
    BOOL ss3_only = FALSE;
    if (key < 0 || key >= TTY_KEY_COUNT)
        return 0;
    if (key <= TTY_KEY_F12) {
        tilde = fkey_tildes[key];
        final = key < 4 ? fkey_finals[key] : 0;
    } else {
        const KeyRow* row = &key_rows[key - TTY_KEY_HOME];
        tilde = row->tilde;
        tilde_alt = row->tilde_alt;
        final = row->final;
        ss3_only = row->ss3_only;
    }
    if (key == TTY_KEY_BACKTAB)
        return mods == 0 ? add_string(bufs, 0, max, "\033[Z") : 0;
    if (ss3_only) {
        snprintf(s, sizeof s, "\033O%c", final);
        return mods == 0 ? add_string(bufs, 0, max, s) : 0;
    }
    if (final && mods == 0) {
        snprintf(s, sizeof s, "\033O%c", final);
        n = add_string(bufs, n, max, s);
        if (key > TTY_KEY_F12) {
            snprintf(s, sizeof s, "\033[%c", final);
            n = add_string(bufs, n, max, s);
        }
    } else if (final) {
        snprintf(s, sizeof s, "\033[1;%d%c", p, final);
        n = add_string(bufs, n, max, s);
    }
    const int numbers[2] = {tilde, tilde_alt};
    for (int i = 0; i < 2; i++) {
        if (!numbers[i])
            continue;
        if (mods == 0)
            snprintf(s, sizeof s, "\033[%d~", numbers[i]);
        else
            snprintf(s, sizeof s, "\033[%d;%d~", numbers[i], p);
        n = add_string(bufs, n, max, s);
    }
    return n;
}

// Records that ncurses returns CODE for KEY with MODS (the first binding of a
// code wins).
static void add_binding(int code, int key, UINT mods)
{
    for (int i = 0; i < binding_count; i++)
        if (bindings[i].code == code)
            return;
    if (binding_count < TTY_MAX_BINDINGS)
        bindings[binding_count++] = {code, (short)key, (short)mods};
}

// Binds the string S (may be null or absent) to KEY with MODS, defining a
// new ncurses key code when the terminal does not know the string.
static void bind_string(const char* s, int key, UINT mods, int* next_code)
{
    if (!s || s == (const char*)-1 || s[0] != '\033' || s[1] == 0)
        return;
    int code = key_defined(s);
    if (code == 0 && define_key(s, *next_code) == OK)
        code = (*next_code)++;
    if (code > 0)
        add_binding(code, key, mods);
}

void tty_keys_bind(void)
{
    int next_code = TTY_KEYCODE_BASE;
    binding_count = 0;
    // terminfo's own names first, so that its strings decide.
    for (int key = 0; key < TTY_KEY_COUNT; key++) {
        for (UINT mods = 0; mods < 8; mods++) {
            char name[16];
            const char* cap = tty_key_capname(key, mods, name, sizeof name);
            if (cap)
                bind_string(tigetstr(cap), key, mods, &next_code);
            if (mods == 0 && key > TTY_KEY_F12 && key_rows[key - TTY_KEY_HOME].alt_cap)
                bind_string(tigetstr(key_rows[key - TTY_KEY_HOME].alt_cap), key, 0, &next_code);
        }
    }
    // Then the xterm forms, which terminals in xterm's family (and tmux and
    // screen inside them) send whatever their terminfo entry says.
    for (int key = 0; key < TTY_KEY_COUNT; key++) {
        for (UINT mods = 0; mods < 8; mods++) {
            char strings[6][16];
            int n = tty_key_xterm_strings(key, mods, strings, 6);
            for (int i = 0; i < n; i++)
                bind_string(strings[i], key, mods, &next_code);
        }
    }
}

BOOL tty_keys_lookup(int code, KeyEvent* event)
{
    for (int i = 0; i < binding_count; i++)
        if (bindings[i].code == code)
            return tty_key_event(bindings[i].key, (UINT)bindings[i].mods, event);
    return FALSE;
}
