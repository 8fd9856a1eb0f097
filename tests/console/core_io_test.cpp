// Character I/O and state: the type-ahead ring (its capacity, wrap-around
// and the beep when full), key reads and echoes, line editing with its bound,
// key_ready with a still-queued key, redirection of formatted output, the
// title, the close item, and the allocation failures of initialisation.
#include "tests/console/core_fixture.h"

#include <stdio.h>
#include <string.h>

TEST_F(CoreConsole, RingHoldsOneLessThanItsSize)
{
    int beeps = HarnessBeeps();
    for (int i = 0; i < 127; i++)
        ASSERT_EQ(put_key_byte((BYTE)(i + 1)), 1) << i;
    EXPECT_EQ(put_key_byte(200), 0);
    EXPECT_EQ(HarnessBeeps() - beeps, 1);
    for (int i = 0; i < 127; i++)
        ASSERT_EQ(get_key(), i + 1);
    EXPECT_EQ(key_ready(), 0);
}

TEST_F(CoreConsole, RingWrapsAround)
{
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 100; i++)
            ASSERT_EQ(put_key_byte((BYTE)(round * 50 + i)), 1);
        for (int i = 0; i < 100; i++)
            ASSERT_EQ(take_key_byte(), (round * 50 + i) & 0xFF);
    }
    EXPECT_EQ(HarnessBeeps(), 0);
}

class RingOfZero : public CoreConsole
{
  protected:
    TestConsoleOptions options() override
    {
        TestConsoleOptions o;
        o.typeahead_size = 0;
        return o;
    }
};

TEST_F(RingOfZero, GivesTwoHundredFiftySixBytes)
{
    EXPECT_EQ(state->typeahead_size, 256);
    for (int i = 0; i < 255; i++)
        ASSERT_EQ(put_key_byte((BYTE)i), 1);
    EXPECT_EQ(put_key_byte(1), 0);
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(get_key(), 1);
}

// A read from an empty ring waits for the next typed key.
TEST_F(CoreConsole, GetKeyWaitsForInput)
{
    HarnessSetInput("q");
    EXPECT_EQ(get_key(), 'q');
}

// A key without a character: 0, then its code byte on the next read.
TEST_F(CoreConsole, GetKeyOnATwoByteKey)
{
    HarnessPostKey(HarnessKey(VK_F1, 59));
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(get_key(), 59);
}

// key_ready pumps once, so a key whose message is still queued counts.
TEST_F(CoreConsole, KeyReadyWithAQueuedKey)
{
    EXPECT_EQ(key_ready(), 0);
    HarnessPostKey(HarnessKey('A', 0x1E, 0, 'a'));
    EXPECT_EQ(state->typeahead_in, state->typeahead_out);
    EXPECT_EQ(key_ready(), 1);
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(key_ready(), 0);
}

// Echoes: get_key_echo shows every byte, get_key_echo_printable only 0x20-0x7E.
TEST_F(CoreConsole, EchoOnlyPrintable)
{
    static const BYTE keys[] = {'a', 13, 27, 8, 0, 0x80, 0xE1, '~', ' ', 'z'};
    for (BYTE k : keys)
        put_key_byte(k);
    for (BYTE k : keys)
        EXPECT_EQ(get_key_echo_printable(), k);
    EXPECT_EQ(buffer_row(1), "a~ z");
    put_key_byte('x');
    EXPECT_EQ(get_key_echo(), 'x');
    EXPECT_EQ(buffer_row(1), "a~ zx");
}

// get_line: the keys, the buffer size, the text, what is left in the ring.
struct LineCase {
    const char* name;
    std::string keys;
    size_t size;
    const char* text;
    int next_key;      // read after the line; -1: none
    std::string shown; // screen row 1 afterwards: only the keys that edited the line
    int beeps;         // keys refused because the line was full
};

static const LineCase line_cases[] = {
    {"esc_starts_over",
     "ab\x1b"
     "c\r",
     32, "c", -1,
     "ab\x1b"
     "c",
     0},
    {"backspaces", "a\b\bb\r", 32, "b", -1, "b", 0},
    {"enter_alone", "\r", 32, "", -1, "", 0},
    {"control_bytes_kept",
     "a\x01"
     "b\r",
     32,
     "a\x01"
     "b",
     -1,
     "a\x01"
     "b",
     0},
    {"zero_ends_the_line", std::string("ab\0;x", 5), 32, "ab", ';', "ab", 0},
    {"bounded", "abcdef\r", 4, "abc", -1, "abc", 3},
    {"bounded_backspace", "abcdef\b\bX\r", 4, "aX", -1, "aXc", 3},
    {"bounded_then_more", "abcd\bXYZ\r", 3, "aX", -1, "aX", 4},
    {"size_one", "abc\r", 1, "", -1, "", 3},
};

class LineTable : public CoreConsole, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(LineTable, Edits)
{
    const LineCase& c = GetParam();
    for (char k : c.keys)
        put_key_byte((BYTE)k);
    char buffer[40];
    memset(buffer, '*', sizeof buffer);
    int beeps = HarnessBeeps();
    EXPECT_EQ(get_line(buffer, c.size), buffer);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(buffer[c.size], '*'); // nothing stored past the bound
    if (c.next_key >= 0) {
        EXPECT_EQ(get_key(), c.next_key);
    }
    EXPECT_EQ(state->cur_col, 1);
    EXPECT_EQ(buffer_row(1), c.shown);
    EXPECT_EQ(HarnessBeeps() - beeps, c.beeps);
}

INSTANTIATE_TEST_SUITE_P(Io, LineTable, ::testing::ValuesIn(line_cases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.name);
                         });

// Typed through the window: every key echoed, Esc shown as a character.
TEST_F(CoreConsole, GetLineFromTypedKeys)
{
    HarnessSetInput("ab\x1b"
                    "cd\r");
    char buffer[16];
    get_line(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "cd");
    EXPECT_EQ(buffer_row(1), "ab\x1b"
                             "cd");
    EXPECT_EQ(state->cur_row, 2);
    EXPECT_EQ(get_line(NULL, 10), nullptr);
}

// Reads the whole of a stream from its start.
static std::string stream_text(FILE* f)
{
    fflush(f);
    rewind(f);
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF)
        s += (char)c;
    return s;
}

// Only print_formatted follows the redirection; the other calls and the
// echoes still write to the window.
TEST_F(CoreConsole, RedirectionTakesOnlyPrintFormatted)
{
    state->redirect_file = tmpfile();
    ASSERT_NE(state->redirect_file, nullptr);
    EXPECT_EQ(is_redirected(), 1);
    EXPECT_EQ(print_formatted("%s=%ld%c", "baud", 9600L, '\n'), 0);
    put_text("text ");
    echo_char('e');
    put_char('c');
    put_line(" line");
    EXPECT_EQ(stream_text(state->redirect_file), "baud=9600\n");
    EXPECT_EQ(buffer_row(1), "text ec line");
    EXPECT_EQ(state->cur_row, 2);
}

// Formatted output to the redirection file is written to its full length,
// 0 bytes included.
TEST_F(CoreConsole, RedirectionKeepsZeroBytes)
{
    state->redirect_file = tmpfile();
    ASSERT_NE(state->redirect_file, nullptr);
    EXPECT_EQ(print_formatted("key %c%c", 0, 59), 0);
    EXPECT_EQ(print_formatted("%c", 0), 0);
    EXPECT_EQ(stream_text(state->redirect_file), std::string("key \0;\0", 7));
}

TEST_F(CoreConsole, RedirectionWriteError)
{
    state->redirect_file = fopen("/dev/full", "w");
    ASSERT_NE(state->redirect_file, nullptr);
    EXPECT_EQ(print_formatted("%s", "lost"), -1);
    EXPECT_EQ(buffer_row(1), "");
}

// A formatted text longer than the buffer is cut at 4,095 characters.
TEST_F(CoreConsole, PrintFormattedIsBounded)
{
    std::string big(5000, 'x');
    EXPECT_EQ(print_formatted("%s", big.c_str()), 4095);
    EXPECT_EQ(state->cur_row, 25);
    EXPECT_EQ(state->cur_col, 4095 % 80 + 1);
    EXPECT_EQ(print_formatted("%d|%s", 42, "ok"), 5);
    state->redirect_file = tmpfile();
    EXPECT_EQ(print_formatted("%s", big.c_str()), 0);
    EXPECT_EQ(stream_text(state->redirect_file), big.substr(0, 4095));
    pump_until_idle();
    expect_surface_shows_buffer();
}

// The window title: a text is cut at 127 characters; null gives the program
// file's name, capitalised, without its extension; before the console is
// alive nothing happens.
TEST_F(CoreConsole, Titles)
{
    char title[256];
    set_title(std::string(200, 'T').c_str());
    GetWindowText(hwnd, title, sizeof title);
    EXPECT_EQ(std::string(title), std::string(127, 'T'));
    // The file name is taken from the whole path, however long; the title
    // holds at most 127 of its characters.
    const std::string deep = "/" + std::string(150, 'd') + "/" + std::string(100, 'e');
    const struct {
        std::string program;
        std::string title;
    } names[] = {
        {"/opt/tools/VUDEVOR.EXE", "Vudevor"},
        {"/usr/bin/vudevor", "Vudevor"},
        {"relative/MixedCase.Ext", "Mixedcase"},
        {"/x/8ball.exe", "8ball"},
        {"plain", "Plain"},
        {deep + "/LONGPATH.EXE", "Longpath"},
        {"/x/" + std::string(150, 'N') + ".exe", "N" + std::string(126, 'n')},
    };
    for (const auto& n : names) {
        state->program_name = (char*)n.program.c_str();
        set_title(NULL);
        GetWindowText(hwnd, title, sizeof title);
        EXPECT_EQ(title, n.title) << n.program;
    }
    state->program_name = NULL;
    set_title(NULL);
    GetWindowText(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "");
    set_title("kept");
    ConsoleCell* screen = state->screen;
    state->screen = NULL;
    set_title("changed");
    set_title(NULL);
    state->screen = screen;
    GetWindowText(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "kept");
}

// The Close item: greyed with the flag off, enabled with it on (low byte).
TEST_F(CoreConsole, EnableClose)
{
    EXPECT_EQ(enable_close(0), (UINT)MF_ENABLED);
    EXPECT_EQ(enable_close(0x100), (UINT)MF_GRAYED);
    EXPECT_EQ(enable_close(1), (UINT)MF_GRAYED);
    EXPECT_EQ(enable_close(0), (UINT)MF_ENABLED);
    EXPECT_EQ(console_window(), hwnd);
}

// Output calls while the console is not alive do nothing.
TEST_F(CoreConsole, OutputWithoutBuffer)
{
    ConsoleCell* screen = state->screen;
    state->screen = NULL;
    write_all("nothing");
    write_string("nothing");
    clear_area(0);
    state->screen = screen;
    EXPECT_EQ(buffer_row(1), "");
    EXPECT_EQ(state->cur_col, 1);
}

// Allocation failures: the "ERROR" box, result 0; the text block stays
// allocated when only the ring fails.
TEST(CoreState, AllocationFailures)
{
    static const struct {
        int successes;
        const char* box;
        bool screen;
    } cases[] = {
        {0, "ERROR: Could not allocate\nconsole I/O buffer", false},
        {1, "ERROR: Could not allocate\ntype ahead buffer", true},
    };
    for (const auto& c : cases) {
        HarnessStart();
        ConsoleState* state = console_state(GetCurrentTask());
        memset(state, 0, sizeof *state);
        HarnessFailGlobalAllocAfter(c.successes);
        EXPECT_EQ(init_console_state(state, 80, 50, 128), 0);
        std::vector<std::string> boxes = HarnessMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.box);
        EXPECT_EQ(state->screen != NULL, c.screen);
        EXPECT_EQ(state->typeahead, nullptr);
        HarnessFailGlobalAllocAfter(-1);
        if (state->screen_handle) {
            GlobalUnlock(state->screen_handle);
            GlobalFree(state->screen_handle);
        }
        memset(state, 0, sizeof *state);
        HarnessStop();
    }
}

// Initialisation: the fields' starting values and the sizes of the blocks.
TEST(CoreState, InitialValues)
{
    HarnessStart();
    ConsoleState* state = console_state(GetCurrentTask());
    memset(state, 0, sizeof *state);
    EXPECT_EQ(console_state(NULL), state);
    release_console_state(NULL);
    ASSERT_EQ(init_console_state(state, 80, 50, 128), 1);
    EXPECT_EQ(state->screen_rows, 50);
    EXPECT_EQ(state->win_rows, 50);
    EXPECT_EQ(state->screen_cols, 80);
    EXPECT_EQ(state->text_color, 7);
    EXPECT_EQ(state->cursor_shape, 0x0007);
    EXPECT_EQ(state->cursor_on, 1);
    EXPECT_EQ(state->wrap_on, 1);
    EXPECT_EQ(state->updates_on, 1);
    EXPECT_EQ(state->typeahead_size, 128);
    EXPECT_EQ(state->typeahead_in, state->typeahead);
    EXPECT_EQ(state->typeahead_out, state->typeahead);
    EXPECT_EQ(state->cursor_cell, state->screen);
    // The last cell of 80 x 50 is writable: the block holds 8,000 bytes.
    state->screen[80 * 50 - 1].ch = 'z';
    GlobalUnlock(state->screen_handle);
    GlobalFree(state->screen_handle);
    GlobalUnlock(state->typeahead_handle);
    GlobalFree(state->typeahead_handle);
    memset(state, 0, sizeof *state);
    HarnessStop();
}

// The platform services pass their results through; close_console sends the
// close request, which the test window answers by being destroyed.
TEST_F(CoreConsole, PlatformServicesAndClose)
{
    EXPECT_GT(get_free_space(0), 0u);
    set_error_mode(SEM_FAILCRITICALERRORS);
    EXPECT_EQ(set_error_mode(0), (UINT)SEM_FAILCRITICALERRORS);
    close_console();
    EXPECT_FALSE(IsWindow(hwnd));
    state->hwnd = NULL;
}
