// Helpers of the desktop tests.
#include "tests/platform/support.h"

#include <algorithm>

std::vector<Received> received;
bool pass_to_default = true;

// Records first and handles afterwards, so messages sent from within DefWindowProc stand after the
// one that caused them. Clearing pass_to_default changes the handling of WM_PAINT alone.
static LRESULT CALLBACK plain_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back(Received{hwnd, message, wParam, lParam});
    if (!pass_to_default && message == WM_PAINT) {
        PAINTSTRUCT ps;
        // The BeginPaint and EndPaint pair validates the update region; without it WM_PAINT would
        // keep coming back.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND make_plain(int cx, int cy, int x, int y, bool show)
{
    WNDCLASS cls = {};
    cls.lpfnWndProc = plain_proc;
    cls.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    cls.lpszClassName = "Plain";
    RegisterClass(&cls);
    RECT r = {0, 0, cx, cy};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    // Creation itself sends messages to plain_proc, so RECEIVED is not empty when this returns.
    HWND hwnd = CreateWindow("Plain", "Plain", WS_OVERLAPPEDWINDOW, x, y, r.right - r.left,
                             r.bottom - r.top, 0, 0, 0, nullptr);
    if (hwnd && show)
        ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
}

std::vector<UINT> messages_of(HWND hwnd, std::vector<UINT> only)
{
    std::vector<UINT> out;
    // Order of arrival and repeats are kept.
    for (const Received& r : received)
        if (r.hwnd == hwnd &&
            (only.empty() || std::find(only.begin(), only.end(), r.message) != only.end()))
            out.push_back(r.message);
    return out;
}

void DesktopTest::SetUp()
{
    received.clear();
    pass_to_default = true;
    HarnessStart();
}

void DesktopTest::TearDown()
{
    HarnessStop();
}
