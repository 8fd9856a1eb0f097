// Output nested in the pump of a scroll: a handler that runs while an outer
// write wraps on the last row (plain text, text with a line feed, formatted
// text, or the window's end freeing the buffer) finds the cursor and its cell
// in agreement, its text lands where the cursor shows, and the outer write
// goes on with its own text after it.
#include "tests/console/core_fixture.h"

#include <ostream>
#include <string>

namespace
{

// Whether every nested handler so far found the cursor on its cell, and the
// window's surface showing the buffer where it started and after its write.
bool cursor_agreed;
bool surface_agreed;
int handler_runs;

// The cell that (cur_row, cur_col) names, as the output core must keep it.
ConsoleCell* cell_of_cursor(const ConsoleState* state)
{
    return state->win_origin + (size_t)(state->cur_row - 1) * state->screen_cols +
           (state->cur_col - 1);
}

// Notes whether every row of the surface shows its buffer row: a handler
// that ends the window leaves what the surface shows as the final screen,
// and rows a nested scroll moves must not carry pixels the buffer never had.
void check_surface()
{
    const ConsoleState* state = console_state(GetCurrentTask());
    for (int row = 1; row <= state->screen_rows; row++)
        if (surface_row(row) != buffer_row(row))
            surface_agreed = false;
}

// Notes whether the cursor and its cell agree where the handler starts.
void check_cursor()
{
    const ConsoleState* state = console_state(GetCurrentTask());
    handler_runs++;
    if (state->cur_col > state->win_cols || state->cursor_cell != cell_of_cursor(state))
        cursor_agreed = false;
    check_surface();
}

void nested_text()
{
    check_cursor();
    write_all("n");
    check_surface();
}

void nested_line()
{
    check_cursor();
    write_all("n\n");
    check_surface();
}

void nested_formatted()
{
    check_cursor();
    print_formatted("in%d", 1);
    check_surface();
}

// The window's end inside the pump: the blocks go, as console_destroyed does.
void nested_end()
{
    check_cursor();
    free_console_buffers(console_state(GetCurrentTask()));
}

// The outer call: a write or a formatted print from START_COL of the last
// row, or the text written there with wrapping off and then wrapping turned
// on with the cursor past the edge.
enum OuterCall { OUTER_WRITE, OUTER_FORMATTED, OUTER_WRAP_ON };

struct NestedCase {
    const char* name;
    OuterCall outer;
    SHORT start_col;
    const char* text;
    void (*handler)(void);
    bool ends; // the handler frees the buffer: nothing more is written
    const char* row23;
    const char* row24;
    const char* row25;
    WORD row, col; // cursor afterwards
};

#define LAST_COLUMN_X                                                                              \
    "                                                                               X"

#define EIGHTY_ONE                                                                                 \
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890+"

const NestedCase nested_cases[] = {
    {"text", OUTER_WRITE, 80, "XY", nested_text, false, "", LAST_COLUMN_X, "nY", 25, 3},
    {"text_and_line_feed", OUTER_WRITE, 80, "XY", nested_line, false, LAST_COLUMN_X, "n", "Y", 25,
     2},
    {"formatted_in_formatted", OUTER_FORMATTED, 80, "XYZ", nested_formatted, false, "",
     LAST_COLUMN_X, "in1YZ", 25, 6},
    {"formatted_in_text", OUTER_WRITE, 80, "XYZ", nested_formatted, false, "", LAST_COLUMN_X,
     "in1YZ", 25, 6},
    {"text_in_line_feed", OUTER_WRITE, 1, "ab\ncd", nested_text, false, "", "ab", "ncd", 25, 4},
    {"text_in_wrap_turned_on", OUTER_WRAP_ON, 1, EIGHTY_ONE, nested_text, false, "",
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "n", 25,
     2},
    {"end_during_tab", OUTER_WRITE, 80, "\t", nested_end, true, nullptr, nullptr, nullptr, 0, 0},
    {"end_during_text", OUTER_WRITE, 80, "XYZ", nested_end, true, nullptr, nullptr, nullptr, 0, 0},
    {"end_during_formatted", OUTER_FORMATTED, 80, "X\tYZ", nested_end, true, nullptr, nullptr,
     nullptr, 0, 0},
};

// Failures name the case, not its bytes.
void PrintTo(const NestedCase& c, std::ostream* os)
{
    *os << c.name;
}

class NestedOutput : public CoreConsole, public ::testing::WithParamInterface<NestedCase>
{
};

TEST_P(NestedOutput, CursorAndTextSurviveTheNestedWrite)
{
    const NestedCase& c = GetParam();
    cursor_agreed = true;
    surface_agreed = true;
    handler_runs = 0;
    user_message_hook = c.handler;
    move_cursor(25, c.start_col);
    if (c.outer == OUTER_WRAP_ON) {
        set_wrap(0);
        write_all(c.text);
        PostMessage(hwnd, WM_USER, 0, 0);
        set_wrap(1);
    } else {
        PostMessage(hwnd, WM_USER, 0, 0);
        if (c.outer == OUTER_FORMATTED)
            print_formatted("%s", c.text);
        else
            write_all(c.text);
    }
    EXPECT_EQ(handler_runs, 1);
    EXPECT_TRUE(cursor_agreed);
    EXPECT_TRUE(surface_agreed);
    if (c.ends) {
        EXPECT_EQ(state->screen, nullptr);
        // Later output finds no buffer and writes nothing.
        write_all("after\tthe end\n");
        EXPECT_EQ(state->cursor_cell, nullptr);
        return;
    }
    EXPECT_EQ(buffer_row(23), c.row23);
    EXPECT_EQ(buffer_row(24), c.row24);
    EXPECT_EQ(buffer_row(25), c.row25);
    EXPECT_EQ(cursor_position(), (DWORD)MAKELONG(c.row, c.col));
    ASSERT_EQ(state->cursor_cell, cell_of_cursor(state));
    // Much more output afterwards stays inside the buffer, the cursor on its cell.
    write_all(std::string(2000, 'z') + "\n" + std::string(170, 'w'));
    EXPECT_EQ(cursor_position(), (DWORD)MAKELONG(25, 11));
    EXPECT_EQ(state->cursor_cell, cell_of_cursor(state));
    pump_until_idle();
    expect_surface_shows_buffer();
}

INSTANTIATE_TEST_SUITE_P(Nested, NestedOutput, ::testing::ValuesIn(nested_cases),
                         [](const ::testing::TestParamInfo<NestedCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
