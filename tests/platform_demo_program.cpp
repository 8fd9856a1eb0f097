// The demo program's WinMain for a real process entry.
#include "tests/platform_demo.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return demo_main(instance);
}
