// The property that holds the console core together: after any sequence of
// output, screen-control calls, updates off and on, and resizes of the
// window, once the pump has run until idle the window's surface shows exactly
// the text buffer, cell by cell, in its colours. Many seeded sequences.
#include "tests/console/core_fixture.h"

#include <random>

// A random byte for output: mostly letters, often the control characters
// that write_text interprets, sometimes any byte at all.
static char random_byte(std::mt19937& rng)
{
    static const char controls[] = {7, 8, 9, 10, 13, 0};
    int kind = (int)(rng() % 10);
    if (kind < 6)
        return (char)('a' + rng() % 26);
    if (kind < 9)
        return controls[rng() % sizeof controls];
    return (char)(rng() % 256);
}

// A random text of up to MAX bytes.
static std::string random_text(std::mt19937& rng, int max)
{
    std::string s;
    int n = (int)(rng() % (unsigned)(max + 1));
    for (int i = 0; i < n; i++)
        s += random_byte(rng);
    return s;
}

// A random value in LOW..HIGH.
static int pick(std::mt19937& rng, int low, int high)
{
    return low + (int)(rng() % (unsigned)(high - low + 1));
}

// One random step of the sequence. Returns a description for the trace.
static std::string random_step(std::mt19937& rng, const ConsoleState* state)
{
    switch (rng() % 16) {
    case 0:
    case 1:
    case 2:
    case 3: {
        std::string text = random_text(rng, 120);
        WORD lf = (WORD)(rng() % 2), tabs = (WORD)(rng() % 2), bell = (WORD)(rng() % 2);
        write_text(text.data(), (WORD)text.size(), lf, tabs, bell);
        return "write_text " + std::to_string(text.size()) + (lf ? " lf" : "") +
               (tabs ? " tabs" : "");
    }
    case 4:
        write_all(std::string((size_t)pick(rng, 70, 400), (char)('A' + rng() % 26)) + "\n");
        return "long line";
    case 5:
        print_formatted("%s %d\n", random_text(rng, 30).c_str(), pick(rng, -99, 99));
        return "print_formatted";
    case 6:
        set_wrap((WORD)pick(rng, 0, 2));
        return "set_wrap";
    case 7:
        set_window_bounds((SHORT)pick(rng, -2, state->screen_rows + 3), (SHORT)pick(rng, -2, 84),
                          (SHORT)pick(rng, -2, state->screen_rows + 3), (SHORT)pick(rng, -2, 84));
        return "set_window_bounds " + std::to_string(state->win_top) + "," +
               std::to_string(state->win_left) + " " + std::to_string(state->win_rows) + "x" +
               std::to_string(state->win_cols);
    case 8:
        set_text_color((SHORT)pick(rng, -3, 35));
        set_back_color(pick(rng, -3, 10));
        return "colours";
    case 9:
        move_cursor((SHORT)pick(rng, -2, 30), (SHORT)pick(rng, -2, 90));
        return "move_cursor";
    case 10:
        clear_area((WORD)pick(rng, 0, 3));
        return "clear_area";
    case 11:
        set_updates(rng() % 3 == 0 ? 0 : 1);
        return state->updates_on ? "updates on" : "updates off";
    case 12: {
        int width = pick(rng, state->screen_cols, 1000);
        int height = pick(rng, state->screen_rows, 700);
        if (rng() % 2) {
            // Whole pixels per cell, as the console window snaps to.
            width = state->screen_cols * pick(rng, 1, 12);
            height = state->screen_rows * pick(rng, 1, 700 / state->screen_rows);
        }
        resize_client(width, height);
        return "resize " + std::to_string(width) + "x" + std::to_string(height);
    }
    case 13:
        set_cursor_shape(rng() % 4 == 0 ? 0x2000 : (WORD)pick(rng, 0, 0x0707));
        return "set_cursor_shape";
    case 14:
        write_string(random_text(rng, 60).c_str());
        return "write_string";
    default:
        put_line(random_text(rng, 90).c_str());
        return "put_line";
    }
}

class SurfaceProperty : public ::testing::TestWithParam<unsigned>
{
  protected:
    void TearDown() override { close_test_console(); }
};

TEST_P(SurfaceProperty, SurfaceShowsTheBuffer)
{
    std::mt19937 rng(GetParam());
    static const WORD row_choices[] = {25, 43, 50};
    TestConsoleOptions options;
    options.rows = row_choices[GetParam() % 3];
    options.client_width = 80 * pick(rng, 1, 12);
    options.client_height = options.rows * pick(rng, 1, 700 / options.rows);
    if (rng() % 3 == 0) {
        options.client_width = pick(rng, 80, 1000);
        options.client_height = pick(rng, options.rows, 700);
    }
    open_test_console(options);
    ConsoleState* state = console_state(GetCurrentTask());
    std::string trace = std::to_string(options.rows) + " rows in " +
                        std::to_string(options.client_width) + "x" +
                        std::to_string(options.client_height) + ": ";
    for (int step = 0; step < 80; step++) {
        trace += random_step(rng, state) + "; ";
        if (!state->updates_on)
            continue;
        pump_until_idle();
        SCOPED_TRACE(trace);
        expect_surface_shows_buffer();
        if (::testing::Test::HasFailure())
            return;
    }
    set_updates(1);
    pump_until_idle();
    SCOPED_TRACE(trace);
    expect_surface_shows_buffer();
}

INSTANTIATE_TEST_SUITE_P(Seeds, SurfaceProperty, ::testing::Range(1u, 301u));
