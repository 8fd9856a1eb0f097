// The terminal presenter's parts that need no terminal: the code page 437
// glyphs, the key table against the PC BIOS key codes, the decoding of
// escape sequences that ncurses left over, the terminfo names of modified
// keys, the loading of the terminal library, the check that refuses
// terminals that cannot show the window, the Esc wait, the note of a small
// terminal and the text left at the end.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/terminal/tty_internal.h"
// The loader's table, without the names that stand for its entries.
#define TTY_CURSES_TABLE_ONLY 1
#include "platform/terminal/tty_curses.h"

namespace
{

// ---- Code page 437 ----------------------------------------------------------

TEST(TerminalCp437, GlyphsOfControlRangeAsciiAndHighHalf)
{
    // The table holds both ends of the ranges where a glyph differs from its code: 0 shows as a
    // blank, 1 to 31 as pictures, 127 as a house, and 255 as the no-break space 0xA0. 'A' and the
    // blank stand for the codes that map to themselves.
    struct Case {
        int ch, cp;
    } cases[] = {
        {0, 0x20},     {1, 0x263A},   {3, 0x2665},   {7, 0x2022},   {13, 0x266A},  {24, 0x2191},
        {27, 0x2190},  {31, 0x25BC},  {'A', 'A'},    {' ', ' '},    {127, 0x2302}, {128, 0x00C7},
        {130, 0x00E9}, {176, 0x2591}, {179, 0x2502}, {196, 0x2500}, {201, 0x2554}, {219, 0x2588},
        {225, 0x00DF}, {227, 0x03C0}, {254, 0x25A0}, {255, 0x00A0},
    };
    // The cast keeps codes from 128 up positive even where plain char is signed.
    for (const Case& c : cases)
        EXPECT_EQ(c.cp, tty_cp437_unicode((unsigned char)c.ch)) << "character " << c.ch;
}

// The round trip also proves the high half free of duplicates: if two codes shared one glyph, the
// way back could return just one of them and the other would fail.
TEST(TerminalCp437, EveryHighCharacterHasItsOwnGlyphAndComesBack)
{
    for (int ch = 128; ch < 256; ch++) {
        int cp = tty_cp437_unicode((unsigned char)ch);
        // 0xFFFD is Unicode's replacement character, so meeting it would mean that the code has no
        // glyph of its own.
        EXPECT_NE(0xFFFD, cp) << ch;
        EXPECT_EQ(ch, tty_unicode_cp437(cp)) << ch;
    }
    EXPECT_EQ('a', tty_unicode_cp437('a'));
    EXPECT_EQ(-1, tty_unicode_cp437(0x263A)); // a control glyph is not typed
    EXPECT_EQ(-1, tty_unicode_cp437(0x20AC)); // the euro sign is not in the code page
    // The two directions are not symmetric below 32: 27 is drawn as the arrow 0x2190, but the
    // control code 27 is no character to look up.
    EXPECT_EQ(-1, tty_unicode_cp437(27));
}

// ---- Keys -------------------------------------------------------------------

// The second byte that the window procedure's tables give for EVENT (the
// rules for the keys of the terminal; F10 always arrives as a system key).
int bios_code(const KeyEvent& e)
{
    // The scan code is the base of each result; the modifiers just choose what is added to it.
    UINT s = e.scan, m = e.mods;
    // These are comparisons, not bit tests. With two modifiers held all three are false, and the
    // key falls through to its unmodified code.
    bool shift = m == KEYMOD_SHIFT, ctrl = m == KEYMOD_CTRL, alt = m == KEYMOD_ALT;
    // F1 has scan code 59, so Shift gives 59 + 25 = 84, Ctrl 94 and Alt 104.
    if (e.vk >= VK_F1 && e.vk <= VK_F9)
        return (int)(alt ? s + 45 : ctrl ? s + 35 : shift ? s + 25 : s);
    // At most one of the three flags is true, so the different order of the checks gives the same
    // offsets as for F1 to F9: F10 is 68, with Shift 93, Ctrl 103 and Alt 113.
    if (e.vk == VK_F10)
        return (int)(ctrl ? s + 35 : shift ? s + 25 : alt ? s + 45 : s);
    // F11 and F12 do not follow on from F10 and need an offset even without a modifier: 87 + 46 =
    // 133 for F11, 135 with Shift, 137 with Ctrl and 139 with Alt.
    if (e.vk == VK_F11 || e.vk == VK_F12)
        return (int)(alt ? s + 52 : ctrl ? s + 50 : shift ? s + 48 : s + 46);
    // The entries of nav and ctrl_add belong together by index, so a change in the order of one
    // must be made in the other.
    static const UINT nav[10] = {VK_PRIOR, VK_NEXT,  VK_END,  VK_HOME,   VK_LEFT,
                                 VK_UP,    VK_RIGHT, VK_DOWN, VK_INSERT, VK_DELETE};
    // Ctrl has no common offset for these keys: Page Up gives 73 + 59 = 132, but Page Down gives
    // 81 + 37 = 118.
    static const int ctrl_add[10] = {59, 37, 38, 48, 40, 69, 39, 65, 64, 64};
    // Alt adds 80 when the key is marked extended, so Home gives 71 + 80 = 151. Shift is not
    // looked at and leaves the plain scan code.
    for (int i = 0; i < 10; i++)
        if (e.vk == nav[i])
            return (int)(alt && e.extended ? s + 80 : ctrl ? s + ctrl_add[i] : s);
    // No table has the key. As -1 equals none of the expected codes, a wrong virtual key fails the
    // comparison in the tests.
    return -1;
}

TEST(TerminalKeys, FunctionKeysGiveTheBiosCodes)
{
    // Index i stands for F(i+1) in all four tables. Each runs on evenly up to F10 and then jumps,
    // as from 68 to 133 here.
    static const int plain[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
    static const int shift[12] = {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
    static const int ctrl[12] = {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
    static const int alt[12] = {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};
    for (int i = 0; i < 12; i++) {
        KeyEvent e;
        // The loop counts up from TTY_KEY_F1, so the twelve function keys must keep consecutive
        // numbers.
        ASSERT_TRUE(tty_key_event(TTY_KEY_F1 + i, 0, &e));
        EXPECT_EQ((UINT)VK_F1 + i, e.vk);
        EXPECT_FALSE(e.extended);
        // -1 says that the key carries no character; 0 would not do, since it is itself a
        // character code.
        EXPECT_EQ(-1, e.ch);
        EXPECT_EQ(plain[i], bios_code(e)) << "F" << i + 1;
        tty_key_event(TTY_KEY_F1 + i, KEYMOD_SHIFT, &e);
        EXPECT_EQ(shift[i], bios_code(e)) << "Shift+F" << i + 1;
        tty_key_event(TTY_KEY_F1 + i, KEYMOD_CTRL, &e);
        EXPECT_EQ(ctrl[i], bios_code(e)) << "Ctrl+F" << i + 1;
        tty_key_event(TTY_KEY_F1 + i, KEYMOD_ALT, &e);
        EXPECT_EQ(alt[i], bios_code(e)) << "Alt+F" << i + 1;
    }
}

TEST(TerminalKeys, NavigationKeysGiveTheBiosCodes)
{
    // There is no column for Shift because these keys give the same code with it as without.
    struct Case {
        int key;
        int plain, ctrl, alt;
    } cases[] = {
        {TTY_KEY_HOME, 71, 119, 151},   {TTY_KEY_UP, 72, 141, 152},
        {TTY_KEY_PGUP, 73, 132, 153},   {TTY_KEY_LEFT, 75, 115, 155},
        {TTY_KEY_RIGHT, 77, 116, 157},  {TTY_KEY_END, 79, 117, 159},
        {TTY_KEY_DOWN, 80, 145, 160},   {TTY_KEY_PGDN, 81, 118, 161},
        {TTY_KEY_INSERT, 82, 146, 162}, {TTY_KEY_DELETE, 83, 147, 163},
    };
    for (const Case& c : cases) {
        KeyEvent e;
        ASSERT_TRUE(tty_key_event(c.key, 0, &e));
        // The flag has an effect below: without it bios_code would give the plain scan code for
        // Alt instead of adding 80.
        EXPECT_TRUE(e.extended) << c.key;
        EXPECT_EQ(c.plain, bios_code(e)) << c.key;
        tty_key_event(c.key, KEYMOD_SHIFT, &e);
        EXPECT_EQ(c.plain, bios_code(e)) << c.key;
        tty_key_event(c.key, KEYMOD_CTRL, &e);
        EXPECT_EQ(c.ctrl, bios_code(e)) << c.key;
        tty_key_event(c.key, KEYMOD_ALT, &e);
        EXPECT_EQ(c.alt, bios_code(e)) << c.key;
    }
}

TEST(TerminalKeys, OtherKeysCarryTheirCharacters)
{
    KeyEvent e;
    // The key is asked for without modifiers and still reports Shift, since a back tab is
    // Shift+Tab by nature. It keeps the scan code and the character of the Tab key.
    ASSERT_TRUE(tty_key_event(TTY_KEY_BACKTAB, 0, &e));
    EXPECT_EQ((UINT)VK_TAB, e.vk);
    EXPECT_EQ(15u, e.scan);
    EXPECT_EQ((UINT)KEYMOD_SHIFT, e.mods);
    EXPECT_EQ(9, e.ch);
    ASSERT_TRUE(tty_key_event(TTY_KEY_CLEAR, 0, &e));
    EXPECT_EQ((UINT)VK_CLEAR, e.vk);
    EXPECT_EQ(76u, e.scan);
    ASSERT_TRUE(tty_key_event(TTY_KEY_KP_DIV, 0, &e));
    EXPECT_EQ('/', e.ch);
    EXPECT_EQ(53u, e.scan); // Ctrl+keypad / gives 53 + 96 = 149
    ASSERT_TRUE(tty_key_event(TTY_KEY_KP_ENTER, 0, &e));
    EXPECT_EQ(13, e.ch);
    // TTY_KEY_COUNT is one past the last key. Together with -1 it checks both ends of the range.
    EXPECT_FALSE(tty_key_event(TTY_KEY_COUNT, 0, &e));
    EXPECT_FALSE(tty_key_event(-1, 0, &e));
}

TEST(TerminalKeys, XtermModifierParameters)
{
    // The parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4. Ctrl+Shift is thus 1 + 4 + 1
    // = 6. The eight rows are all the combinations, and each is checked in both directions.
    struct Case {
        int param;
        UINT mods;
    } cases[] = {
        {1, 0},
        {2, KEYMOD_SHIFT},
        {3, KEYMOD_ALT},
        {4, KEYMOD_ALT | KEYMOD_SHIFT},
        {5, KEYMOD_CTRL},
        {6, KEYMOD_CTRL | KEYMOD_SHIFT},
        {7, KEYMOD_CTRL | KEYMOD_ALT},
        {8, KEYMOD_CTRL | KEYMOD_ALT | KEYMOD_SHIFT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mods, tty_xterm_mods(c.param)) << c.param;
        EXPECT_EQ(c.param, tty_xterm_param(c.mods)) << c.param;
    }
    // 0 lies below the first valid parameter and must count as no modifier; taking 1 from it
    // blindly would set all the bits.
    EXPECT_EQ(0u, tty_xterm_mods(0));
    // 9 is 1 + 8, the Meta bit alone. This direction cannot be reversed: Alt is written as 3.
    EXPECT_EQ((UINT)KEYMOD_ALT, tty_xterm_mods(9)); // Meta counts as Alt
}

TEST(TerminalKeys, SequencesLeftOverAreDecoded)
{
    // In the forms that end in a letter, the letter names the key and the number after the
    // semicolon holds the modifiers. In those that end in "~" the first number names the key, so
    // "[21;6~" is F10 with 6, Ctrl+Shift. "O5P" puts the modifier between the O and the letter.
    // Some keys have several spellings: "[4~" and "[8~" are both End.
    struct Case {
        const char* seq; // after the ESC
        UINT vk, mods;
    } cases[] = {
        {"[A", VK_UP, 0},
        {"OA", VK_UP, 0},
        {"[1;5A", VK_UP, KEYMOD_CTRL},
        {"[1;3D", VK_LEFT, KEYMOD_ALT},
        {"[1;2H", VK_HOME, KEYMOD_SHIFT},
        {"[4~", VK_END, 0},
        {"[8~", VK_END, 0},
        {"[5;5~", VK_PRIOR, KEYMOD_CTRL},
        {"[3;3~", VK_DELETE, KEYMOD_ALT},
        {"OP", VK_F1, 0},
        {"O5P", VK_F1, KEYMOD_CTRL},
        {"[1;2S", VK_F4, KEYMOD_SHIFT},
        {"[15~", VK_F5, 0},
        {"[21;6~", VK_F10, KEYMOD_CTRL | KEYMOD_SHIFT},
        {"[24;3~", VK_F12, KEYMOD_ALT},
        {"[Z", VK_TAB, KEYMOD_SHIFT},
        {"Oj", VK_MULTIPLY, 0},
        {"[E", VK_CLEAR, 0},
    };
    for (const Case& c : cases) {
        KeyEvent e;
        int len = (int)strlen(c.seq);
        // Completeness is a separate question, asked first: bytes are collected until it is
        // answered with yes, and then the whole sequence is decoded.
        ASSERT_TRUE(tty_sequence_complete(c.seq, len)) << c.seq;
        ASSERT_TRUE(tty_decode_sequence(c.seq, len, &e)) << c.seq;
        EXPECT_EQ(c.vk, e.vk) << c.seq;
        EXPECT_EQ(c.mods, e.mods) << c.seq;
    }
}

TEST(TerminalKeys, UnknownAndUnfinishedSequences)
{
    // Unfinished: still waiting for the final byte.
    for (const char* seq : {"[", "[1", "[1;5", "O", "x"})
        EXPECT_FALSE(tty_sequence_complete(seq, (int)strlen(seq))) << seq;
    // Complete but no key: swallowed rather than typed.
    KeyEvent e;
    // Among these are replies and reports that a terminal sends by itself, such as focus changes,
    // its device attributes and the start of a paste. "[2;5H" has the final letter of Home, but a
    // key in this form needs 1 as its first number.
    for (const char* seq : {"[I", "[O", "[?1;2c", "[99~", "[2;5H", "[200~", "Ox"}) {
        ASSERT_TRUE(tty_sequence_complete(seq, (int)strlen(seq))) << seq;
        EXPECT_FALSE(tty_decode_sequence(seq, (int)strlen(seq), &e)) << seq;
    }
}

TEST(TerminalKeys, TerminfoNamesOfModifiedKeys)
{
    // The function keys are numbered on in blocks of twelve: Shift adds 12, Ctrl 24, Ctrl+Shift
    // 36, Alt 48 and Alt+Shift 60. F3 with Alt+Shift is 3 + 60 = 63, the last name there is, so F4
    // has none. For the other keys Shift has a name without a digit, and further combinations
    // append the xterm parameter, as in kLFT5 for Ctrl. Shift+Up breaks the pattern with kri.
    struct Case {
        int key;
        UINT mods;
        const char* name; // null: terminfo has none
    } cases[] = {
        {TTY_KEY_F1, 0, "kf1"},
        {TTY_KEY_F1, KEYMOD_SHIFT, "kf13"},
        {TTY_KEY_F1, KEYMOD_CTRL, "kf25"},
        {TTY_KEY_F1, KEYMOD_CTRL | KEYMOD_SHIFT, "kf37"},
        {TTY_KEY_F12, KEYMOD_ALT, "kf60"},
        {TTY_KEY_F1 + 2, KEYMOD_ALT | KEYMOD_SHIFT, "kf63"},
        {TTY_KEY_F1 + 3, KEYMOD_ALT | KEYMOD_SHIFT, nullptr},
        {TTY_KEY_F1, KEYMOD_CTRL | KEYMOD_ALT, nullptr},
        {TTY_KEY_LEFT, 0, "kcub1"},
        {TTY_KEY_LEFT, KEYMOD_SHIFT, "kLFT"},
        {TTY_KEY_LEFT, KEYMOD_CTRL, "kLFT5"},
        {TTY_KEY_UP, KEYMOD_SHIFT, "kri"},
        {TTY_KEY_DOWN, KEYMOD_ALT, "kDN3"},
        {TTY_KEY_DELETE, KEYMOD_CTRL | KEYMOD_ALT, "kDC7"},
        {TTY_KEY_HOME, KEYMOD_CTRL | KEYMOD_SHIFT, "kHOM6"},
        {TTY_KEY_BACKTAB, 0, "kcbt"},
        {TTY_KEY_KP_MUL, 0, nullptr},
    };
    for (const Case& c : cases) {
        char buf[16];
        const char* name = tty_key_capname(c.key, c.mods, buf, sizeof buf);
        // A null name is replaced by a text here, so that a failure shows two readable strings.
        if (c.name)
            EXPECT_STREQ(c.name, name ? name : "(none)") << c.key << " " << c.mods;
        else
            EXPECT_EQ(nullptr, name) << c.key << " " << c.mods;
    }
}

TEST(TerminalKeys, XtermFormsOfKeys)
{
    // The first string is the preferred form. F1 shows why modifiers matter to it: alone it is ESC
    // O P, but with Ctrl it takes the longer form that has room for the 5.
    struct Case {
        int key;
        UINT mods;
        std::string first;
    } cases[] = {
        {TTY_KEY_F1, 0, "\033OP"},
        {TTY_KEY_F1, KEYMOD_CTRL, "\033[1;5P"},
        {TTY_KEY_F1 + 4, 0, "\033[15~"},
        {TTY_KEY_F12, KEYMOD_SHIFT, "\033[24;2~"},
        {TTY_KEY_UP, 0, "\033OA"},
        {TTY_KEY_UP, KEYMOD_ALT, "\033[1;3A"},
        {TTY_KEY_PGDN, KEYMOD_CTRL, "\033[6;5~"},
        {TTY_KEY_BACKTAB, 0, "\033[Z"},
        {TTY_KEY_KP_SUB, 0, "\033Om"},
    };
    for (const Case& c : cases) {
        // There is room for six forms of one key, each with at most 15 characters and the
        // terminator.
        char bufs[6][16];
        int n = tty_key_xterm_strings(c.key, c.mods, bufs, 6);
        ASSERT_GE(n, 1) << c.key;
        EXPECT_EQ(c.first, bufs[0]) << c.key;
        // Every form decodes back to the same key.
        for (int i = 0; i < n; i++) {
            // The expected event comes from tty_key_event and not from the row's modifiers,
            // because a back tab is listed with none and yet reports Shift.
            KeyEvent want, got;
            tty_key_event(c.key, c.mods, &want);
            // The decoder takes what follows the ESC, so the first byte is skipped and the length
            // is one less.
            ASSERT_TRUE(tty_decode_sequence(bufs[i] + 1, (int)strlen(bufs[i]) - 1, &got))
                << bufs[i] + 1;
            EXPECT_EQ(want.vk, got.vk) << bufs[i] + 1;
            EXPECT_EQ(want.mods, got.mods) << bufs[i] + 1;
        }
    }
    char bufs[6][16];
    // A key without a known form gives the count 0, which callers must expect.
    EXPECT_EQ(0, tty_key_xterm_strings(TTY_KEY_KP_MUL, KEYMOD_CTRL, bufs, 6));
}

// ---- Terminal checks -----------------------------------------------------------

TEST(TerminalLibrary, LibrariesThatCannotBeUsedAreRefusedAndLeaveTheTableAlone)
{
    // The three lists fail at different stages: a file that does not exist, a library that loads
    // but has no screen functions, and a list whose first library loads while the second does not.
    static const char* const missing[] = {"libno-such-terminal-library.so.0"};
    static const char* const without_screen[] = {"libc.so.6"};
    static const char* const one_missing[] = {"libc.so.6", "libno-such-terminal-library.so.0"};
    // The count decides how many names are read, so the last row can pass a filled list and still
    // name no library.
    struct Case {
        const char* const* sonames;
        int count;
        const char* says; // part of the reason
    } cases[] = {
        {missing, 1, "the terminal library cannot be loaded: libno-such-terminal-library.so.0"},
        {one_missing, 2, "cannot be loaded: libno-such-terminal-library.so.0"},
        {without_screen, 1, "the terminal library (libc.so.6) lacks COLORS"},
        {missing, 0, "the terminal library is not named"},
    };
    for (const Case& c : cases) {
        TtyCurses table, before;
        // The pattern makes a write to the table visible, even one that stores null. A failed call
        // must leave no half-filled table behind, so entries found before the failure may not show
        // up either.
        memset(&table, 0x5A, sizeof table);
        before = table;
        char why[512] = "";
        EXPECT_EQ(0, tty_curses_open(c.sonames, c.count, &table, why, sizeof why)) << c.says;
        EXPECT_NE(nullptr, strstr(why, c.says)) << why;
        EXPECT_EQ(0, memcmp(&table, &before, sizeof table)) << c.says;
    }
}

TEST(TerminalLibrary, TheLibraryTheProgramWasBuiltWithLoadsOnceWithEveryEntry)
{
    char why[512] = "";
    ASSERT_EQ(1, tty_curses_load(why, sizeof why)) << why;
    // The copy is compared with the global table after the second call, which must succeed again
    // without changing an entry.
    TtyCurses first = tty_curses;
    EXPECT_EQ(1, tty_curses_load(why, sizeof why));
    EXPECT_EQ(0, memcmp(&first, &tty_curses, sizeof first));
    // A variable's entry is its address in the library: no screen exists yet.
    EXPECT_EQ(nullptr, *tty_curses.stdscr);
    // These are samples from different parts of the interface: the screen, terminfo and the
    // panels. For cur_term, which is a variable, the entry is its address and so is set before a
    // terminal is chosen.
    EXPECT_NE(nullptr, tty_curses.newterm);
    EXPECT_NE(nullptr, tty_curses.tiparm);
    EXPECT_NE(nullptr, tty_curses.cur_term);
    EXPECT_NE(nullptr, tty_curses.update_panels);
}

TEST(TerminalCheck, TerminalsThatCannotShowTheWindow)
{
    // An empty name counts as no name. "dumb" is a known type and fails for what it cannot do,
    // while the last one fails because no description of it is found.
    struct Case {
        const char* term;
        const char* says; // part of the reason
    } cases[] = {
        {nullptr, "TERM is not set"},
        {"", "TERM is not set"},
        {"dumb", "\"dumb\" cannot place the cursor"},
        {"no-such-terminal-type", "\"no-such-terminal-type\" is unknown"},
    };
    for (const Case& c : cases) {
        char why[256] = "";
        EXPECT_EQ(0, tty_terminal_usable(c.term, -1, why, sizeof why)) << c.says;
        EXPECT_NE(nullptr, strstr(why, c.says)) << why;
    }
}

TEST(TerminalCheck, UsableTerminalsAndTheirTitles)
{
    // These types must be described in the terminfo database of the machine that runs the test;
    // the reason is printed if one is not.
    for (const char* term : {"xterm", "xterm-256color", "tmux-256color", "screen", "linux"}) {
        char why[256] = "";
        EXPECT_EQ(1, tty_terminal_usable(term, -1, why, sizeof why)) << term << ": " << why;
    }
    // The type is compared by family: the name may end there or go on after "-" or ".". "xtermish"
    // begins with the same letters but goes on with another one, so it is no match.
    EXPECT_EQ(1, tty_term_has_osc_title("xterm-256color"));
    EXPECT_EQ(1, tty_term_has_osc_title("tmux"));
    EXPECT_EQ(1, tty_term_has_osc_title("screen.xterm-256color"));
    EXPECT_EQ(0, tty_term_has_osc_title("linux"));
    EXPECT_EQ(0, tty_term_has_osc_title("xtermish"));
    EXPECT_EQ(0, tty_term_has_osc_title(nullptr));
}

// ---- The Esc wait, the small terminal's note, the last screen ------------------------

TEST(TerminalEscDelay, EscdelayOverridesTheDefaultWhenItIsAPlainNumber)
{
    // Digits alone are accepted, from 0 to 10000. A sign, a leading blank, a trailing unit or a
    // number too large for the integer types gives the default rather than a part of the value. 0
    // is valid and differs from an unset variable.
    static const struct {
        const char* value;
        int ms;
    } cases[] = {
        {nullptr, TTY_ESC_DELAY_MS},
        {"", TTY_ESC_DELAY_MS},
        {"0", 0},
        {"5", 5},
        {"1000", 1000},
        {"10000", 10000},
        {"10001", TTY_ESC_DELAY_MS},
        {"-5", TTY_ESC_DELAY_MS},
        {"25ms", TTY_ESC_DELAY_MS},
        {" 25", TTY_ESC_DELAY_MS},
        {"abc", TTY_ESC_DELAY_MS},
        {"99999999999999999999", TTY_ESC_DELAY_MS},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ms, tty_esc_delay(c.value)) << (c.value ? c.value : "(unset)");
    // The default itself is held between 25 and 50 milliseconds, so a change of the constant
    // beyond that fails here.
    EXPECT_GE(TTY_ESC_DELAY_MS, 25);
    EXPECT_LE(TTY_ESC_DELAY_MS, 50);
}

TEST(TerminalSmallNote, TheLongestFormThatFitsTheWidth)
{
    // The four forms are 70, 45, 31 and 20 characters long, blanks at the ends included. The
    // widths come in pairs around these lengths: at 70 the longest just fits, at 69 the next one
    // is taken.
    static const struct {
        int width;
        const char* note;
    } cases[] = {
        {80, " Rows 1-23, columns 1-80 of the 80x25 window: the terminal is smaller "},
        {70, " Rows 1-23, columns 1-80 of the 80x25 window: the terminal is smaller "},
        {69, " Rows 1-23, columns 1-80 of the 80x25 window "},
        {45, " Rows 1-23, columns 1-80 of the 80x25 window "},
        {44, " Rows 1-23, cols 1-80 of 80x25 "},
        {31, " Rows 1-23, cols 1-80 of 80x25 "},
        {30, " 1-23,1-80 of 80x25 "},
        {20, " 1-23,1-80 of 80x25 "},
        {12, " 1-23,1-80 o"}, // not even the shortest fits: it is cut,
        {0, ""},
    };
    for (const auto& c : cases) {
        char note[160];
        // The numbers are the first and last visible row, the first and last visible column, and
        // then the columns and rows of the whole window.
        int n = tty_small_note(note, sizeof note, c.width, 1, 23, 1, 80, 80, 25);
        EXPECT_EQ(std::string(c.note), note) << "width " << c.width;
        // The result is the length of the text in the buffer, also when it was cut; width 0 leaves
        // an empty, terminated string.
        EXPECT_EQ((int)strlen(note), n);
        EXPECT_LE(n, c.width);
    }
}

TEST(TerminalLastScreen, RowsEndWithCrLfAndOnlyTextReachesTheTerminal)
{
    // Replacement works by character, not by byte: without UTF-8 the three bytes of the line glyph
    // become a single "?". Control characters are replaced in both modes, so the ESC of "[2J"
    // cannot start a sequence. An empty row still gives a line end.
    static const struct {
        std::vector<std::string> rows;
        int utf8;
        std::string text;
    } cases[] = {
        {{"Terminated normally", "", "Hit any key"},
         1,
         "Terminated normally\r\n\r\nHit any key\r\n"},
        {{"\xe2\x94\x80 caf\xc3\xa9"}, 1, "\xe2\x94\x80 caf\xc3\xa9\r\n"},
        {{"\xe2\x94\x80 caf\xc3\xa9"}, 0, "? caf?\r\n"},
        {{"bell\a esc\x1b[2J del\x7f"}, 1, "bell? esc?[2J del?\r\n"},
        {{}, 1, ""},
    };
    for (const auto& c : cases) {
        // Each call extends the text and updates the length, starting from null and 0. With no
        // rows the pointer stays null, which the comparison below allows for. The caller frees the
        // text.
        char* text = nullptr;
        size_t len = 0;
        for (const std::string& row : c.rows)
            ASSERT_TRUE(tty_last_screen_add(&text, &len, row.c_str(), c.utf8));
        EXPECT_EQ(c.text, std::string(text ? text : "", len));
        free(text);
    }
}

} // namespace

namespace
{

// What tty_sgr_trim leaves of each chunk, chunk after chunk from an unknown state.
std::string trimmed(std::initializer_list<const char*> chunks)
{
    // The trimmer remembers colours and attributes from call to call, so each case must start by
    // forgetting what the one before left.
    tty_sgr_forget();
    std::string out;
    for (const char* chunk : chunks) {
        // Trimming works in place and needs a writable copy. The result is the number of bytes
        // that remain at the front.
        std::string bytes = chunk;
        int n = tty_sgr_trim(&bytes[0], (int)bytes.size());
        // The bar marks the end of each chunk, so an expected "||" shows that a chunk was dropped
        // whole.
        out += bytes.substr(0, (size_t)n) + "|";
    }
    return out;
}

} // namespace

// A run of colour and attribute sequences is judged by its net effect when other output follows or
// the chunk ends. The tail resets everything and then sets 37 and 40 again; after a text in just
// these colours it changes nothing and disappears.
TEST(TerminalSgr, RunsThatChangeNothingAreDropped)
{
    // ncurses' end of an update and the start of the next, in the console's colours.
    const char* tail = "\033[m\017\033[39;49m\033[37m\033[40m";
    // Dropping a run needs a known state. That is why "39;49" stays after the unfollowed 53,
    // though it is dropped after a reset. In the case with the cut sequence, "7m" arrives in the
    // next chunk as plain bytes.
    static const struct {
        const char* name;
        std::initializer_list<const char*> chunks;
        const char* expected;
    } cases[] = {
        {"the state is not known at first: everything stays",
         {"\033[37m\033[40mA"},
         "\033[37m\033[40mA|"},
        {"a reset makes it known: the same colours again go",
         {"\033[m\017\033[37m\033[40mA\033[37m\033[40mB"},
         "\033[m\017\033[37m\033[40mA"
         "B|"},
        {"the reset and colours at the end of an update go, and the next start's",
         {"\033[m\017\033[37m\033[40mA", tail, "\033[5;9H\033[37m\033[40m1", tail},
         "\033[m\017\033[37m\033[40mA||\033[5;9H1||"},
        {"other colours stay, and so does the way back",
         {"\033[m\017\033[37m\033[40mA\033[90mB\033[37mC"},
         "\033[m\017\033[37m\033[40mA\033[90mB\033[37mC|"},
        {"a shift to the line set stays",
         {"\033[m\017\033[37m\033[40mA\016q\017B"},
         "\033[m\017\033[37m\033[40mA\016q\017B|"},
        {"attributes: bold and back is a run that changes nothing only as a whole",
         {"\033[m\017A\033[1m\033[22mB\033[1mC"},
         "\033[m\017A"
         "B\033[1mC|"},
        {"256 and direct colours are followed",
         {"\033[m\017\033[38;5;202mA\033[38;5;202mB\033[48;2;1;2;3mC\033[48;2;1;2;3mD"},
         "\033[m\017\033[38;5;202mA"
         "B\033[48;2;1;2;3mC"
         "D|"},
        {"a parameter not followed makes the state unknown",
         {"\033[m\017A\033[53mB\033[39;49mC"},
         "\033[m\017A\033[53mB\033[39;49mC|"},
        {"a sequence cut off at the end of a chunk makes the state unknown",
         {"\033[m\017A\033[3", "7mB\033[39;49mC"},
         "\033[m\017A\033[3|7mB\033[39;49mC|"},
        {"other sequences end a run and are left alone",
         {"\033[m\017\033[?25l\033[39;49m\033[4;1H\033[KA"},
         "\033[m\017\033[?25l\033[4;1H\033[KA|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimmed(c.chunks), c.expected) << c.name;
}
