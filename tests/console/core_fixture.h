// The test console of the console core's tests: a fresh harness desktop with
// a small window procedure (paint, characters, focus and F-keys) standing in
// for the console window, the state initialised and cleared as start-up does,
// and helpers to read the text buffer and the window's drawn surface.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_internal.h"
#include "platform/virtual/harness.h"

struct TestConsoleOptions {
    int client_width = 640;
    int client_height = 300;
    WORD rows = 25;
    WORD typeahead_size = 128;
};

// Run by the test window for a WM_USER message, as an application's own
// message handler or interrupt handler runs inside a pump; reset by
// close_test_console.
extern void (*user_message_hook)(void);

// Starts the harness, the test window and the console state on it.
HWND open_test_console(const TestConsoleOptions& options = TestConsoleOptions());
// Frees the blocks, destroys the window and stops the harness.
void close_test_console();
// Runs the queue until nothing is left (paints included).
void pump_until_idle();
// Gives the test window the client size WIDTH x HEIGHT.
void resize_client(int width, int height);
// A second top-level window that takes the activation away.
HWND open_other_window();

// Screen row ROW (from 1) of the text buffer: its characters, 0 as a blank,
// trailing blanks dropped.
std::string buffer_row(int row);
// The same row as drawn on the window's surface.
std::string surface_row(int row);
// Checks that every cell of the surface shows its buffer cell: character,
// text colour and background (bright for text colours 16-31).
void expect_surface_shows_buffer();

// The fixture most tests use: an 80 x 25 console in a 640 x 300 client area.
class CoreConsole : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        hwnd = open_test_console(options());
        state = console_state(GetCurrentTask());
    }
    void TearDown() override { close_test_console(); }
    virtual TestConsoleOptions options() { return TestConsoleOptions(); }
    HWND hwnd = NULL;
    ConsoleState* state = NULL;
};

// Writes TEXT with all three flags set, as print_formatted does.
void write_all(const std::string& text);
