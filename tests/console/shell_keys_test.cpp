// The key translation of the console window, row by row, with the scan codes
// of the standard PC keyboard: each key is posted as a presenter would post
// it and the bytes that reach the type-ahead ring are compared with the PC
// BIOS codes. Also the full ring and the keys that end in a close request.
#include "tests/console/shell_support.h"

namespace
{

// Scan codes of the standard PC keyboard.
enum {
    // The F1 to F10 codes run without a gap from 59 to 68, so SC_F1 + i is right up to F10; F11
    // and F12 stand apart at 87 and 88.
    SC_1 = 2,
    SC_6 = 7,
    SC_0 = 11,
    SC_MINUS = 12,
    SC_EQUALS = 13,
    SC_TAB = 15,
    SC_LBRACKET = 26,
    SC_A = 30,
    SC_KP_STAR = 55,
    SC_SPACE = 57,
    SC_F1 = 59,
    SC_F10 = 68,
    SC_HOME = 71,
    SC_UP = 72,
    SC_PGUP = 73,
    SC_KP_MINUS = 74,
    SC_LEFT = 75,
    SC_CLEAR = 76,
    SC_RIGHT = 77,
    SC_KP_PLUS = 78,
    SC_END = 79,
    SC_DOWN = 80,
    SC_PGDN = 81,
    SC_INSERT = 82,
    SC_DELETE = 83,
    SC_F11 = 87,
    SC_F12 = 88,
    SC_KP_SLASH = 53,
    SC_ESC = 1,
};

const UINT NONE = 0, SHIFT = KEYMOD_SHIFT, CTRL = KEYMOD_CTRL, ALT = KEYMOD_ALT;

// One key as it is posted, with what it must leave in the ring; ch is -1 where the row supplies no
// character.
struct KeyCase {
    const char* name;
    UINT vk, scan, mods;
    int ch;
    BOOL extended;
    // A function or cursor key gives a 0 and then its code, a character key gives one byte, and an
    // empty list means the ring must stay empty.
    std::vector<int> bytes;
};

// Every row of the four tables, under each modifier state that changes it.
std::vector<KeyCase> key_cases()
{
    std::vector<KeyCase> cases;
    // Key and scan codes rise in step, so one index serves all: i = 2 is F3, which gives 61 plain,
    // 86 with Shift, 96 with Ctrl and 106 with Alt.
    for (UINT i = 0; i < 9; i++) {
        UINT vk = VK_F1 + i, scan = SC_F1 + i;
        int n = (int)i;
        cases.push_back({"F1-F9", vk, scan, NONE, -1, FALSE, {0, 59 + n}});
        cases.push_back({"Shift+F1-F9", vk, scan, SHIFT, -1, FALSE, {0, 84 + n}});
        cases.push_back({"Ctrl+F1-F9", vk, scan, CTRL, -1, FALSE, {0, 94 + n}});
        // With both modifiers held the key gives its plain code again, not the Shift or the Ctrl
        // one.
        cases.push_back({"Ctrl+Shift+F1-F9", vk, scan, CTRL | SHIFT, -1, FALSE, {0, 59 + n}});
        // Alt+F4 is a close request. No handler is installed while these rows run, so posting it
        // here would end the test process.
        if (vk != VK_F4)
            cases.push_back({"Alt+F1-F9", vk, scan, ALT, -1, FALSE, {0, 104 + n}});
    }
    cases.push_back({"F10", VK_F10, SC_F10, NONE, -1, FALSE, {0, 68}});
    cases.push_back({"Shift+F10", VK_F10, SC_F10, SHIFT, -1, FALSE, {0, 93}});
    cases.push_back({"Ctrl+F10", VK_F10, SC_F10, CTRL, -1, FALSE, {0, 103}});
    cases.push_back({"Alt+F10", VK_F10, SC_F10, ALT, -1, FALSE, {0, 113}});
    // These codes are not derived from the scan codes 87 and 88. F11 starts at 133 and each
    // modifier adds 2 (135, 137, 139), with F12 one above it each time.
    cases.push_back({"F11", VK_F11, SC_F11, NONE, -1, FALSE, {0, 133}});
    cases.push_back({"F12", VK_F12, SC_F12, NONE, -1, FALSE, {0, 134}});
    cases.push_back({"Shift+F11", VK_F11, SC_F11, SHIFT, -1, FALSE, {0, 135}});
    cases.push_back({"Shift+F12", VK_F12, SC_F12, SHIFT, -1, FALSE, {0, 136}});
    cases.push_back({"Ctrl+F11", VK_F11, SC_F11, CTRL, -1, FALSE, {0, 137}});
    cases.push_back({"Ctrl+F12", VK_F12, SC_F12, CTRL, -1, FALSE, {0, 138}});
    cases.push_back({"Alt+F11", VK_F11, SC_F11, ALT, -1, FALSE, {0, 139}});
    cases.push_back({"Alt+F12", VK_F12, SC_F12, ALT, -1, FALSE, {0, 140}});

    // Home, Up, PgUp, Left, Right, End, Down, PgDn, Insert, Delete.
    struct Nav {
        UINT vk, scan;
        // The plain code equals the scan code and the Alt code is 80 more (Home: 71 and 151). The
        // Ctrl codes follow no such rule, so each has to be written out.
        int plain, ctrl, alt;
    } nav[] = {
        {VK_HOME, SC_HOME, 71, 119, 151},     {VK_UP, SC_UP, 72, 141, 152},
        {VK_PRIOR, SC_PGUP, 73, 132, 153},    {VK_LEFT, SC_LEFT, 75, 115, 155},
        {VK_RIGHT, SC_RIGHT, 77, 116, 157},   {VK_END, SC_END, 79, 117, 159},
        {VK_DOWN, SC_DOWN, 80, 145, 160},     {VK_NEXT, SC_PGDN, 81, 118, 161},
        {VK_INSERT, SC_INSERT, 82, 146, 162}, {VK_DELETE, SC_DELETE, 83, 147, 163},
    };
    for (const Nav& k : nav) {
        cases.push_back({"grey key", k.vk, k.scan, NONE, -1, TRUE, {0, k.plain}});
        cases.push_back({"Shift+grey key", k.vk, k.scan, SHIFT, -1, TRUE, {0, k.plain}});
        cases.push_back({"Ctrl+grey key", k.vk, k.scan, CTRL, -1, TRUE, {0, k.ctrl}});
        cases.push_back({"Alt+grey key", k.vk, k.scan, ALT, -1, TRUE, {0, k.alt}});
        // Without the extended flag the key is the one on the number pad, where Windows uses Alt
        // to compose a character from digits, so nothing may enter the ring.
        cases.push_back({"Alt+keypad key (not extended)", k.vk, k.scan, ALT, -1, FALSE, {}});
    }
    cases.push_back({"Clear", VK_CLEAR, SC_CLEAR, NONE, -1, FALSE, {0, 76}});
    cases.push_back({"Ctrl+Clear", VK_CLEAR, SC_CLEAR, CTRL, -1, FALSE, {0, 143}});
    cases.push_back({"Ctrl+keypad *", VK_MULTIPLY, SC_KP_STAR, CTRL, -1, FALSE, {0, 150}});
    cases.push_back({"Ctrl+keypad +", VK_ADD, SC_KP_PLUS, CTRL, -1, FALSE, {0, 144}});
    cases.push_back({"Ctrl+keypad -", VK_SUBTRACT, SC_KP_MINUS, CTRL, -1, FALSE, {0, 142}});
    cases.push_back({"Ctrl+keypad /", VK_DIVIDE, SC_KP_SLASH, CTRL, -1, TRUE, {0, 149}});
    cases.push_back(
        {"keypad * types its character", VK_MULTIPLY, SC_KP_STAR, NONE, '*', FALSE, {'*'}});
    // Ctrl+6 and Ctrl+- give a single control byte with no leading 0: '^' is 0x5E and '_' is 0x5F,
    // and their low five bits are 30 and 31.
    cases.push_back({"Ctrl+6", '6', SC_6, CTRL, -1, FALSE, {30}});
    cases.push_back({"Ctrl+-", 0xBD, SC_MINUS, CTRL, -1, FALSE, {31}});
    cases.push_back({"Shift+6 types ^", '6', SC_6, SHIFT, '^', FALSE, {'^'}});
    cases.push_back({"Ctrl+Tab", VK_TAB, SC_TAB, CTRL, -1, FALSE, {0, 148}});
    cases.push_back({"Tab", VK_TAB, SC_TAB, NONE, '\t', FALSE, {9}});
    cases.push_back({"Shift+Tab", VK_TAB, SC_TAB, SHIFT, '\t', FALSE, {0, 15}});
    cases.push_back({"letter", 'A', SC_A, NONE, 'a', FALSE, {97}});
    cases.push_back({"Shift+letter", 'A', SC_A, SHIFT, 'A', FALSE, {65}});
    // A character with no key behind it. The result is compared as the int 130, so a byte widened
    // with its sign (-126) would fail.
    cases.push_back({"code page 437 character", 0, 0, NONE, 0x82, FALSE, {0x82}});

    for (int i = 0; i < 10; i++) {
        // The digit row ends in 0: i = 0 gives '1' with code 120, and i = 9 gives '0' with code
        // 129. The minus and equals keys below go on with 130 and 131.
        char ch = (char)('0' + (i + 1) % 10);
        cases.push_back({"Alt+digit", (UINT)ch, (UINT)(SC_1 + i), ALT, ch, FALSE, {0, 120 + i}});
    }
    cases.push_back({"Alt+-", 0xBD, SC_MINUS, ALT, '-', FALSE, {0, 130}});
    cases.push_back({"Alt+=", 0xBB, SC_EQUALS, ALT, '=', FALSE, {0, 131}});
    cases.push_back({"Alt+[", 0xDB, SC_LBRACKET, ALT, '[', FALSE, {0, 26}});
    cases.push_back({"Alt+letter", 'A', SC_A, ALT, 'a', FALSE, {0, 30}});
    cases.push_back({"Alt+Tab stays the platform's", VK_TAB, SC_TAB, ALT, '\t', FALSE, {}});
    cases.push_back({"Alt+Esc stays the platform's", VK_ESCAPE, SC_ESC, ALT, 27, FALSE, {}});
    return cases;
}

class KeyTables : public ConsoleFixture
{
  protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        start_console();
    }
};

TEST_F(KeyTables, EveryRowGivesTheBiosBytes)
{
    for (const KeyCase& c : key_cases()) {
        HarnessPostKey(HarnessKey(c.vk, c.scan, c.mods, c.ch, c.extended));
        HarnessPump();
        // Reading the ring also empties it, so every row starts clean although all of them share
        // one console.
        EXPECT_EQ(c.bytes, ring_bytes())
            << c.name << " vk " << c.vk << " scan " << c.scan << " mods " << c.mods;
    }
}

TEST_F(KeyTables, KeysWhileMinimised)
{
    ShowWindow(state->hwnd, SW_MINIMIZE);
    HarnessPump();
    // WM_KEYDOWN is translated also while minimised; Alt keys are the platform's.
    HarnessPostKey(HarnessKey(VK_F1, SC_F1));
    HarnessPump();
    EXPECT_EQ((std::vector<int>{0, 59}), ring_bytes());
    // F1's bytes were taken out by the check above, so the last check sees only what these two Alt
    // keys might have added.
    HarnessPostKey(HarnessKey(VK_F1, SC_F1, ALT));
    HarnessPostKey(HarnessKey('A', SC_A, ALT, 'a'));
    HarnessPump();
    EXPECT_EQ(std::vector<int>{}, ring_bytes());
}

TEST_F(KeyTables, FullRingRefusesKeys)
{
    for (int i = 0; i < 127; i++) {
        HarnessPostKey(HarnessKey('A', SC_A, NONE, 'a' + i % 26));
        HarnessPump();
    }
    // The beep counter is running, so the test compares with the count just before the refused
    // key.
    int beeps = HarnessBeeps();
    HarnessPostKey(HarnessKey('B', 48, NONE, 'b'));
    HarnessPump();
    EXPECT_EQ(beeps + 1, HarnessBeeps());
    std::vector<int> bytes = ring_bytes();
    // An assertion, not an expectation, because the loop below indexes 127 entries.
    ASSERT_EQ(127u, bytes.size());
    for (int i = 0; i < 127; i++)
        EXPECT_EQ('a' + i % 26, bytes[i]);
}

// A two-byte key goes in whole or not at all: with one or no free byte it
// is refused with a beep, and a key typed after it is read as itself, not as
// the refused key's code.
struct PairRoomCase {
    int filled; // 'a' keys typed first into the 127-byte ring
    bool fits;  // the function key's two bytes still fit
};

// The free room is 2, 1 and 0 bytes, so the rows cover the exact fit, half a key and no room.
static const PairRoomCase pair_room_cases[] = {
    {125, true},
    {126, false},
    {127, false},
};

class PairRoom : public KeyTables, public ::testing::WithParamInterface<PairRoomCase>
{
};

TEST_P(PairRoom, FunctionKeyGoesInWholeOrNotAtAll)
{
    const PairRoomCase& c = GetParam();
    for (int i = 0; i < c.filled; i++) {
        HarnessPostKey(HarnessKey('A', SC_A, NONE, 'a'));
        HarnessPump();
    }
    int beeps = HarnessBeeps();
    HarnessPostKey(HarnessKey(VK_F1, SC_F1));
    HarnessPump();
    EXPECT_EQ(HarnessBeeps() - beeps, c.fits ? 0 : 1);
    // Round brackets give c.filled copies of 'a'; braces would give a list of two numbers.
    std::vector<int> expected(c.filled, 'a');
    if (c.fits) {
        expected.push_back(0);
        expected.push_back(SC_F1);
    }
    EXPECT_EQ(ring_bytes(), expected);
    // Emptied, the ring takes the next key as itself.
    HarnessPostKey(HarnessKey('A', SC_A, NONE, 'a'));
    HarnessPump();
    // Had the first half of a refused F1 been stored, a 0 would stand before the 'a' here.
    EXPECT_EQ(ring_bytes(), std::vector<int>{'a'});
}

INSTANTIATE_TEST_SUITE_P(KeyRing, PairRoom, ::testing::ValuesIn(pair_room_cases),
                         [](const ::testing::TestParamInfo<PairRoomCase>& info) {
                             // GoogleTest needs a unique suffix for each parameter, so two rows
                             // must not share a filled count.
                             return "filled_" + std::to_string(info.param.filled);
                         });

TEST_F(KeyTables, AltKeyRefusedByFullRingGoesToThePlatform)
{
    for (int i = 0; i < 127; i++) {
        HarnessPostKey(HarnessKey('A', SC_A, NONE, 'a'));
        HarnessPump();
    }
    HarnessPostKey(HarnessKey(VK_F1, SC_F1, ALT));
    HarnessPump();
    // The size and the last byte together show that no part of the Alt key's two-byte code
    // replaced a typed 'a'.
    std::vector<int> bytes = ring_bytes();
    ASSERT_EQ(127u, bytes.size());
    EXPECT_EQ('a', bytes.back());
}

// The close requests seen by the handler below.
std::vector<int> close_signals;

void record_close(WORD signal_number)
{
    close_signals.push_back(signal_number);
    // The console clears the handler before calling it, so it must be set again here; otherwise
    // the second of the test's three requests would find none and end the process.
    set_interrupt_handler(2, record_close);
}

TEST_F(KeyTables, CloseKeysMakeTheInterruptRequest)
{
    close_signals.clear();
    set_interrupt_handler(2, record_close);
    HarnessPostKey(HarnessKey('C', 46, CTRL, 3));
    HarnessPump();
    HarnessPostKey(HarnessKey(VK_F4, 62, ALT));
    HarnessPump();
    // SC_CLOSE is the Win32 system menu command, not one of the scan codes above.
    SendMessage(state->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    HarnessPump();
    EXPECT_EQ((std::vector<int>{2, 2, 2}), close_signals);
    EXPECT_TRUE(IsWindow(state->hwnd));
    // Ctrl+C was posted with character 3, which must become the request and not a byte in the
    // ring.
    EXPECT_EQ(std::vector<int>{}, ring_bytes());
}

TEST_F(KeyTables, InterruptHandlerIsClearedBeforeItRuns)
{
    // Static, because a lambda passed as a plain function pointer cannot capture a local; it is
    // set to 0 by hand as it outlives one run of the test.
    static int calls;
    calls = 0;
    set_interrupt_handler(2, [](WORD) { calls++; });
    SendMessage(state->hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, state->interrupt_handler);
}

TEST_F(KeyTables, SetInterruptHandlerTakesOnlyTheInterruptSignal)
{
    InterruptHandler h = [](WORD) {};
    // The call returns the handler in force afterwards, not the previous one: h once set, h again
    // when signal 15 is ignored, and null once it is removed.
    EXPECT_EQ(h, set_interrupt_handler(2, h));
    EXPECT_EQ(h, set_interrupt_handler(15, nullptr));
    EXPECT_EQ(h, state->interrupt_handler);
    EXPECT_EQ(nullptr, set_interrupt_handler(2, nullptr));
}

TEST_F(KeyTables, CloseWithoutHandlerEndsWithExitCodeThree)
{
    // The statement runs in a child process. If the close request came back, the child would leave
    // with code 0 and not 3.
    EXPECT_EXIT(
        {
            SendMessage(state->hwnd, WM_CLOSE, 0, 0);
            fprintf(stderr, "still running\n");
            exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
