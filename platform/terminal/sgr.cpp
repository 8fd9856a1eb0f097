// Colour and attribute changes that change nothing, taken out of what goes
// to the terminal. ncurses ends every update by setting the terminal's
// attributes back to normal and then to the screen's background colours,
// and starts the next one by setting those colours again: on a screen drawn
// in colours of its own that is some thirty bytes a frame for no change.
// The output is followed through its SGR sequences (and the SI and SO shifts
// that go with them); a run of them that leaves the terminal as it found it
// is dropped. What the terminal shows is the same byte for byte, as the
// state every character and every erase meets is the same.
#include <string.h>

#include "platform/terminal/tty_internal.h"

// An SGR state field that is not known, or a colour that is the terminal's own.
enum { SGR_UNKNOWN = -2, SGR_DEFAULT = -1 };

// The attributes SGR 1 to 9 set, as bits 1 << 1 to 1 << 9.
enum { SGR_FLAG_FIRST = 1, SGR_FLAG_LAST = 9 };

// What the terminal's text attributes are, as far as the output so far tells.
typedef struct SgrState {
    unsigned known; // the attribute bits whose value is known
    unsigned on;    // of those, the ones set
    long fg, bg;    // colour: SGR_UNKNOWN, SGR_DEFAULT, 0-255, or 0x1000000 + RGB
    int shift;      // 0: SI (G0), 1: SO (G1), SGR_UNKNOWN
} SgrState;

static const SgrState sgr_unknown = {0, 0, SGR_UNKNOWN, SGR_UNKNOWN, SGR_UNKNOWN};
static SgrState sgr_now = sgr_unknown;

void tty_sgr_forget(void)
{
    sgr_now = sgr_unknown;
}

static int same_state(const SgrState* a, const SgrState* b)
{
    return a->known == b->known && a->on == b->on && a->fg == b->fg && a->bg == b->bg &&
           a->shift == b->shift;
}

// Sets attribute bit B on or off.
static void set_flag(SgrState* s, int b, int on)
{
    s->known |= 1u << b;
    if (on)
        s->on |= 1u << b;
    else
        s->on &= ~(1u << b);
}

// A colour given after 38 or 48 at P[*I] of the N parameters: 5;index or
// 2;r;g;b. SGR_UNKNOWN when it is neither; *I is left on its last parameter.
static long extended_colour(const int* p, int n, int* i)
{
    if (*i + 2 < n && p[*i + 1] == 5) {
        *i += 2;
        return p[*i] & 255;
    }
    if (*i + 4 < n && p[*i + 1] == 2) {
        long rgb = (long)(p[*i + 2] & 255) << 16 | (long)(p[*i + 3] & 255) << 8 | (p[*i + 4] & 255);
        *i += 4;
        return 0x1000000 + rgb;
    }
    return SGR_UNKNOWN;
}

// Applies the N parameters of one SGR sequence to S; 0 when one of them is
// not understood (S is then unknown).
static int apply_sgr(SgrState* s, const int* p, int n)
{
    if (n == 0) {
        p = nullptr;
        n = 1; // no parameter is 0
    }
    for (int i = 0; i < n; i++) {
        int v = p ? p[i] : 0;
        if (v == 0) {
            s->known = (1u << (SGR_FLAG_LAST + 1)) - (1u << SGR_FLAG_FIRST);
            s->on = 0;
            s->fg = s->bg = SGR_DEFAULT;
        } else if (v >= SGR_FLAG_FIRST && v <= SGR_FLAG_LAST) {
            set_flag(s, v, 1);
        } else if (v == 21 || v == 22) {
            set_flag(s, 1, 0);
            set_flag(s, 2, 0);
        } else if (v >= 23 && v <= 29 && v != 26) {
            set_flag(s, v - 20, 0);
        } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
            s->fg = v < 90 ? v - 30 : v - 90 + 8;
        } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
            s->bg = v < 100 ? v - 40 : v - 100 + 8;
        } else if (v == 39) {
            s->fg = SGR_DEFAULT;
        } else if (v == 49) {
            s->bg = SGR_DEFAULT;
        } else if (v == 38 || v == 48) {
            long c = extended_colour(p, n, &i);
            if (c == SGR_UNKNOWN) {
                *s = sgr_unknown;
                return 0;
            }
            if (v == 38)
                s->fg = c;
            else
                s->bg = c;
        } else {
            *s = sgr_unknown;
            return 0;
        }
    }
    return 1;
}

// Parameters one SGR sequence may have that are followed.
enum { SGR_MAX_PARAMS = 16 };

// The length of the SGR sequence at P (of at most N bytes), its parameters
// in PARAMS and their count in *COUNT; 0 when P holds no whole SGR sequence
// that is followed (another sequence, one cut off, or too many parameters).
static int sgr_at(const char* p, int n, int* params, int* count)
{
    if (n < 3 || p[0] != 27 || p[1] != '[')
        return 0;
    int i = 2, k = 0, value = 0, digits = 0;
    for (; i < n; i++) {
        char c = p[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > 100000)
                return 0;
            digits = 1;
        } else if (c == ';' || c == 'm') {
            if (c == ';' || digits || k > 0) {
                if (k == SGR_MAX_PARAMS)
                    return 0;
                params[k++] = value;
            }
            value = digits = 0;
            if (c == 'm') {
                *count = k;
                return i + 1;
            }
        } else {
            return 0;
        }
    }
    return 0;
}

int tty_sgr_trim(char* bytes, int len)
{
    int out = 0, i = 0;
    while (i < len) {
        // A run of SGR sequences and shifts, its state before and after.
        SgrState before = sgr_now, after = sgr_now;
        int start = i, followed = 1;
        while (i < len) {
            int params[SGR_MAX_PARAMS], count = 0;
            int n = sgr_at(bytes + i, len - i, params, &count);
            if (n > 0) {
                followed = apply_sgr(&after, params, count) && followed;
                i += n;
            } else if (bytes[i] == 14 || bytes[i] == 15) {
                after.shift = bytes[i] == 14 ? 1 : 0;
                i++;
            } else {
                break;
            }
        }
        if (i > start) {
            sgr_now = after;
            if (!(followed && same_state(&before, &after))) {
                memmove(bytes + out, bytes + start, (size_t)(i - start));
                out += i - start;
            }
            continue;
        }
        // Any other byte; an escape sequence cut off at the end, or one
        // that is not followed but may be SGR, leaves the state unknown.
        if (bytes[i] == 27 && i + 1 < len && bytes[i + 1] == '[') {
            int j = i + 2;
            while (j < len && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' ||
                               bytes[j] == ':' || bytes[j] == '?' || bytes[j] == '>'))
                j++;
            if (j == len || bytes[j] == 'm')
                sgr_now = sgr_unknown;
            int end = j < len ? j + 1 : len;
            memmove(bytes + out, bytes + i, (size_t)(end - i));
            out += end - i;
            i = end;
            continue;
        }
        if (bytes[i] == 27 && i + 1 == len)
            sgr_now = sgr_unknown;
        bytes[out++] = bytes[i++];
    }
    return out;
}
