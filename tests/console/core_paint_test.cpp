// Painting against the pixels: a paint rectangle redraws every cell it
// touches, whatever the cell size and wherever inside a cell its edges lie;
// and scrolling hands every row that leaves the top to the transcript,
// whether the rows divide the client height evenly or not, and whether or
// not the rows were drawn before the scroll.
#include "tests/console/core_fixture.h"

#include <ostream>
#include <string>

namespace
{

// A console in a client area of the given size.
class SizedConsole : public CoreConsole
{
  protected:
    int width = 640;
    int height = 300;
    TestConsoleOptions options() override
    {
        TestConsoleOptions o;
        o.client_width = width;
        o.client_height = height;
        return o;
    }
};

// Sets every cell of the buffer to CH, without drawing.
void fill_buffer(ConsoleState* state, BYTE ch)
{
    for (size_t i = 0; i < (size_t)state->screen_cols * state->screen_rows; i++) {
        state->screen[i].ch = ch;
        state->screen[i].attr = 7;
    }
}

struct PaintCase {
    const char* name;
    int width, height; // client area
    RECT area;         // the invalidated rectangle, in pixels
};

// 640 x 300 gives cells of 8 x 12 pixels; 650 x 310 gives cells of 8 or 9
// pixels across and 12 or 13 down, with the boundaries the rounding of the
// mapping puts at 0, 8, 16, 24, 33, ... across and 0, 12, 25, 37, 50, ... down.
const PaintCase paint_cases[] = {
    {"last_pixel_of_the_first_cell", 640, 300, {7, 11, 8, 12}},
    {"last_pixels_into_the_next_cells", 640, 300, {15, 23, 17, 25}},
    {"exactly_one_cell", 640, 300, {8, 12, 16, 24}},
    {"right_and_bottom_edges", 640, 300, {632, 288, 640, 300}},
    {"uneven_last_pixel_of_a_wide_cell", 650, 310, {32, 24, 33, 25}},
    {"uneven_first_pixel_of_a_cell", 650, 310, {33, 25, 34, 26}},
    {"uneven_band_across_boundaries", 650, 310, {7, 36, 42, 51}},
    {"uneven_half_cells", 650, 310, {4, 6, 5, 7}},
};

// Failures name the case, not its bytes.
void PrintTo(const PaintCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaintArea : public SizedConsole, public ::testing::WithParamInterface<PaintCase>
{
  protected:
    TestConsoleOptions options() override
    {
        width = GetParam().width;
        height = GetParam().height;
        return SizedConsole::options();
    }
};

TEST_P(PaintArea, EveryTouchedPixelShowsTheBuffer)
{
    const PaintCase& c = GetParam();
    fill_buffer(state, '.');
    InvalidateRect(hwnd, NULL, FALSE);
    pump_until_idle();
    fill_buffer(state, 'o');
    InvalidateRect(hwnd, &c.area, FALSE);
    pump_until_idle();
    int stale = 0;
    for (int y = c.area.top; y < c.area.bottom; y++) {
        for (int x = c.area.left; x < c.area.right; x++) {
            SurfacePixel pixel;
            ASSERT_TRUE(HarnessPixel(hwnd, x, y, &pixel));
            if (pixel.ch != 'o') {
                ADD_FAILURE() << "pixel " << x << "," << y << " shows '" << (char)pixel.ch << "'";
                if (++stale > 5)
                    return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paint, PaintArea, ::testing::ValuesIn(paint_cases),
                         [](const ::testing::TestParamInfo<PaintCase>& info) {
                             return std::string(info.param.name);
                         });

// Client heights that the 25 rows divide evenly and ones they do not.
const int scroll_heights[] = {300, 310, 287, 324, 301};

class ScrollTranscript : public SizedConsole, public ::testing::WithParamInterface<int>
{
  protected:
    TestConsoleOptions options() override
    {
        height = GetParam();
        return SizedConsole::options();
    }
};

// Each row leaves the top once and in order, and the screen still shows the
// buffer after the scrolls.
TEST_P(ScrollTranscript, HoldsEveryRowThatLeavesTheTop)
{
    const int lines = 40;
    for (int i = 1; i <= lines; i++)
        write_all("line " + std::to_string(i) + "\n");
    pump_until_idle();
    // 40 line feeds from row 1 leave line 17 on the top row.
    EXPECT_EQ(buffer_row(1), "line 17");
    std::string expected;
    for (int i = 1; i < 17; i++)
        expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(HarnessTranscript(), expected);
    expect_surface_shows_buffer();
}

// Rows written while updates were off are drawn once they are on again, also
// when the first scroll comes before any paint: the rows that leave the top
// then are the rows written.
TEST_P(ScrollTranscript, HoldsRowsWrittenWhileUpdatesWereOff)
{
    set_updates(0);
    for (int i = 1; i <= 24; i++)
        write_all("hidden " + std::to_string(i) + "\n");
    set_updates(1);
    for (int i = 1; i <= 3; i++)
        write_all("shown " + std::to_string(i) + "\n");
    pump_until_idle();
    EXPECT_EQ(HarnessTranscript(), "hidden 1\nhidden 2\nhidden 3\n");
    expect_surface_shows_buffer();
}

INSTANTIATE_TEST_SUITE_P(Scroll, ScrollTranscript, ::testing::ValuesIn(scroll_heights),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "height_" + std::to_string(info.param);
                         });

} // namespace
