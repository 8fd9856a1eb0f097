// The output core: control characters and tab stops, wrapping at the last
// column, scrolling inside a smaller text window, the bounds of the text
// window and the drawing of what one call stores (backspaces included).
#include "tests/console/core_fixture.h"

#include <string.h>

// One write into the fresh console: where the cursor starts, the wrap mode,
// the bytes and flags, and the cursor and rows afterwards.
struct WriteCase {
    const char* name;
    SHORT start_row, start_col;
    WORD wrap;
    const char* bytes;
    size_t length;
    WORD lf_returns, expand_tabs, sound_bell;
    WORD row, col;    // cursor afterwards
    const char* row1; // buffer row 1 afterwards
    const char* row2; // buffer row 2 afterwards
    int beeps;        // MessageBeep calls
};

#define BYTES(s) s, sizeof(s) - 1
#define TEN_BLANKS "          "
#define ROW_ENDING_IN_Z                                                                            \
    TEN_BLANKS TEN_BLANKS TEN_BLANKS TEN_BLANKS TEN_BLANKS TEN_BLANKS TEN_BLANKS "         Z"

static const WriteCase write_cases[] = {
    {"plain", 1, 1, 1, BYTES("abc"), 1, 1, 1, 1, 4, "abc", "", 0},
    {"tab_at_1", 1, 1, 1, BYTES("\tX"), 1, 1, 1, 1, 9, "       X", "", 0},
    {"tab_at_8", 1, 8, 1, BYTES("\t"), 1, 1, 1, 1, 16, "", "", 0},
    {"tab_at_9", 1, 9, 1, BYTES("\tX"), 1, 1, 1, 1, 17, "               X", "", 0},
    {"tab_last_column_wraps", 1, 80, 1, BYTES("\tX"), 1, 1, 1, 2, 9, "", "       X", 0},
    {"tab_stored", 1, 1, 1, BYTES("\tX"), 1, 0, 1, 1, 3, "\tX", "", 0},
    {"cr_rewrites", 1, 1, 1, BYTES("abc\rX"), 1, 1, 1, 1, 2, "Xbc", "", 0},
    {"lf_returns", 1, 1, 1, BYTES("ab\nX"), 1, 1, 1, 2, 2, "ab", "X", 0},
    {"lf_keeps_column", 1, 1, 1, BYTES("ab\nX"), 0, 1, 1, 2, 4, "ab", "  X", 0},
    {"bs_home_does_nothing", 1, 1, 1, BYTES("\b\bX"), 1, 1, 1, 1, 2, "X", "", 0},
    {"bs_never_erases", 1, 1, 1, BYTES("abc\b\b"), 1, 1, 1, 1, 2, "abc", "", 0},
    {"bs_overwrites", 1, 1, 1, BYTES("abc\b\bX"), 1, 1, 1, 1, 3, "aXc", "", 0},
    {"bs_row_above", 2, 1, 1, BYTES("\bZ"), 1, 1, 1, 2, 1, ROW_ENDING_IN_Z, "", 0},
    {"bel_sounds", 1, 1, 1, BYTES("a\ab"), 1, 1, 1, 1, 3, "ab", "", 1},
    {"bel_silent", 1, 1, 1, BYTES("a\ab"), 1, 1, 0, 1, 3, "ab", "", 0},
    {"zero_is_stored", 1, 1, 1, "a\0b", 3, 1, 1, 1, 1, 4, "a b", "", 0},
    {"wrap_on_81", 1, 1, 1,
     BYTES("12345678901234567890123456789012345678901234567890123456789012345678901234567890X"), 1,
     1, 1, 2, 2, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "X", 0},
    {"wrap_off_drops", 1, 1, 0,
     BYTES("12345678901234567890123456789012345678901234567890123456789012345678901234567890XYZ"),
     1, 1, 1, 1, 81,
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "", 0},
};

class WriteTable : public CoreConsole, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(WriteTable, CursorAndCells)
{
    const WriteCase& c = GetParam();
    set_wrap(c.wrap);
    move_cursor(c.start_row, c.start_col);
    int beeps = HarnessBeeps();
    write_text(c.bytes, (WORD)c.length, c.lf_returns, c.expand_tabs, c.sound_bell);
    EXPECT_EQ(state->cur_row, c.row);
    EXPECT_EQ(state->cur_col, c.col);
    EXPECT_EQ(buffer_row(1), c.row1);
    EXPECT_EQ(buffer_row(2), c.row2);
    EXPECT_EQ(HarnessBeeps() - beeps, c.beeps);
    // The cursor cell always matches the cursor.
    EXPECT_EQ(state->cursor_cell,
              state->win_origin + (state->cur_row - 1) * state->screen_cols + state->cur_col - 1);
    pump_until_idle();
    expect_surface_shows_buffer();
}

INSTANTIATE_TEST_SUITE_P(Output, WriteTable, ::testing::ValuesIn(write_cases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             return std::string(info.param.name);
                         });

// Past the edge with wrapping off: the position reads as the last column, and
// a line feed without return lands on the last column with status 3.
TEST_F(CoreConsole, PastTheEdgeThenLineFeed)
{
    set_wrap(0);
    write_all(std::string(80, 'a'));
    EXPECT_EQ(state->cur_col, 81);
    EXPECT_EQ(HIWORD(cursor_position()), 80);
    EXPECT_EQ(LOWORD(cursor_position()), 1);
    write_text("\n", 1, 0, 0, 0);
    EXPECT_EQ(state->cur_row, 2);
    EXPECT_EQ(state->cur_col, 80);
    EXPECT_EQ(last_status(), 3);
}

// Switching wrapping on past the edge of the last row scrolls and goes home.
TEST_F(CoreConsole, WrapOnPastTheEdgeOfTheLastRow)
{
    write_all("top");
    set_wrap(0);
    move_cursor(25, 1);
    write_all(std::string(80, 'z'));
    EXPECT_EQ(set_wrap(1), 0);
    EXPECT_EQ(state->cur_row, 25);
    EXPECT_EQ(state->cur_col, 1);
    EXPECT_EQ(buffer_row(24), std::string(80, 'z'));
    EXPECT_EQ(buffer_row(25), "");
    EXPECT_EQ(buffer_row(1), "");
    EXPECT_EQ(last_status(), 0);
    // Any other mode changes nothing and returns the mode in force.
    EXPECT_EQ(set_wrap(7), 1);
    EXPECT_EQ(state->wrap_on, 1);
    pump_until_idle();
    expect_surface_shows_buffer();
}

// A line feed on the last row scrolls; the new row takes the background.
TEST_F(CoreConsole, LineFeedOnLastRowScrolls)
{
    write_all("first\nsecond");
    move_cursor(25, 1);
    write_all("last");
    set_back_color(1);
    write_all("\n");
    EXPECT_EQ(buffer_row(1), "second");
    EXPECT_EQ(buffer_row(24), "last");
    for (int col = 0; col < 80; col++)
        EXPECT_EQ(state->screen[24 * 80 + col].attr, 0x17);
    pump_until_idle();
    expect_surface_shows_buffer();
}

// The text window rows 5-8, columns 10-20 over a screen full of dots.
class SmallWindow : public CoreConsole
{
  protected:
    void SetUp() override
    {
        CoreConsole::SetUp();
        write_all(std::string(80 * 25 - 1, '.'));
        set_window_bounds(5, 10, 8, 20);
    }
    // Every cell outside the text window still holds its dot.
    void expect_outside_untouched()
    {
        for (int row = 1; row <= 25; row++)
            for (int col = 1; col <= 80; col++) {
                bool inside = row >= 5 && row <= 8 && col >= 10 && col <= 20;
                if (!inside && !(row == 25 && col == 80)) {
                    ASSERT_EQ(state->screen[(row - 1) * 80 + col - 1].ch, '.') << row << "," << col;
                }
            }
    }
};

TEST_F(SmallWindow, OutputWrapsAndScrollsInside)
{
    clear_area(2);
    write_all("line1\nline2\nline3\nline4\nline5 and more text");
    expect_outside_untouched();
    EXPECT_EQ(buffer_row(5).substr(9, 11), "line3      ");
    EXPECT_EQ(buffer_row(6).substr(9, 11), "line4      ");
    EXPECT_EQ(buffer_row(7).substr(9, 11), "line5 and m");
    EXPECT_EQ(buffer_row(8).substr(9, 11), "ore text   ");
    EXPECT_EQ(state->cur_row, 4);
    EXPECT_EQ(state->cur_col, 9);
    pump_until_idle();
    expect_surface_shows_buffer();
}

TEST_F(SmallWindow, WrapScrollsAtTheWindowEdge)
{
    clear_area(2);
    write_all(std::string(11 * 5 + 3, 'w'));
    expect_outside_untouched();
    EXPECT_EQ(state->cur_row, 4);
    EXPECT_EQ(state->cur_col, 4);
    pump_until_idle();
    expect_surface_shows_buffer();
}

TEST_F(SmallWindow, BackspaceGoesToTheWindowsLastColumn)
{
    move_cursor(2, 1);
    write_all("\bQ");
    EXPECT_EQ(state->screen[(5 - 1) * 80 + 20 - 1].ch, 'Q');
    EXPECT_EQ(state->cur_row, 2);
    EXPECT_EQ(state->cur_col, 1);
    expect_outside_untouched();
}

// set_window_bounds: exchanges and clipping, each adjustment status 3.
struct BoundsCase {
    SHORT top, left, bottom, right;
    WORD want_top, want_left, want_bottom, want_right;
    SHORT status;
};

static const BoundsCase bounds_cases[] = {
    {5, 10, 2, 3, 2, 3, 5, 10, 3},       {1, 1, 25, 80, 1, 1, 25, 80, 0},
    {0, -3, 30, 100, 1, 1, 25, 80, 3},   {30, 90, 40, 100, 25, 80, 25, 80, 3},
    {3, 4, 3, 4, 3, 4, 3, 4, 0},         {-5, -5, -1, -1, 1, 1, 1, 1, 3},
    {10, 70, 12, 79, 10, 70, 12, 79, 0},
};

class BoundsTable : public CoreConsole, public ::testing::WithParamInterface<BoundsCase>
{
};

TEST_P(BoundsTable, ExchangesAndClips)
{
    const BoundsCase& c = GetParam();
    move_cursor(3, 3);
    set_window_bounds(c.top, c.left, c.bottom, c.right);
    EXPECT_EQ(last_status(), c.status);
    WORD top, left, bottom, right;
    get_window_bounds(&top, &left, &bottom, &right);
    EXPECT_EQ(top, c.want_top);
    EXPECT_EQ(left, c.want_left);
    EXPECT_EQ(bottom, c.want_bottom);
    EXPECT_EQ(right, c.want_right);
    EXPECT_EQ(state->win_origin, state->screen + (top - 1) * 80 + left - 1);
    EXPECT_EQ(state->cursor_cell, state->win_origin);
    EXPECT_EQ(state->cur_row, 1);
    EXPECT_EQ(state->cur_col, 1);
}

// Names such as "5_10_to_2_3": the corners asked ("m" for a minus sign).
INSTANTIATE_TEST_SUITE_P(Output, BoundsTable, ::testing::ValuesIn(bounds_cases),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) {
                             const BoundsCase& c = info.param;
                             auto n = [](SHORT v) {
                                 return v < 0 ? "m" + std::to_string(-v) : std::to_string(v);
                             };
                             return n(c.top) + "_" + n(c.left) + "_to_" + n(c.bottom) + "_" +
                                    n(c.right);
                         });

// move_cursor clamps into the text window and returns the previous position.
TEST_F(CoreConsole, MoveCursorClampsAndReturnsThePrevious)
{
    EXPECT_EQ(move_cursor(3, 7), (DWORD)MAKELONG(1, 1));
    EXPECT_EQ(last_status(), 0);
    EXPECT_EQ(move_cursor(0, -4), (DWORD)MAKELONG(3, 7));
    EXPECT_EQ(last_status(), 3);
    EXPECT_EQ(cursor_position(), (DWORD)MAKELONG(1, 1));
    move_cursor(30, 90);
    EXPECT_EQ(last_status(), 3);
    EXPECT_EQ(cursor_position(), (DWORD)MAKELONG(25, 80));
    set_window_bounds(2, 2, 4, 4);
    move_cursor(9, 9);
    EXPECT_EQ(cursor_position(), (DWORD)MAKELONG(3, 3));
    EXPECT_EQ(state->cursor_cell, state->screen + 3 * 80 + 3);
}

// Backspaces inside one call, then new characters: the single flush at the
// end draws every cell stored since the last flush, with no paint needed.
TEST_F(CoreConsole, BackspacesThenTextAreDrawnByTheFlush)
{
    write_all("abcdef");
    EXPECT_EQ(surface_row(1), "abcdef");
    write_all("\b\b\b\b\b"
              "XY");
    EXPECT_EQ(buffer_row(1), "aXYdef");
    EXPECT_EQ(surface_row(1), "aXYdef");
    write_text("\b\b\b\b\b\bZ\b\b", 9, 1, 1, 1);
    EXPECT_EQ(surface_row(1), "ZXYdef");
}

// A call with no bytes still draws what is pending.
TEST_F(CoreConsole, EmptyWriteDrawsThePendingRun)
{
    store_char('p');
    store_char('q');
    EXPECT_EQ(surface_row(1), "");
    write_text("", 0, 1, 1, 1);
    EXPECT_EQ(surface_row(1), "pq");
}

// With updates off nothing is drawn; on again, the window is redrawn.
TEST_F(CoreConsole, UpdatesOffThenOn)
{
    write_all("shown");
    set_updates(0);
    write_all("\nhidden\n\n");
    InvalidateRect(hwnd, NULL, FALSE);
    pump_until_idle();
    EXPECT_EQ(surface_row(1), "shown");
    EXPECT_EQ(surface_row(2), "");
    RECT r;
    EXPECT_FALSE(GetUpdateRect(hwnd, &r, FALSE));
    set_updates(1);
    pump_until_idle();
    EXPECT_EQ(surface_row(2), "hidden");
    expect_surface_shows_buffer();
}

// write_string: line feeds return, no bell, tabs stored as characters.
TEST_F(CoreConsole, WriteStringFlags)
{
    int beeps = HarnessBeeps();
    write_string("a\tb\a\nc");
    EXPECT_EQ(buffer_row(1), "a\tb");
    EXPECT_EQ(buffer_row(2), "c");
    EXPECT_EQ(HarnessBeeps(), beeps);
    write_string(NULL);
}

// Two cells, a colour change, two more on the same row, no flush between:
// the next flush draws all four, each pair in its own colour.
TEST_F(CoreConsole, OneFlushDrawsRunsOfEachColour)
{
    store_char('a');
    store_char('b');
    set_text_color(12);
    set_back_color(1);
    store_char('c');
    store_char('d');
    flush_pending();
    int cols, rows;
    std::vector<TextCell> cells = HarnessReadCells(hwnd, &cols, &rows);
    EXPECT_EQ(surface_row(1), "abcd");
    EXPECT_EQ(cells[1].fg, 7);
    EXPECT_EQ(cells[1].bg, 0);
    EXPECT_EQ(cells[2].fg, 12);
    EXPECT_EQ(cells[2].bg, 1);
    EXPECT_EQ(state->pending_col, 5);
}
