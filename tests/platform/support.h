// Helpers of the desktop tests: a fresh desktop per test and a plain window
// whose procedure records every message it gets.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/virtual/harness.h"

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages received by windows of the "Plain" class, in order.
extern std::vector<Received> received;
// When set, WM_PAINT, WM_CHAR and the other messages are passed on to
// DefWindowProc after being recorded (the default).
extern bool pass_to_default;

// Registers the "Plain" class (black brush) and creates a window of it with
// the client size CX x CY at (X, Y), shown with SW_SHOWNORMAL unless SHOW is 0.
HWND make_plain(int cx, int cy, int x = 0, int y = 0, bool show = true);
// The messages among RECEIVED for HWND, only those of the list ONLY if given.
std::vector<UINT> messages_of(HWND hwnd, std::vector<UINT> only = {});

// The body that the test binary's WinMain runs in a harness run (set by a
// run's `before` function); null: the demo program.
extern int (*run_body)(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show);

struct DesktopTest : ::testing::Test {
    void SetUp() override;
    void TearDown() override;
};
