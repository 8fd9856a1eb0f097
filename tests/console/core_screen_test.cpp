// Screen control: colour clamping and the attribute layout, the palette, the
// caret's size and place for each cursor shape (also across focus changes),
// clearing, the screen description and the status each call leaves.
#include "tests/console/core_fixture.h"

// set_text_color and set_back_color: the value kept and the status.
struct ColorCase {
    bool text; // text colour, else background
    LONG asked;
    WORD kept;
    SHORT status;
};

static const ColorCase color_cases[] = {
    {true, 40, 15, 3}, {true, -1, 0, 3}, {true, 31, 31, 0},     {true, 0, 0, 0},
    {true, 32, 15, 3}, {false, 9, 1, 3}, {false, -5, 0, 3},     {false, 7, 7, 0},
    {false, 8, 0, 3},  {false, 0, 0, 0}, {false, 100000, 0, 3},
};

class ColorTable : public CoreConsole, public ::testing::WithParamInterface<ColorCase>
{
};

TEST_P(ColorTable, ClampsAndReturnsThePrevious)
{
    const ColorCase& c = GetParam();
    if (c.text) {
        EXPECT_EQ(set_text_color((SHORT)c.asked), 7);
        EXPECT_EQ(last_status(), c.status);
        EXPECT_EQ(get_text_color(), c.kept);
    } else {
        EXPECT_EQ(set_back_color(c.asked), 0u);
        EXPECT_EQ(last_status(), c.status);
        EXPECT_EQ(get_back_color(), c.kept);
    }
    EXPECT_EQ(last_status(), 0);
}

// Names such as "text_40" or "back_minus5": which colour and the value asked.
INSTANTIATE_TEST_SUITE_P(Screen, ColorTable, ::testing::ValuesIn(color_cases),
                         [](const ::testing::TestParamInfo<ColorCase>& info) {
                             const ColorCase& c = info.param;
                             std::string value = c.asked < 0 ? "minus" + std::to_string(-c.asked)
                                                             : std::to_string(c.asked);
                             return std::string(c.text ? "text_" : "back_") + value;
                         });

// Every colour pair is stored in its attribute and drawn in its colours; a
// text colour of 16-31 shows a bright background.
TEST_F(CoreConsole, AttributesOfAllColourPairs)
{
    for (int back = 0; back < 8; back++) {
        move_cursor((SHORT)(back + 1), 1);
        set_back_color(back);
        for (int text = 0; text < 32; text++) {
            set_text_color((SHORT)text);
            write_all("x");
        }
    }
    for (int back = 0; back < 8; back++)
        for (int text = 0; text < 32; text++) {
            BYTE attr = state->screen[back * 80 + text].attr;
            EXPECT_EQ(attr & 0x0F, text & 0x0F);
            EXPECT_EQ((attr >> 4) & 7, back);
            EXPECT_EQ((attr & 0x80) != 0, text >= 16);
        }
    pump_until_idle();
    expect_surface_shows_buffer();
    int cols, rows;
    std::vector<TextCell> cells = HarnessReadCells(hwnd, &cols, &rows);
    EXPECT_EQ(cells[1 * cols + 20].bg, 9); // text 20 on background 1
}

// The palette; only the low byte of the index counts.
TEST(CorePalette, ColorOf)
{
    static const struct {
        WORD index;
        COLORREF rgb;
    } cases[] = {
        {0, RGB(0, 0, 0)},         {1, RGB(0, 0, 128)},      {6, RGB(128, 128, 0)},
        {7, RGB(192, 192, 192)},   {8, RGB(128, 128, 128)},  {9, RGB(0, 0, 255)},
        {14, RGB(255, 255, 0)},    {15, RGB(255, 255, 255)}, {16, RGB(192, 192, 192)},
        {255, RGB(192, 192, 192)}, {0x0101, RGB(0, 0, 128)}, {0x010C, RGB(255, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(color_of(c.index), c.rgb) << c.index;
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(color_of((WORD)i), ViewPaletteColor(i)) << i;
}

// A 640 x 400 client: cells of 8 x 16 pixels, so eighths are whole pixels.
class CaretConsole : public CoreConsole
{
  protected:
    TestConsoleOptions options() override
    {
        TestConsoleOptions o;
        o.client_height = 400;
        return o;
    }
};

struct CaretCase {
    WORD shape;
    int top_eighths, height_eighths;
};

static const CaretCase caret_cases[] = {
    {0x0007, 0, 8}, {0x0607, 6, 2}, {0x0303, 3, 1}, {0x0005, 0, 6}};

class CaretTable : public CaretConsole, public ::testing::WithParamInterface<CaretCase>
{
};

TEST_P(CaretTable, SizeAndPlace)
{
    const CaretCase& c = GetParam();
    write_all("abc\nde");
    EXPECT_EQ(set_cursor_shape(c.shape), 7);
    HWND owner;
    int col, row, top, height;
    BOOL visible;
    ASSERT_TRUE(ViewCaret(&owner, &col, &row, &top, &height, &visible));
    EXPECT_EQ(owner, hwnd);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(top, c.top_eighths);
    EXPECT_EQ(height, c.height_eighths);
    EXPECT_TRUE(visible);
    EXPECT_EQ(get_cursor_shape(), c.shape);
}

// Names such as "shape_0607": the shape asked, in hexadecimal.
INSTANTIATE_TEST_SUITE_P(Screen, CaretTable, ::testing::ValuesIn(caret_cases),
                         [](const ::testing::TestParamInfo<CaretCase>& info) {
                             char name[16];
                             snprintf(name, sizeof name, "shape_%04X", (unsigned)info.param.shape);
                             return std::string(name);
                         });

// The caret follows output and scrolling, and stays shown through both.
TEST_F(CaretConsole, FollowsTheCursor)
{
    write_all(std::string(30 * 80 + 5, 'c'));
    HWND owner;
    int col, row, top, height;
    BOOL visible;
    ASSERT_TRUE(ViewCaret(&owner, &col, &row, &top, &height, &visible));
    EXPECT_EQ(col, 5);
    EXPECT_EQ(row, 24);
    EXPECT_TRUE(visible);
}

// Shape 0x2000 hides the caret, also across focus changes, until another
// shape is set.
TEST_F(CaretConsole, NoCursorAcrossFocusChanges)
{
    HWND owner;
    int col, row, top, height;
    BOOL visible = TRUE;
    EXPECT_EQ(set_cursor_shape(0x2000), 7);
    EXPECT_EQ(state->cursor_on, 0);
    ViewCaret(&owner, &col, &row, &top, &height, &visible);
    EXPECT_FALSE(visible);
    HWND other = open_other_window();
    pump_until_idle();
    SetActiveWindow(hwnd);
    pump_until_idle();
    write_all("text\n");
    BOOL has = ViewCaret(&owner, &col, &row, &top, &height, &visible);
    EXPECT_FALSE(has && visible);
    EXPECT_EQ(set_cursor_shape(0x0607), 0x2000);
    ASSERT_TRUE(ViewCaret(&owner, &col, &row, &top, &height, &visible));
    EXPECT_TRUE(visible);
    EXPECT_EQ(top, 6);
    EXPECT_EQ(row, 1);
    // While another window is active no caret is made for the console.
    SetActiveWindow(other);
    pump_until_idle();
    set_cursor_shape(0x0007);
    has = ViewCaret(&owner, &col, &row, &top, &height, &visible);
    EXPECT_FALSE(has && visible && owner == hwnd);
    DestroyWindow(other);
}

// Shape 0x2000 set while updates are off hides the caret at once, and it
// stays hidden when updates come back on and output follows, until another
// shape is set.
TEST_F(CaretConsole, NoCursorWhileUpdatesAreOff)
{
    HWND owner;
    int col, row, top, height;
    BOOL visible = FALSE;
    ASSERT_TRUE(ViewCaret(&owner, &col, &row, &top, &height, &visible));
    ASSERT_TRUE(visible);
    set_updates(0);
    EXPECT_EQ(set_cursor_shape(0x2000), 7);
    BOOL has = ViewCaret(&owner, &col, &row, &top, &height, &visible);
    EXPECT_FALSE(has && visible);
    set_updates(1);
    pump_until_idle();
    write_all("text\n");
    pump_until_idle();
    has = ViewCaret(&owner, &col, &row, &top, &height, &visible);
    EXPECT_FALSE(has && visible);
    set_updates(0);
    set_cursor_shape(0x0007);
    set_updates(1);
    pump_until_idle();
    ASSERT_TRUE(ViewCaret(&owner, &col, &row, &top, &height, &visible));
    EXPECT_TRUE(visible);
    EXPECT_EQ(row, 1);
}

// The caret comes back after output with updates off and on again.
TEST_F(CaretConsole, CaretAfterUpdatesOffAndOn)
{
    set_updates(0);
    write_all("one\ntwo\nthree");
    move_cursor(2, 2);
    set_updates(1);
    pump_until_idle();
    HWND owner;
    int col, row, top, height;
    BOOL visible;
    ASSERT_TRUE(ViewCaret(&owner, &col, &row, &top, &height, &visible));
    EXPECT_TRUE(visible);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 1);
}

// clear_area: the whole screen keeps the text window; the window alone;
// any other area only homes the cursor and leaves status -4.
TEST_F(CoreConsole, ClearAreas)
{
    write_all(std::string(80 * 25 - 1, '#'));
    set_window_bounds(5, 1, 10, 80);
    move_cursor(3, 3);
    clear_area(1);
    EXPECT_EQ(last_status(), -4);
    EXPECT_EQ(cursor_position(), (DWORD)MAKELONG(1, 1));
    EXPECT_EQ(buffer_row(1), std::string(80, '#'));

    clear_area(2);
    EXPECT_EQ(last_status(), 0);
    EXPECT_EQ(buffer_row(5), "");
    EXPECT_EQ(buffer_row(10), "");
    EXPECT_EQ(buffer_row(11), std::string(80, '#'));
    pump_until_idle();
    expect_surface_shows_buffer();

    set_back_color(4);
    move_cursor(2, 2);
    clear_area(0);
    EXPECT_EQ(last_status(), 0);
    for (int row = 1; row <= 25; row++)
        EXPECT_EQ(buffer_row(row), "");
    EXPECT_EQ(state->screen[0].attr, 0x47);
    WORD top, left, bottom, right;
    get_window_bounds(&top, &left, &bottom, &right);
    EXPECT_EQ(top, 5);
    EXPECT_EQ(bottom, 10);
    EXPECT_EQ(cursor_position(), (DWORD)MAKELONG(1, 1));
    EXPECT_EQ(state->cursor_cell, state->screen + 4 * 80);
    pump_until_idle();
    expect_surface_shows_buffer();
}

// The screen description: only its 3rd, 4th and 5th fields are written.
class FiftyRows : public CoreConsole
{
  protected:
    TestConsoleOptions options() override
    {
        TestConsoleOptions o;
        o.rows = 50;
        o.client_height = 600;
        return o;
    }
};

TEST_F(FiftyRows, ScreenInfo)
{
    WORD record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(get_screen_info(record), record);
    const WORD want[8] = {1, 2, 80, 50, 32, 6, 7, 8};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(record[i], want[i]) << i;
    EXPECT_EQ(state->screen_rows, 50);
    write_all(std::string(60 * 80, 'f'));
    pump_until_idle();
    expect_surface_shows_buffer();
}

// The status each call leaves: cursor_position and the getters set 0; the
// shape calls, get_screen_info and last_status leave it alone.
TEST_F(CoreConsole, StatusAfterEachCall)
{
    move_cursor(0, 0);
    ASSERT_EQ(last_status(), 3);
    set_cursor_shape(0x0607);
    get_cursor_shape();
    WORD record[5];
    get_screen_info(record);
    EXPECT_EQ(last_status(), 3);
    cursor_position();
    EXPECT_EQ(last_status(), 0);
    struct Step {
        void (*call)(void);
    };
    static const Step steps[] = {
        {[] { get_text_color(); }},
        {[] { get_back_color(); }},
        {[] {
            WORD a, b, c, d;
            get_window_bounds(&a, &b, &c, &d);
        }},
        {[] { set_wrap(0); }},
    };
    for (const Step& step : steps) {
        move_cursor(-1, 1);
        ASSERT_EQ(last_status(), 3);
        step.call();
        EXPECT_EQ(last_status(), 0);
    }
}
