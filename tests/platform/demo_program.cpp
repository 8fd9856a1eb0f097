// The demo program's WinMain for a real process entry. Arguments COLS ROWS
// CELL_W CELL_H size its grid (the memory measurement uses 80 50 10 18).
#include <stdlib.h>

#include "tests/platform/demo.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int v[4] = {0, 0, DEMO_CELL_W, DEMO_CELL_H};
    for (int i = 0; i < 4 && i + 1 < platform_argc; i++)
        v[i] = atoi(platform_argv[i + 1]);
    return demo_main_sized(instance, v[0], v[1], v[2], v[3]);
}
