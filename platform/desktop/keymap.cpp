// Key events for input bytes, on a US PC keyboard: the virtual key, the
// scan code of the PC keyboard (IBM PC/AT scan code set 1), Shift where the
// character needs it, and the code page 437 character the key types.
#include "platform/presenter.h"

typedef struct ByteKey {
    BYTE vk;    // virtual key
    BYTE scan;  // scan code
    BYTE shift; // 1: typed with Shift
} ByteKey;

// Keys of the printable ASCII bytes 32-126, in byte order.
static const ByteKey printable_keys[95] = {
    {0x20, 57, 0}, {'1', 2, 1},   {0xDE, 40, 1}, {'3', 4, 1},   {'4', 5, 1},   {'5', 6, 1},
    {'7', 8, 1},   {0xDE, 40, 0}, {'9', 10, 1},  {'0', 11, 1},  {'8', 9, 1},   {0xBB, 13, 1},
    {0xBC, 51, 0}, {0xBD, 12, 0}, {0xBE, 52, 0}, {0xBF, 53, 0}, {'0', 11, 0},  {'1', 2, 0},
    {'2', 3, 0},   {'3', 4, 0},   {'4', 5, 0},   {'5', 6, 0},   {'6', 7, 0},   {'7', 8, 0},
    {'8', 9, 0},   {'9', 10, 0},  {0xBA, 39, 1}, {0xBA, 39, 0}, {0xBC, 51, 1}, {0xBB, 13, 0},
    {0xBE, 52, 1}, {0xBF, 53, 1}, {'2', 3, 1},   {'A', 30, 1},  {'B', 48, 1},  {'C', 46, 1},
    {'D', 32, 1},  {'E', 18, 1},  {'F', 33, 1},  {'G', 34, 1},  {'H', 35, 1},  {'I', 23, 1},
    {'J', 36, 1},  {'K', 37, 1},  {'L', 38, 1},  {'M', 50, 1},  {'N', 49, 1},  {'O', 24, 1},
    {'P', 25, 1},  {'Q', 16, 1},  {'R', 19, 1},  {'S', 31, 1},  {'T', 20, 1},  {'U', 22, 1},
    {'V', 47, 1},  {'W', 17, 1},  {'X', 45, 1},  {'Y', 21, 1},  {'Z', 44, 1},  {0xDB, 26, 0},
    {0xDC, 43, 0}, {0xDD, 27, 0}, {'6', 7, 1},   {0xBD, 12, 1}, {0xC0, 41, 0}, {'A', 30, 0},
    {'B', 48, 0},  {'C', 46, 0},  {'D', 32, 0},  {'E', 18, 0},  {'F', 33, 0},  {'G', 34, 0},
    {'H', 35, 0},  {'I', 23, 0},  {'J', 36, 0},  {'K', 37, 0},  {'L', 38, 0},  {'M', 50, 0},
    {'N', 49, 0},  {'O', 24, 0},  {'P', 25, 0},  {'Q', 16, 0},  {'R', 19, 0},  {'S', 31, 0},
    {'T', 20, 0},  {'U', 22, 0},  {'V', 47, 0},  {'W', 17, 0},  {'X', 45, 0},  {'Y', 21, 0},
    {'Z', 44, 0},  {0xDB, 26, 1}, {0xDC, 43, 1}, {0xDD, 27, 1}, {0xC0, 41, 1},
};

// Scan codes of the letter keys A-Z.
static const BYTE letter_scans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Scan codes of Enter, Esc, Backspace and Tab.
enum { SCAN_ENTER = 28, SCAN_ESC = 1, SCAN_BACKSPACE = 14, SCAN_TAB = 15 };

// An event for a named key.
static KeyEvent key(UINT vk, UINT scan, UINT mods, int ch)
{
    KeyEvent e = {vk, scan, FALSE, mods, ch};
    return e;
}

KeyEvent KeyEventForByte(int byte)
{
    byte &= 0xFF;
    if (byte == '\r' || byte == '\n')
        return key(VK_RETURN, SCAN_ENTER, 0, '\r');
    if (byte == 27)
        return key(VK_ESCAPE, SCAN_ESC, 0, 27);
    if (byte == 8 || byte == 127)
        return key(VK_BACK, SCAN_BACKSPACE, 0, 8);
    if (byte == 9)
        return key(VK_TAB, SCAN_TAB, 0, 9);
    if (byte >= 1 && byte <= 26)
        return key('A' + byte - 1, letter_scans[byte - 1], KEYMOD_CTRL, byte);
    if (byte >= 32 && byte <= 126) {
        const ByteKey* k = &printable_keys[byte - 32];
        return key(k->vk, k->scan, k->shift ? KEYMOD_SHIFT : 0, byte);
    }
    return key(0, 0, 0, byte); // 0, 28-31 and 128-255: the character alone
}
