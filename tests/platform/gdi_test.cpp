// GDI on surfaces: mapping and rounding, TextOut cell filling, ScrollDC with
// the uncovered region, regions, and painting with erasing and validation.
#include "tests/platform/support.h"

namespace
{

// Sets the grid mapping of COLS x ROWS cells from (1, 1) onto CX x CY pixels.
static void grid(HDC dc, int cols, int rows, int cx, int cy)
{
    // The mode comes first because extents take effect only in a scalable mode. Logical x then
    // maps to (x - 1) * cx / cols: with 80 columns on 650 pixels, x = 2 gives 8.125, which is
    // device pixel 8.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, cols, rows);
    SetViewportExt(dc, cx, cy);
    SetViewportOrg(dc, 0, 0);
    SetWindowOrg(dc, 1, 1);
}

// Tests that call open_text use these members, and TearDown gives them back. Other tests declare
// locals of the same names that hide the members; those stay null, so such a test must release its
// own context.
struct GdiTest : DesktopTest {
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    HFONT font = nullptr;

    // A shown window of CX x CY pixels whose context maps COLS x ROWS cells
    // onto it, with the console font selected; both are given back at the end.
    void open_text(int cx, int cy, int cols, int rows)
    {
        hwnd = make_plain(cx, cy);
        HarnessPump();
        dc = GetDC(hwnd);
        grid(dc, cols, rows, cx, cy);
        font = CreateFont(1, 1, 0, 0, 0, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, "Terminal");
        SelectObject(dc, font);
    }

    void TearDown() override
    {
        // The context goes first because the font is still selected into it, and an object should
        // not be deleted while a context holds it. The base class cleans up last.
        if (dc != nullptr)
            ReleaseDC(hwnd, dc);
        if (font != nullptr)
            DeleteObject(font);
        DesktopTest::TearDown();
    }
};

// One set of numbers serves both axes. The expected value is (x - wox) * vex / wex + vox, rounded
// to the nearest pixel: for {3, 10, 0, 5, 1, 8} that is 1 * 10 / 3 + 5 = 8.33, so 8.
struct MapCase {
    int wex, vex; // extents
    int wox, vox; // origins
    int x;        // logical
    int device;   // expected LPtoDP
};

TEST_F(GdiTest, LPtoDPRoundsHalfAwayFromZero)
{
    static const MapCase cases[] = {
        {80, 650, 1, 0, 2, 8},    // 8.125 -> 8
        {80, 650, 1, 0, 3, 16},   // 16.25 -> 16
        {80, 650, 1, 0, 5, 33},   // 32.5 -> 33 (half away from zero)
        {80, 650, 1, 0, 81, 650}, // the far edge
        {80, 650, 1, 0, 0, -8},   // -8.125 -> -8
        {4, 10, 0, 0, -1, -3},    // -2.5 -> -3
        {3, 10, 0, 5, 1, 8},      // 3.33 + 5 -> 8
        {1, 1, 7, 2, 10, 5},      // origins only
    };
    HWND hwnd = make_plain(100, 100);
    HDC dc = GetDC(hwnd);
    SetMapMode(dc, MM_ANISOTROPIC);
    // The context is reused, so each case must set both extents and both origins or it would
    // inherit those of the case before.
    for (const MapCase& c : cases) {
        SetWindowExt(dc, c.wex, c.wex);
        SetViewportExt(dc, c.vex, c.vex);
        SetWindowOrg(dc, c.wox, c.wox);
        SetViewportOrg(dc, c.vox, c.vox);
        POINT p = {c.x, c.x};
        LPtoDP(dc, &p, 1);
        EXPECT_EQ(p.x, c.device) << c.wex << " " << c.vex << " x=" << c.x;
        EXPECT_EQ(p.y, c.device);
    }
    ReleaseDC(hwnd, dc);
}

TEST_F(GdiTest, DPtoLPInvertsTheGridMappingWithTheSameRounding)
{
    HWND hwnd = make_plain(640, 300);
    HDC dc = GetDC(hwnd);
    grid(dc, 80, 25, 640, 300);
    // The cells are 8 x 12 pixels. The second point is the corner of the second cell, (8 / 8 + 1,
    // 12 / 12 + 1) = (2, 2). The third lies outside the client area and is still converted, since
    // mapping does not clip.
    POINT p[3] = {{0, 0}, {8, 12}, {643, 305}};
    DPtoLP(dc, p, 3);
    EXPECT_EQ(p[0].x, 1);
    EXPECT_EQ(p[0].y, 1);
    EXPECT_EQ(p[1].x, 2);
    EXPECT_EQ(p[1].y, 2);
    EXPECT_EQ(p[2].x, 81); // 80.375 + 1
    EXPECT_EQ(p[2].y, 26); // 25.42 + 1
    ReleaseDC(hwnd, dc);
}

TEST_F(GdiTest, OriginAndExtentCallsReturnThePreviousValuePacked)
{
    HWND hwnd = make_plain(100, 100);
    HDC dc = GetDC(hwnd);
    // The order of the calls matters from here on, as each one returns what the call before it
    // set. A fresh context starts in MM_TEXT with origins (0, 0) and extents (1, 1), and the
    // packed result holds x in the low word and y in the high word.
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
    EXPECT_EQ(SetWindowOrg(dc, 3, 4), 0u);
    EXPECT_EQ(SetWindowOrg(dc, 5, 6), (DWORD)MAKELONG(3, 4));
    EXPECT_EQ(SetWindowExt(dc, 80, 25), (DWORD)MAKELONG(1, 1));
    EXPECT_EQ(SetWindowExt(dc, 40, 50), (DWORD)MAKELONG(80, 25));
    EXPECT_EQ(SetViewportOrg(dc, 7, 8), 0u);
    EXPECT_EQ(SetViewportExt(dc, 640, 300), (DWORD)MAKELONG(1, 1));
    EXPECT_EQ(SetViewportExt(dc, 1, 2), (DWORD)MAKELONG(640, 300));
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    ReleaseDC(hwnd, dc);
}

TEST_F(GdiTest, TextOutFillsEveryPixelOfEachCellAtUnevenCellSizes)
{
    // 650 / 80 cells: cells of 8 and 9 pixels; each character takes its own.
    open_text(650, 260, 80, 25);
    SetTextColor(dc, RGB(255, 255, 0));
    SetBkColor(dc, RGB(0, 0, 128));
    ASSERT_TRUE(TextOut(dc, 4, 2, "ABC", 3));
    // Columns 4..6 span device x [24, 49): 24.375->24, 32.5->33, 40.6->41, 48.75->49.
    static const struct {
        // The x values are the first and last pixel of each character plus one pixel on either
        // side. A takes 24 to 32, nine pixels, so its last glyph column is 8; B takes 33 to 40,
        // eight pixels, so its last is 7.
        int x;
        BYTE ch, gx;
    } expect[] = {{23, 0, 0},   {24, 'A', 0}, {32, 'A', 8}, {33, 'B', 0},
                  {40, 'B', 7}, {41, 'C', 0}, {48, 'C', 7}, {49, 0, 0}};
    for (const auto& e : expect) {
        SurfacePixel p;
        ASSERT_TRUE(HarnessPixel(hwnd, e.x, 10, &p));
        EXPECT_EQ(p.ch, e.ch) << "x=" << e.x;
        // The pixels at 23 and 49 belong to no character, so only their zero ch is checked.
        if (e.ch) {
            EXPECT_EQ(p.gx, e.gx) << "x=" << e.x;
            EXPECT_EQ(p.gy, 0); // row 2 starts at 10.4 -> 10
            EXPECT_EQ(p.fg, RGB(255, 255, 0));
            EXPECT_EQ(p.bg, RGB(0, 0, 128));
        }
    }
    SurfacePixel below;
    ASSERT_TRUE(HarnessPixel(hwnd, 24, 20, &below)); // row 2 ends at 20.8 -> 21
    EXPECT_EQ(below.ch, 'A');
    // Row 2 covers pixels 10 to 20, eleven in all, so y = 20 is glyph row 20 - 10 = 10.
    EXPECT_EQ(below.gy, 10);
}

TEST_F(GdiTest, TextOutIsClippedToTheClientArea)
{
    HWND hwnd = make_plain(16, 16);
    HDC dc = GetDC(hwnd);
    // X fills pixels 8 to 15 and reaches the right edge; Y and Z would start at 16 and 24. The
    // call still succeeds although they are cut off.
    EXPECT_TRUE(TextOut(dc, 8, 0, "XYZ", 3)); // the system font: 8 x 16
    SurfacePixel p;
    ASSERT_TRUE(HarnessPixel(hwnd, 15, 15, &p));
    EXPECT_EQ(p.ch, 'X');
    // A pixel outside the client area is reported as a failure rather than as an empty pixel.
    EXPECT_FALSE(HarnessPixel(hwnd, 16, 0, &p));
    ReleaseDC(hwnd, dc);
}

TEST_F(GdiTest, ScrollDCMovesPixelsAndReportsTheUncoveredRows)
{
    open_text(80, 40, 10, 4); // 10 x 4 cells of 8 x 10
    const char* lines[4] = {"row one", "row two", "row three", "row four"};
    for (int r = 0; r < 4; r++)
        TextOut(dc, 1, r + 1, lines[r], (int)strlen(lines[r]));
    RECT area = {1, 3, 11, 5}; // rows 3 and 4 move up by two
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    RECT uncovered;
    // The moved rows land on rows 1 and 2, outside the area itself. Rows 3 and 4 keep their old
    // pixels, because ScrollDC only reports what it uncovers and leaves the repainting to the
    // caller. That is why both texts show twice below.
    ASSERT_TRUE(ScrollDC(dc, 0, -2, &area, nullptr, update, &uncovered));
    EXPECT_EQ(HarnessReadRows(hwnd),
              (std::vector<std::string>{"row three", "row four", "row three", "row four"}));
    // The uncovered rectangle comes back in client pixels, not in cells: rows 3 and 4 at 10 pixels
    // each span y from 20 to 40.
    EXPECT_EQ(uncovered.left, 0);
    EXPECT_EQ(uncovered.top, 20);
    EXPECT_EQ(uncovered.right, 80);
    EXPECT_EQ(uncovered.bottom, 40);
    RECT box;
    EXPECT_EQ(GetRgnBox(update, &box), SIMPLEREGION);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.bottom, 40);
    // The two rows overwritten at the top left the screen: the transcript.
    EXPECT_EQ(HarnessTranscript(), "row one\nrow two\n");
    DeleteObject(update);
}

// Every row that a scroll of the whole width moves out at the top reaches
// the transcript once, in order, however many leave at once.
TEST_F(GdiTest, ScrollDCGivesEveryRowItMovesOutToTheTranscript)
{
    open_text(80, 40, 10, 4);
    // Byte 3 is drawn as a heart in the OEM character set, so the transcript must show it as the
    // UTF-8 sequence for that glyph and not as a control byte.
    const char* lines[4] = {"one", "two \x03", "three", "four"};
    std::string expected;
    // Each round redraws all four rows and scrolls the whole grid up by k. The transcript is not
    // cleared between rounds, so expected grows by 1, 2 and then 3 lines, six at the end.
    for (int k = 1; k <= 3; k++) {
        for (int r = 0; r < 4; r++) {
            std::string row = lines[r];
            row.resize(10, ' '); // over all that an earlier round left
            TextOut(dc, 1, r + 1, row.c_str(), (int)row.size());
        }
        RECT area = {1, 1, 11, 5};
        ScrollDC(dc, 0, -k, &area, nullptr, nullptr, nullptr);
        // The rows were padded to 10 characters when drawn, but the transcript drops the trailing
        // blanks, so the unpadded text is expected.
        for (int r = 0; r < k; r++)
            expected += std::string(r == 1 ? "two \xE2\x99\xA5" : lines[r]) + "\n";
        EXPECT_EQ(HarnessTranscript(), expected) << k << " rows";
    }
}

TEST_F(GdiTest, ScrollDCOfPartOfTheWidthMovesOnlyThoseColumns)
{
    open_text(80, 40, 10, 4);
    TextOut(dc, 1, 1, "aaaaaaaaaa", 10);
    TextOut(dc, 1, 2, "bbbbbbbbbb", 10);
    // Right is exclusive, so this is columns 1 to 5, or pixels 0 to 39.
    RECT area = {1, 2, 6, 3}; // the left half of row 2
    RECT uncovered;
    ScrollDC(dc, 0, -1, &area, nullptr, nullptr, &uncovered);
    // Only the first five cells of row 1 are overwritten from row 2; the right half keeps its own
    // text.
    EXPECT_EQ(HarnessReadRows(hwnd)[0], "bbbbbaaaaa");
    EXPECT_EQ(uncovered.right, 40);
    EXPECT_EQ(HarnessTranscript(), ""); // not the full width: no transcript
}

TEST_F(GdiTest, RegionsCombineAsUnions)
{
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(20, 5, 30, 15);
    // CombineRgn writes into an existing region, so the target is made first, as an empty one.
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    RECT box;
    EXPECT_EQ(GetRgnBox(both, &box), NULLREGION);
    // The two rectangles do not touch, so their union cannot be a single rectangle. The box is the
    // smallest one around both: left and top come from a, right and bottom from b.
    EXPECT_EQ(CombineRgn(both, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(GetRgnBox(both, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(box.bottom, 15);
    // The result replaces what the target held: a joined with itself is one rectangle again.
    EXPECT_EQ(CombineRgn(both, a, a, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_TRUE(DeleteObject(both));
    // The handle died with the first call, so deleting it again fails. The stock brush below is
    // refused too, as it belongs to the system.
    EXPECT_FALSE(DeleteObject(both));
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH)));
}

TEST_F(GdiTest, PaintComesOnlyWhenNothingElseIsQueuedAndValidates)
{
    HWND hwnd = make_plain(64, 32);
    HarnessPump();
    received.clear();
    RECT r = {8, 8, 16, 16};
    // The area is invalidated before the two messages are posted, yet WM_PAINT has to come after
    // both: it is made from the update region when the queue is otherwise empty.
    InvalidateRect(hwnd, &r, FALSE);
    PostMessage(hwnd, WM_USER, 0, 0);
    PostMessage(hwnd, WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_PAINT);
    EXPECT_EQ(msg.hwnd, hwnd);
    RECT update;
    // Taking WM_PAINT off the queue does not clear the update region; that happens only when the
    // message is handled.
    EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_EQ(update.left, 8);
    EXPECT_EQ(update.bottom, 16);
    DispatchMessage(&msg); // DefWindowProc validates
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
    // With the region validated, no second WM_PAINT is made. Had it stayed, each look would find
    // another one.
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(GdiTest, BeginPaintErasesWithTheClassBrushOnlyWhenAsked)
{
    HWND hwnd = make_plain(32, 32);
    HarnessPump();
    HDC dc = GetDC(hwnd);
    SetBkColor(dc, RGB(255, 0, 0));
    // Four characters of 8 pixels fill the width, and the two lines of 16 fill the height, so each
    // pixel of the window belongs to a letter before the painting starts.
    TextOut(dc, 0, 0, "ABCD", 4); // 32 x 16 pixels
    TextOut(dc, 0, 16, "EFGH", 4);
    ReleaseDC(hwnd, dc);
    RECT top = {0, 0, 32, 16}, bottom = {0, 16, 32, 32};
    InvalidateRect(hwnd, &top, FALSE);
    PAINTSTRUCT ps;
    // BeginPaint works on the update region directly here, with no WM_PAINT dispatched. EndPaint
    // must follow each time before the next invalidation is tried.
    BeginPaint(hwnd, &ps);
    EXPECT_EQ(ps.rcPaint.bottom, 16);
    EndPaint(hwnd, &ps);
    SurfacePixel p;
    HarnessPixel(hwnd, 0, 0, &p);
    EXPECT_EQ(p.ch, 'A'); // not erased
    // TRUE asks for erasing, which BeginPaint carries out. Nothing is drawn afterwards, so the
    // bottom half must show the bare brush, while the top half, outside the update region, keeps
    // its letters.
    InvalidateRect(hwnd, &bottom, TRUE);
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    HarnessPixel(hwnd, 0, 16, &p);
    EXPECT_EQ(p.ch, 0);
    EXPECT_EQ(p.bg, RGB(0, 0, 0)); // the black class brush
    HarnessPixel(hwnd, 0, 0, &p);
    EXPECT_EQ(p.ch, 'A'); // outside the paint rectangle
}

// Rows that came to show the same text (drawn alike, or erased alike) keep
// their pixels apart from each other when one of them changes later.
TEST_F(GdiTest, RowsDrawnAlikeChangeOnlyWhereDrawnAgain)
{
    // END is zero on purpose: the slots a case leaves out of steps are zero-filled, so they read
    // as END and do nothing.
    enum { END, TEXT, ERASE };
    // TEXT draws its text at logical (x, y) of the system font (8 x 16
    // cells) on background BG; ERASE erases rows Y..Y + 16 with the class brush.
    struct Step {
        int kind;
        const char* text;
        int x, y;
        COLORREF bg;
    };
    struct Check {
        int x, y; // pixel
        // The row inside the glyph, counted from the top of the text: pixel y = 20 in text drawn
        // at y = 16 gives 4. It shows whether a row still refers to the right line of its glyph
        // after a change elsewhere.
        BYTE ch, gy;
        COLORREF bg;
    };
    static const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), black = RGB(0, 0, 0);
    static const struct {
        const char* name;
        Step steps[5];
        // Unlike steps, this list has no end mark, so each case fills all three. A missing entry
        // would test pixel (0, 0) for no character on black.
        Check checks[3];
    } cases[] = {
        {"the first of two like rows drawn again",
         {{TEXT, "AAAA", 0, 0, red}, {TEXT, "AAAA", 0, 16, red}, {TEXT, "BBBB", 0, 0, red}},
         {{0, 0, 'B', 0, red}, {0, 20, 'A', 4, red}, {31, 31, 'A', 15, red}}},
        {"the second of two like rows drawn on in part",
         {{TEXT, "AAAA", 0, 0, red}, {TEXT, "AAAA", 0, 16, red}, {TEXT, "X", 16, 16, red}},
         {{16, 3, 'A', 3, red}, {16, 19, 'X', 3, red}, {0, 19, 'A', 3, red}}},
        {"a row drawn on in part after its text, then like text elsewhere",
         {{TEXT, "AAAA", 0, 0, red}, {TEXT, "X", 8, 0, red}, {TEXT, "AAAA", 0, 16, red}},
         {{8, 3, 'X', 3, red}, {8, 19, 'A', 3, red}, {0, 19, 'A', 3, red}}},
        {"like text in other colours",
         {{TEXT, "AAAA", 0, 0, red}, {TEXT, "AAAA", 0, 16, blue}},
         {{0, 5, 'A', 5, red}, {0, 21, 'A', 5, blue}, {0, 40, 0, 0, black}}},
        {"three like rows, the middle one erased",
         {{TEXT, "CCCC", 0, 0, red},
          {TEXT, "CCCC", 0, 16, red},
          {TEXT, "CCCC", 0, 32, red},
          {ERASE, nullptr, 0, 16, 0}},
         {{8, 15, 'C', 15, red}, {8, 16, 0, 0, black}, {8, 47, 'C', 15, red}}},
        {"rows erased alike, one drawn on",
         {{ERASE, nullptr, 0, 0, 0}, {ERASE, nullptr, 0, 16, 0}, {TEXT, "D", 8, 16, red}},
         {{8, 3, 0, 0, black}, {8, 19, 'D', 3, red}, {0, 19, 0, 0, black}}},
        {"the same text drawn twice on the same rows, then once more elsewhere",
         {{TEXT, "EEEE", 0, 16, red},
          {TEXT, "EEEE", 0, 16, red},
          {TEXT, "EEEE", 0, 48, red},
          {TEXT, "F", 0, 16, red}},
         {{0, 17, 'F', 1, red}, {8, 17, 'E', 1, red}, {0, 49, 'E', 1, red}}},
        {"text on part of like rows, again on the other, then one drawn on",
         {{TEXT, "AAAA", 0, 0, red},
          {TEXT, "AAAA", 0, 16, red},
          {TEXT, "X", 8, 0, blue},
          {TEXT, "X", 8, 16, blue},
          {TEXT, "Y", 16, 0, red}},
         {{8, 19, 'X', 3, blue}, {16, 3, 'Y', 3, red}, {16, 19, 'A', 3, red}}},
        {"text on part of like rows, again on the other after it changed",
         {{TEXT, "AAAA", 0, 0, red},
          {TEXT, "AAAA", 0, 16, red},
          {TEXT, "X", 8, 0, blue},
          {TEXT, "BBBB", 0, 16, red},
          {TEXT, "X", 8, 16, blue}},
         {{0, 19, 'B', 3, red}, {8, 19, 'X', 3, blue}, {0, 3, 'A', 3, red}}},
    };
    for (const auto& c : cases) {
        // A new window for each case keeps one case's pixels out of the next. Its 64 pixels hold
        // four text rows of 16.
        HWND hwnd = make_plain(32, 64);
        HarnessPump();
        for (const Step& step : c.steps) {
            if (step.kind == ERASE) {
                RECT r = {0, step.y, 32, step.y + 16};
                // The erase flag together with BeginPaint makes the window fill the rows with its
                // class brush; nothing is drawn over them before EndPaint.
                InvalidateRect(hwnd, &r, TRUE);
                PAINTSTRUCT ps;
                BeginPaint(hwnd, &ps);
                EndPaint(hwnd, &ps);
            } else if (step.kind == TEXT) {
                // Each step takes a context of its own, so the background colour has to be set
                // again each time.
                HDC dc = GetDC(hwnd);
                SetBkColor(dc, step.bg);
                TextOut(dc, step.x, step.y, step.text, (int)strlen(step.text));
                ReleaseDC(hwnd, dc);
            }
        }
        for (const Check& k : c.checks) {
            SurfacePixel p;
            ASSERT_TRUE(HarnessPixel(hwnd, k.x, k.y, &p)) << c.name;
            EXPECT_EQ(p.ch, k.ch) << c.name << " at " << k.x << "," << k.y;
            EXPECT_EQ(p.gy, k.gy) << c.name << " at " << k.x << "," << k.y;
            EXPECT_EQ(p.bg, k.bg) << c.name << " at " << k.x << "," << k.y;
        }
        DestroyWindow(hwnd);
    }
}

TEST_F(GdiTest, UpdateRegionGrowsByRegionsAndShrinksByValidation)
{
    HWND hwnd = make_plain(100, 100);
    HarnessPump();
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(50, 50, 60, 200); // clipped to the client area
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(both, a, b, RGN_OR);
    InvalidateRgn(hwnd, both, FALSE);
    RECT r;
    // GetUpdateRect gives the box around the whole region. The two parts make it 0 to 60 across,
    // and the second part's bottom of 200 is cut to the client height of 100.
    ASSERT_TRUE(GetUpdateRect(hwnd, &r, FALSE));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(r.bottom, 100);
    RECT first = {0, 0, 10, 10};
    // This removes the first part entirely, so the box shrinks to the second, starting at (50,
    // 50).
    ValidateRect(hwnd, &first);
    ASSERT_TRUE(GetUpdateRect(hwnd, &r, FALSE));
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 50);
    RECT half = {50, 50, 60, 75};
    // Cutting off the upper part of what is left, 50 to 75, leaves 75 to 100.
    ValidateRect(hwnd, &half);
    ASSERT_TRUE(GetUpdateRect(hwnd, &r, FALSE));
    EXPECT_EQ(r.top, 75);
    // A null rectangle validates the whole client area.
    ValidateRect(hwnd, nullptr);
    EXPECT_FALSE(GetUpdateRect(hwnd, &r, FALSE));
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(both);
}

TEST_F(GdiTest, PaintContextIsClippedToThePaintRectangle)
{
    HWND hwnd = make_plain(32, 32);
    HarnessPump();
    // This is exactly one cell of the system font: X fits into it, while Y, starting at x = 8,
    // falls outside the paint rectangle and must not reach the surface.
    RECT part = {0, 0, 8, 16};
    InvalidateRect(hwnd, &part, FALSE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    TextOut(dc, 0, 0, "XY", 2);
    EndPaint(hwnd, &ps);
    SurfacePixel p;
    HarnessPixel(hwnd, 0, 0, &p);
    EXPECT_EQ(p.ch, 'X');
    HarnessPixel(hwnd, 8, 0, &p);
    EXPECT_NE(p.ch, 'Y');
}

} // namespace
