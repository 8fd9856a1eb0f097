// A small program on the virtual desktop with a window procedure of its own:
// a text grid drawn with the anisotropic 1 x 1 font, typed characters, Enter
// for a new line (scrolling at the bottom) and Esc to close the window.
#pragma once

#include "platform/winapi.h"

enum { DEMO_COLS = 20, DEMO_ROWS = 4, DEMO_CELL_W = 8, DEMO_CELL_H = 12 };
enum { DEMO_MAX_COLS = 80, DEMO_MAX_ROWS = 50 };

// Registers the class and creates and shows the window; 0 on failure.
HWND demo_create(HINSTANCE instance);
// The same with a grid of COLS x ROWS cells of CELL_W x CELL_H pixels.
HWND demo_create_sized(HINSTANCE instance, int cols, int rows, int cell_w, int cell_h);
int demo_main_sized(HINSTANCE instance, int cols, int rows, int cell_w, int cell_h);
// The demo's WinMain: the window, then GetMessage until WM_QUIT; returns 5.
int demo_main(HINSTANCE instance);
// The messages the window procedure received, in order (WM_* values).
extern UINT demo_messages[256];
extern int demo_message_count;
