// Code page 437 to Unicode for the terminal: the glyphs of the control
// range from a small table, 128-255 through iconv (the host's converter),
// read once into a table. Printable ASCII maps to itself.
#include <iconv.h>
#include <stdint.h>
#include <string.h>

#include "platform/terminal/tty_internal.h"

enum { CP437_DEL = 127, CP437_REPLACEMENT = 0xFFFD };

// The glyphs that the PC's character generator shows for codes 0-31.
static const int control_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 24-31
};
static const int del_glyph = 0x2302; // code 127, the "house"

static int high_glyphs[128]; // code points of 128-255 (0: not read yet)
static int high_loaded;      // 1 once iconv filled HIGH_GLYPHS

// Reads the code points of 128-255 through iconv; unknown ones stay U+FFFD.
static void load_high_glyphs(void)
{
    for (int i = 0; i < 128; i++)
        high_glyphs[i] = CP437_REPLACEMENT;
    high_loaded = 1;
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    if (cd == (iconv_t)-1)
        return;
    for (int i = 0; i < 128; i++) {
        char in = (char)(128 + i);
        unsigned char out[4];
        char* ip = &in;
        char* op = (char*)out;
        size_t il = 1, ol = sizeof out;
        if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && ol == 0)
            high_glyphs[i] = out[0] | out[1] << 8 | out[2] << 16 | (int)out[3] << 24;
    }
    iconv_close(cd);
}

int tty_cp437_unicode(unsigned char ch)
{
    if (ch < 32)
        return control_glyphs[ch];
    if (ch == CP437_DEL)
        return del_glyph;
    if (ch < 128)
        return ch;
    if (!high_loaded)
        load_high_glyphs();
    return high_glyphs[ch - 128];
}

int tty_unicode_cp437(int cp)
{
    if (cp >= 32 && cp < CP437_DEL)
        return cp;
    if (cp < 128 || cp == CP437_REPLACEMENT)
        return -1;
    for (int ch = 128; ch < 256; ch++)
        if (tty_cp437_unicode((unsigned char)ch) == cp)
            return ch;
    return -1;
}
