// Windows: creation messages, geometry and metrics, show states, moving,
// activation and focus, window text and destruction.
#include "tests/platform/support.h"

#include "platform/resource.h"

namespace
{

// Drives top-level windows through creation, moving, show states, activation and destruction, and
// checks both the state the API reports and the messages the windows got. Those messages gather in
// the shared list received, which messages_of filters by window and message kind while keeping
// arrival order. Tests that look at one step clear the list just before it, so that traffic from
// creation is not counted. Sizes given to make_plain are client sizes, while positions and
// MoveWindow sizes are those of the outer window.
struct WindowTest : DesktopTest {
};

TEST_F(WindowTest, CreateSendsCreateThenSizeWithTheClientSize)
{
    HWND hwnd = make_plain(640, 300, 0, 0, false);
    ASSERT_NE(hwnd, nullptr);
    std::vector<UINT> m = messages_of(hwnd, {WM_CREATE, WM_SIZE});
    ASSERT_EQ(m, (std::vector<UINT>{WM_CREATE, WM_SIZE}));
    // WM_SIZE packs the client width into the low word of lParam and the height into the high
    // word.
    for (const Received& r : received)
        if (r.message == WM_SIZE) {
            EXPECT_EQ(r.wParam, (WPARAM)SIZE_RESTORED);
            EXPECT_EQ(LOWORD(r.lParam), 640);
            EXPECT_EQ(HIWORD(r.lParam), 300);
        }
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 300);
}

TEST_F(WindowTest, AdjustWindowRectAgreesWithTheMetricsAndTheWindowRect)
{
    // The rectangle goes in as the client area and comes out as the outer window, so left and top
    // turn negative. The width grows by twice fx, the height by twice fy plus one caption.
    RECT r = {0, 0, 640, 300};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
    int caption = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_GT(fx, 0);
    EXPECT_GT(caption, 0);
    EXPECT_EQ(r.left, -fx);
    EXPECT_EQ(r.right, 640 + fx);
    EXPECT_EQ(r.top, -fy - caption);
    EXPECT_EQ(r.bottom, 300 + fy);
    HWND hwnd = CreateWindow("nope", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, 0, 0, 0, nullptr);
    EXPECT_EQ(hwnd, nullptr); // no such class
    hwnd = make_plain(640, 300, 30, 40);
    RECT w;
    GetWindowRect(hwnd, &w);
    EXPECT_EQ(w.left, 30);
    EXPECT_EQ(w.top, 40);
    // Holds only while make_plain's frame takes the same room as WS_OVERLAPPEDWINDOW, the style r
    // was adjusted for.
    EXPECT_EQ(w.right - w.left, r.right - r.left);
    EXPECT_EQ(w.bottom - w.top, r.bottom - r.top);
}

TEST_F(WindowTest, DesktopHasTheHarnessSize)
{
    RECT d;
    GetClientRect(GetDesktopWindow(), &d);
    EXPECT_EQ(d.right, 1024);
    EXPECT_EQ(d.bottom, 768);
    // The desktop size is an option of the harness start, hence the stop and the second start. The
    // width is then read from the desktop window and the height from the metrics, covering both
    // sources.
    HarnessStop();
    HarnessOptions options;
    options.desktop_width = 1280;
    options.desktop_height = 1024;
    HarnessStart(options);
    GetClientRect(GetDesktopWindow(), &d);
    EXPECT_EQ(d.right, 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
}

TEST_F(WindowTest, MoveWindowSendsSizeOnlyWhenTheClientSizeChanges)
{
    HWND hwnd = make_plain(100, 100);
    RECT w;
    GetWindowRect(hwnd, &w);
    received.clear();
    // Only the position changes here: the outer size is the one just read, so the client area
    // stays 100 by 100.
    MoveWindow(hwnd, 50, 60, w.right - w.left, w.bottom - w.top, TRUE);
    EXPECT_TRUE(messages_of(hwnd, {WM_SIZE}).empty());
    MoveWindow(hwnd, 50, 60, w.right - w.left + 8, w.bottom - w.top, TRUE);
    ASSERT_EQ(messages_of(hwnd, {WM_SIZE}).size(), 1u);
    // The frame is constant, so 8 more outer pixels give a client width of 100 + 8 = 108. Reading
    // back() also requires WM_SIZE to be the last message recorded.
    EXPECT_EQ(LOWORD(received.back().lParam), 108);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE)); // repaint invalidates
    EXPECT_EQ(update.right, 108);
}

TEST_F(WindowTest, ShowStatesReportTheirSizeKinds)
{
    HWND hwnd = make_plain(200, 100, 10, 10);
    // Without this the WM_SIZE from creation would come first in kinds below.
    received.clear();
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(hwnd));
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(hwnd));
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(hwnd));
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 1024);
    // Maximised, the client area loses the caption but no frame width or height.
    EXPECT_EQ(client.bottom, 768 - GetSystemMetrics(SM_CYCAPTION));
    ShowWindow(hwnd, SW_RESTORE);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 200);
    // The exact list also catches a doubled WM_SIZE, since each of the four ShowWindow calls must
    // add one entry.
    std::vector<WPARAM> kinds;
    for (const Received& r : received)
        if (r.message == WM_SIZE)
            kinds.push_back(r.wParam);
    EXPECT_EQ(kinds,
              (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_RESTORED, SIZE_MAXIMIZED, SIZE_RESTORED}));
}

TEST_F(WindowTest, ActivationAndFocusMessagesFollowShowAndDestroy)
{
    HWND a = make_plain(100, 100);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(messages_of(a, {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS}));
    received.clear();
    HWND b = make_plain(100, 100);
    EXPECT_EQ(GetActiveWindow(), b);
    // WM_ACTIVATE comes for losing activation as well as for gaining it; only the focus message
    // tells the two apart here.
    EXPECT_EQ(messages_of(a, {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(messages_of(b, {WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS}));
    received.clear();
    DestroyWindow(b);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(messages_of(a, {WM_ACTIVATE, WM_SETFOCUS}),
              (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS}));
    // Minimising the only window takes its focus; restoring gives it back.
    received.clear();
    ShowWindow(a, SW_MINIMIZE);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(messages_of(a, {WM_KILLFOCUS}).size(), 1u);
    ShowWindow(a, SW_RESTORE);
    EXPECT_EQ(GetFocus(), a);
}

TEST_F(WindowTest, DestroyRunsDestroyInsideAndTakesTheCaret)
{
    HWND hwnd = make_plain(100, 100);
    CreateCaret(hwnd, 0, 8, 16);
    received.clear();
    EXPECT_TRUE(DestroyWindow(hwnd));
    // The handle is dead by now, but it still serves as the key to the messages recorded for it.
    EXPECT_EQ(messages_of(hwnd, {WM_DESTROY}).size(), 1u);
    EXPECT_FALSE(IsWindow(hwnd));
    // The caret went with its window, so there is none left to show.
    EXPECT_FALSE(ShowCaret(hwnd));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_FALSE(DestroyWindow(hwnd));
}

TEST_F(WindowTest, WindowTextRoundTrips)
{
    HWND hwnd = make_plain(100, 100);
    SetWindowText(hwnd, "Vudevor");
    // Exactly the seven letters and the terminator.
    char buf[8];
    EXPECT_EQ(GetWindowText(hwnd, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Vudevor");
    // The count includes the terminator, so 4 leaves room for three letters, and the return value
    // counts only those.
    EXPECT_EQ(GetWindowText(hwnd, buf, 4), 3);
    EXPECT_STREQ(buf, "Vud");
}

TEST_F(WindowTest, FailSwitchMakesOnlyTheNextCreateWindowFail)
{
    HarnessFailNextCreateWindow();
    // This call uses up the switch, so the next one succeeds again.
    EXPECT_EQ(make_plain(10, 10), nullptr);
    EXPECT_NE(make_plain(10, 10), nullptr);
}

TEST_F(WindowTest, ResourcesLoadByNameWithoutRegardToCase)
{
    PlatformRegisterIcon("Application_icon");
    EXPECT_NE(LoadIcon(0, "APPLICATION_ICON"), nullptr);
    EXPECT_EQ(LoadIcon(0, "other"), nullptr);
    EXPECT_NE(LoadCursor(0, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadAccelerators(0, "keys"), nullptr);
}

} // namespace
