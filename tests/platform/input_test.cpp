// Keys and the queue: headless key decoding, key messages and their lParam,
// TranslateMessage, the key state of the event being handled, waiting and
// the end of input, the default handling of system keys, and the caret.
#include "tests/platform/support.h"

namespace
{

// The fixture adds nothing to DesktopTest; the type gives these tests a suite name of their own.
struct InputTest : DesktopTest {
};

// One input byte and the key event it must become. Bytes that no key stands for have zero vk, scan
// and mods and carry only the character in ch.
struct ByteCase {
    int byte;
    UINT vk, scan, mods;
    int ch;
};

TEST(KeyEventForByte, DecodesTheHeadlessTable)
{
    // Several bytes may share a key: '1' and '!' are both scan 2 and differ in Shift, '\r' and
    // '\n' both become Enter with the character '\r', and 8 and 127 both become Backspace. Bytes
    // 1, 3 and 26 become Ctrl with a letter, while 28 and 31 pass through as bare characters.
    static const ByteCase cases[] = {
        {'a', 'A', 30, 0, 'a'},
        {'A', 'A', 30, KEYMOD_SHIFT, 'A'},
        {'z', 'Z', 44, 0, 'z'},
        {'1', '1', 2, 0, '1'},
        {'!', '1', 2, KEYMOD_SHIFT, '!'},
        {'0', '0', 11, 0, '0'},
        {' ', VK_SPACE, 57, 0, ' '},
        {'-', 0xBD, 12, 0, '-'},
        {'_', 0xBD, 12, KEYMOD_SHIFT, '_'},
        {'~', 0xC0, 41, KEYMOD_SHIFT, '~'},
        {'/', 0xBF, 53, 0, '/'},
        {'?', 0xBF, 53, KEYMOD_SHIFT, '?'},
        {'\r', VK_RETURN, 28, 0, '\r'},
        {'\n', VK_RETURN, 28, 0, '\r'},
        {27, VK_ESCAPE, 1, 0, 27},
        {8, VK_BACK, 14, 0, 8},
        {127, VK_BACK, 14, 0, 8},
        {9, VK_TAB, 15, 0, 9},
        {3, 'C', 46, KEYMOD_CTRL, 3},
        {1, 'A', 30, KEYMOD_CTRL, 1},
        {26, 'Z', 44, KEYMOD_CTRL, 26},
        {0, 0, 0, 0, 0},
        {28, 0, 0, 0, 28},
        {31, 0, 0, 0, 31},
        {0x82, 0, 0, 0, 0x82},
        {0xFF, 0, 0, 0, 0xFF},
    };
    for (const ByteCase& c : cases) {
        KeyEvent e = KeyEventForByte(c.byte);
        EXPECT_EQ(e.vk, c.vk) << "byte " << c.byte;
        EXPECT_EQ(e.scan, c.scan) << "byte " << c.byte;
        EXPECT_EQ(e.mods, c.mods) << "byte " << c.byte;
        EXPECT_EQ(e.ch, c.ch) << "byte " << c.byte;
        EXPECT_FALSE(e.extended);
    }
    // The table only samples the printable range, so this loop checks that each byte from 32 to
    // 126 has a key with a scan code.
    for (int b = 32; b < 127; b++)
        EXPECT_NE(KeyEventForByte(b).scan, 0u) << "byte " << b;
}

TEST_F(InputTest, KeyMessagesCarryScanExtendedAndContextBits)
{
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    // Forget the messages that creating and showing the window brought.
    received.clear();
    // A character of -1 means that the key types nothing, so no WM_CHAR follows it.
    HarnessPostKey(HarnessKey(VK_HOME, 71, 0, -1, TRUE));
    HarnessPostKey(HarnessKey(VK_F1, 59, KEYMOD_ALT));
    HarnessPostKey(HarnessKey(VK_F10, 68));
    HarnessPump();
    std::vector<Received> keys;
    // The range from WM_KEYFIRST to WM_KEYLAST also takes in the character messages. Six entries
    // for three keys therefore prove that each gave just a down and an up; the downs are at 0, 2
    // and 4.
    for (const Received& r : received)
        if (r.message >= WM_KEYFIRST && r.message <= WM_KEYLAST)
            keys.push_back(r);
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0].message, (UINT)WM_KEYDOWN);
    // In lParam the low word is the repeat count, bits 16 to 23 the scan code, bit 24 the extended
    // flag and bit 29 the Alt flag.
    EXPECT_EQ((keys[0].lParam >> 16) & 0xFF, 71);
    EXPECT_TRUE(keys[0].lParam & (1 << 24));
    EXPECT_EQ(keys[0].lParam & 0xFFFF, 1); // repeat count
    EXPECT_EQ(keys[1].message, (UINT)WM_KEYUP);
    EXPECT_EQ(keys[2].message, (UINT)WM_SYSKEYDOWN);
    EXPECT_TRUE(keys[2].lParam & (1 << 29));
    EXPECT_FALSE(keys[2].lParam & (1 << 24));
    EXPECT_EQ(keys[4].message, (UINT)WM_SYSKEYDOWN); // F10 without Alt
    // F10 counts as a system key even alone, so the message type does not prove that Alt is down;
    // only bit 29 does.
    EXPECT_FALSE(keys[4].lParam & (1 << 29));
    (void)hwnd;
}

TEST_F(InputTest, TranslateMessageQueuesTheCharacterRightAfterTheKey)
{
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    received.clear();
    HarnessPostKey(HarnessKey('A', 30, KEYMOD_SHIFT, 'A'));
    HarnessPostKey(HarnessKey('X', 45, KEYMOD_ALT, 'x'));
    HarnessPostKey(HarnessKey(0, 0x2B, 0, 0xE9)); // a character alone
    HarnessPostKey(HarnessKey(VK_LEFT, 75, 0, -1, TRUE));
    HarnessPump();
    // Each character must come before the WM_KEYUP of its own key, not after the keys already
    // waiting. With Alt held it is WM_SYSCHAR, and an event without a virtual key still sends its
    // down and up around the character.
    EXPECT_EQ(
        messages_of(hwnd, {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR}),
        (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP,
                           WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_KEYUP}));
    // The characters come from the events themselves: Alt+X carries the lower-case 'x' it was
    // posted with, although its virtual key is 'X'.
    std::vector<WPARAM> chars;
    for (const Received& r : received)
        if (r.message == WM_CHAR || r.message == WM_SYSCHAR)
            chars.push_back(r.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{'A', 'x', 0xE9}));
}

// Records GetAsyncKeyState while a key message is handled.
static SHORT seen_shift, seen_ctrl, seen_alt, seen_key;
static LRESULT CALLBACK state_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // With Alt held the key arrives as WM_SYSKEYDOWN, so both messages are needed to record that
    // case.
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        seen_shift = GetAsyncKeyState(VK_SHIFT);
        seen_ctrl = GetAsyncKeyState(VK_CONTROL);
        seen_alt = GetAsyncKeyState(VK_MENU);
        seen_key = GetAsyncKeyState((int)wParam);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(InputTest, AsyncKeyStateAnswersForTheEventBeingHandled)
{
    WNDCLASS cls = {};
    cls.lpfnWndProc = state_proc;
    cls.lpszClassName = "State";
    RegisterClass(&cls);
    // The test needs a window whose procedure is state_proc, so it registers its own class instead
    // of calling make_plain.
    HWND hwnd = CreateWindow("State", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0, 0, 0, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    static const struct {
        UINT mods;
        bool shift, ctrl, alt;
    } cases[] = {{0, false, false, false},
                 {KEYMOD_SHIFT, true, false, false},
                 {KEYMOD_CTRL, false, true, false},
                 {KEYMOD_ALT, false, false, true},
                 {KEYMOD_CTRL | KEYMOD_SHIFT, true, true, false}};
    for (const auto& c : cases) {
        HarnessPostKey(HarnessKey(VK_F1, 59, c.mods));
        // The pump runs state_proc before it returns, so the recorded states belong to the key
        // just posted.
        HarnessPump();
        // The top bit, 0x8000, says that the key is down.
        EXPECT_EQ((seen_shift & 0x8000) != 0, c.shift) << c.mods;
        EXPECT_EQ((seen_ctrl & 0x8000) != 0, c.ctrl) << c.mods;
        EXPECT_EQ((seen_alt & 0x8000) != 0, c.alt) << c.mods;
        EXPECT_NE(seen_key & 0x8000, 0);
    }
}

TEST_F(InputTest, WaitMessageReadsOneInputByteOnlyWhenNothingIsQueued)
{
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    HarnessSetInput("ab");
    PostMessage(hwnd, WM_USER, 0, 0);
    WaitMessage(); // something is queued: no input is read
    // Cleared after the wait but before the pump, so a character wrongly read by that wait would
    // still be counted below.
    received.clear();
    HarnessPump();
    EXPECT_EQ(messages_of(hwnd, {WM_CHAR}).size(), 0u);
    // The queue is empty now, so this wait takes 'a' and leaves 'b' for the next one.
    WaitMessage();
    HarnessPump();
    EXPECT_EQ(messages_of(hwnd, {WM_CHAR}).size(), 1u);
    WaitMessage();
    HarnessPump();
    EXPECT_EQ(messages_of(hwnd, {WM_CHAR}).size(), 2u);
}

TEST_F(InputTest, EndOfInputAnswersEveryWaitWithANewCloseRequest)
{
    pass_to_default = false;
    // A window that ignores WM_CLOSE gets one close request per wait.
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    HarnessSetInput("");
    received.clear();
    // The request is taken off the queue and never dispatched, so the WM_CLOSE seen in each round
    // has to be a new one.
    for (int i = 0; i < 3; i++) {
        WaitMessage();
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, (UINT)WM_CLOSE);
        EXPECT_EQ(msg.hwnd, hwnd);
    }
    // Endless input: waits return at once and nothing is posted.
    HarnessSetEndless(true);
    WaitMessage();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

// Looks at the empty queue until a message comes, at most LIMIT of them;
// BETWEEN runs before each look. Returns the looks taken (LIMIT + 1: none came).
int looks_until_message(int limit, void (*between)(HWND), HWND hwnd, MSG* msg)
{
    // Counting starts at 1, so the result is the number of the look that found a message. A result
    // of limit + 1 cannot be mistaken for success on the last look.
    for (int i = 1; i <= limit; i++) {
        if (between)
            between(hwnd);
        if (PeekMessage(msg, 0, 0, 0, PM_REMOVE))
            return i;
    }
    return limit + 1;
}

void draw_something(HWND hwnd)
{
    // Fetching and releasing a context is enough to count as drawing here; no pixel is changed.
    ReleaseDC(hwnd, GetDC(hwnd));
}

void drain(void)
{
    // A key brings further messages after its WM_KEYDOWN. They have to be handled first, or the
    // next count would start on a queue that is not empty.
    HarnessPump();
}

TEST_F(InputTest, APollingLoopGetsOneInputByteEverySoManyIdleLooks)
{
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    HarnessSetInput("ab");
    MSG msg;
    // The limit only keeps a failing test from looping for ever; the actual number of looks is not
    // fixed here.
    int first = looks_until_message(100000, nullptr, hwnd, &msg);
    ASSERT_LE(first, 100000) << "a polling loop never got its input";
    // A single look, as when a program empties its ring, takes no input.
    EXPECT_GT(first, 1);
    EXPECT_EQ(msg.message, (UINT)WM_KEYDOWN);
    // The virtual key is the upper-case letter although the byte was 'a'.
    EXPECT_EQ(msg.wParam, (WPARAM)'A');
    drain();
    // The next byte takes as many looks again: the rule counts, it never times.
    int second = looks_until_message(100000, nullptr, hwnd, &msg);
    EXPECT_EQ(second, first);
    EXPECT_EQ(msg.wParam, (WPARAM)'B');
}

TEST_F(InputTest, LooksThatFollowDrawingTakeNoInput)
{
    // Output pumps: something is drawn before every look.
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    HarnessSetInput("ab");
    MSG msg;
    // 20001 is limit + 1: no look found a message.
    EXPECT_EQ(looks_until_message(20000, draw_something, hwnd, &msg), 20001);
    // The input is all still there for the next wait.
    WaitMessage();
    // One wait reads one byte, so exactly one character shows that the input was neither lost nor
    // read ahead.
    received.clear();
    HarnessPump();
    EXPECT_EQ(messages_of(hwnd, {WM_CHAR}).size(), 1u);
}

TEST_F(InputTest, AWaitStartsThePollCountAgain)
{
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    HarnessSetInput("x");
    MSG msg;
    // Measure how many idle looks one byte takes, so that the test does not depend on the number
    // itself.
    int turn = looks_until_message(100000, nullptr, hwnd, &msg);
    drain();
    HarnessSetInput("ab");
    // One look short of the turn finds nothing, and limit + 1 is then equal to turn.
    ASSERT_EQ(looks_until_message(turn - 1, nullptr, hwnd, &msg), turn);
    WaitMessage(); // reads "a" and starts the count again
    drain();
    // Without the restart, the first of these looks would complete the earlier count and deliver
    // 'b'. Since the wait reset it, turn - 1 looks again find nothing and the single look after
    // them does.
    EXPECT_EQ(looks_until_message(turn - 1, nullptr, hwnd, &msg), turn);
    EXPECT_EQ(looks_until_message(1, nullptr, hwnd, &msg), 1);
    EXPECT_EQ(msg.wParam, (WPARAM)'B');
}

TEST_F(InputTest, PollingAfterTheEndOfInputGetsCloseRequests)
{
    pass_to_default = false;
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    HarnessSetInput("");
    MSG msg;
    // Once the input has ended, idle looks are answered with a close request where a key would
    // have come.
    ASSERT_LE(looks_until_message(100000, nullptr, hwnd, &msg), 100000);
    EXPECT_EQ(msg.message, (UINT)WM_CLOSE);
    EXPECT_EQ(msg.hwnd, hwnd);
}

// A program that takes every close request without closing, after the end
// of input: the run ends with exit code 3 after a bounded number of them.
void ignore_close_requests_for_ever()
{
    make_plain(10, 10);
    HarnessPump();
    HarnessSetInput("");
    // The loop has no way out of its own: only the exit on too many close requests ends it.
    for (;;) {
        WaitMessage();
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        }
    }
}

TEST_F(InputTest, CloseRequestsAfterTheEndOfInputAreBounded)
{
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
    // text is matched against what the child writes to stderr.
    EXPECT_EXIT(ignore_close_requests_for_ever(), ::testing::ExitedWithCode(3),
                "input has ended and the program does not end on a close request");
}

TEST_F(InputTest, DefaultCloseHandlingDestroysTheWindow)
{
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    // Alt+F4 passes through the default handling in steps: the system key becomes WM_SYSCOMMAND,
    // that becomes WM_CLOSE, and closing destroys the window.
    HarnessPostKey(HarnessKey(VK_F4, 62, KEYMOD_ALT));
    HarnessPump();
    EXPECT_FALSE(IsWindow(hwnd));
    // The window is gone by now; its handle serves only to pick its entries from the log.
    EXPECT_EQ(messages_of(hwnd, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
}

TEST_F(InputTest, SystemCommandsChangeTheShowState)
{
    HWND hwnd = make_plain(10, 10);
    // SendMessage returns after the command has been handled, so the state can be checked without
    // a pump.
    SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hwnd));
    SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(hwnd));
    SendMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(hwnd));
}

TEST_F(InputTest, AltTabWithOneWindowKeepsIt)
{
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    HarnessPostKey(HarnessKey(VK_TAB, 15, KEYMOD_ALT, 9));
    HarnessPostKey(HarnessKey(VK_ESCAPE, 1, KEYMOD_ALT, 27));
    HarnessPump();
    EXPECT_EQ(GetActiveWindow(), hwnd);
    // With a second window there is something to switch between, and Alt+Tab must end on the
    // first.
    HWND other = make_plain(10, 10);
    HarnessPump();
    HarnessPostKey(HarnessKey(VK_TAB, 15, KEYMOD_ALT, 9));
    HarnessPump();
    EXPECT_EQ(GetActiveWindow(), hwnd);
    (void)other;
}

TEST_F(InputTest, CaretHideCountAndPosition)
{
    HWND hwnd = make_plain(80, 48);
    HDC dc = GetDC(hwnd);
    SetMapMode(dc, MM_ANISOTROPIC);
    // 10 x 4 cells on 80 x 48 pixels make cells of 8 x 12.
    SetWindowExt(dc, 10, 4);
    SetViewportExt(dc, 80, 48);
    SetWindowOrg(dc, 1, 1);
    HFONT font = CreateFont(1, 1, 0, 0, 0, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, "Terminal");
    SelectObject(dc, font);
    TextOut(dc, 1, 1, "x", 1); // sets the text grid: 8 x 12 cells
    ReleaseDC(hwnd, dc);
    ASSERT_TRUE(CreateCaret(hwnd, 0, 8, 3));
    // In cells of 8 x 12, x = 16 is column 2, and y = 33 is row 2 with 9 pixels left over.
    SetCaretPos(16, 24 + 9);
    HWND owner;
    int col, row, top, height;
    BOOL visible;
    ASSERT_TRUE(ViewCaret(&owner, &col, &row, &top, &height, &visible));
    EXPECT_EQ(owner, hwnd);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 2);
    // The position inside the cell is given in eighths of its height: 9 of 12 pixels make 6, and
    // the caret height of 3 makes 2.
    EXPECT_EQ(top, 6);
    EXPECT_EQ(height, 2);
    EXPECT_FALSE(visible); // created hidden
    EXPECT_TRUE(ShowCaret(hwnd));
    ViewCaret(nullptr, nullptr, nullptr, nullptr, nullptr, &visible);
    EXPECT_TRUE(visible);
    // This extra call must not bank a credit. The hide count stays 0, two hides make it 2 and one
    // show leaves 1, still hidden. Had it gone to -1, the same calls would end at 0 and the caret
    // would show.
    ShowCaret(hwnd); // not below zero
    HideCaret(hwnd);
    HideCaret(hwnd);
    ShowCaret(hwnd);
    ViewCaret(nullptr, nullptr, nullptr, nullptr, nullptr, &visible);
    EXPECT_FALSE(visible);
    ShowCaret(hwnd);
    ViewCaret(nullptr, nullptr, nullptr, nullptr, nullptr, &visible);
    EXPECT_TRUE(visible);
    // The caret shows only while its window has the focus.
    SetFocus(0);
    // The hide count is still 0 here, so only the lost focus can hide the caret.
    ViewCaret(nullptr, nullptr, nullptr, nullptr, nullptr, &visible);
    EXPECT_FALSE(visible);
    EXPECT_TRUE(DestroyCaret());
    // With no caret left, the call itself fails and visible says nothing.
    EXPECT_FALSE(ViewCaret(nullptr, nullptr, nullptr, nullptr, nullptr, &visible));
    DeleteObject(font);
}

} // namespace
