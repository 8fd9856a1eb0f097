// Surface drawing against a pixel-by-pixel model: seeded random sequences of
// TextOut under any mapping, clip, font and background mode, erasing,
// scrolling and resizing leave every pixel as the plain rule says.
#include <random>
#include <vector>

#include "tests/platform/support.h"

namespace
{

struct SurfaceTest : DesktopTest {
};

// The system font's cell in pixels under MM_TEXT.
enum { SYSTEM_CELL_W = 8, SYSTEM_CELL_H = 16 };

// The common part of A and B into OUT; false when they do not meet.
static bool intersect(RECT* out, const RECT& a, const RECT& b)
{
    *out = RECT{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    return out->left < out->right && out->top < out->bottom;
}

// What the surface should hold: one record per client pixel.
struct Model {
    int width = 0, height = 0;
    std::vector<SurfacePixel> pixels;

    SurfacePixel& at(int x, int y) { return pixels[(size_t)y * width + x]; }
};

// The pixel of a fresh or newly grown area under the black class brush.
static SurfacePixel background()
{
    return SurfacePixel{0, RGB(0, 0, 0), RGB(0, 0, 0), 0, 0};
}

// The model takes the new client size, keeping what overlaps.
static void model_resize(Model* m, int width, int height)
{
    Model grown;
    grown.width = width;
    grown.height = height;
    grown.pixels.assign((size_t)width * height, background());
    for (int y = 0; y < height && y < m->height; y++)
        for (int x = 0; x < width && x < m->width; x++)
            grown.at(x, y) = m->at(x, y);
    *m = grown;
}

// Shows HWND, drawn and validated, and makes M what its surface holds now;
// false when a pixel cannot be read.
static bool model_shown(HWND hwnd, Model* m)
{
    HarnessPump();
    ValidateRect(hwnd, nullptr);
    RECT r;
    GetClientRect(hwnd, &r);
    model_resize(m, r.right - r.left, r.bottom - r.top);
    for (int y = 0; y < m->height; y++)
        for (int x = 0; x < m->width; x++)
            if (!HarnessPixel(hwnd, x, y, &m->at(x, y)))
                return false;
    return true;
}

// Where the model and the surface differ first, as text; empty when alike.
static std::string first_difference(HWND hwnd, Model* m)
{
    for (int y = 0; y < m->height; y++)
        for (int x = 0; x < m->width; x++) {
            SurfacePixel p;
            if (!HarnessPixel(hwnd, x, y, &p))
                return "no pixel at " + std::to_string(x) + "," + std::to_string(y);
            const SurfacePixel& e = m->at(x, y);
            if (p.ch != e.ch || p.fg != e.fg || p.bg != e.bg || p.gx != e.gx || p.gy != e.gy)
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": ch " +
                       std::to_string(p.ch) + " gx " + std::to_string(p.gx) + " gy " +
                       std::to_string(p.gy) + ", expected ch " + std::to_string(e.ch) + " gx " +
                       std::to_string(e.gx) + " gy " + std::to_string(e.gy);
        }
    return "";
}

// A random rectangle of client pixels, sometimes past the edges.
static RECT random_rect(std::mt19937* rng, const Model& m)
{
    std::uniform_int_distribution<int> xs(-10, m.width + 10), ys(-10, m.height + 10);
    int x0 = xs(*rng), x1 = xs(*rng), y0 = ys(*rng), y1 = ys(*rng);
    return RECT{x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0};
}

// The glyph offset as a pixel records it.
static BYTE offset_of(LONG d)
{
    return (BYTE)(d > 255 ? 255 : d);
}

// A context to draw into: in PERCENT of the cases the paint context of a
// random part of the window, clipped to it, else the window's own.
struct DrawContext {
    PAINTSTRUCT ps;
    HDC dc;
    bool paint;
    RECT clip; // where drawing shows
};

static DrawContext open_context(std::mt19937* rng, HWND hwnd, const Model& m, int percent)
{
    std::uniform_int_distribution<int> pick(0, 99);
    DrawContext d = {};
    d.clip = RECT{0, 0, m.width, m.height};
    d.paint = pick(*rng) < percent;
    if (d.paint) {
        RECT r = random_rect(rng, m);
        InvalidateRect(hwnd, &r, FALSE);
        d.dc = BeginPaint(hwnd, &d.ps);
        RECT client = d.clip;
        if (!intersect(&d.clip, d.ps.rcPaint, client))
            d.clip = RECT{0, 0, 0, 0};
    } else {
        d.dc = GetDC(hwnd);
    }
    return d;
}

static void close_context(HWND hwnd, DrawContext* d)
{
    if (d->paint)
        EndPaint(hwnd, &d->ps);
    else
        ReleaseDC(hwnd, d->dc);
}

// One TextOut with a random mapping, font, colours and mode into the model.
static void random_text(std::mt19937* rng, HWND hwnd, Model* m)
{
    std::uniform_int_distribution<int> pick(0, 99);
    DrawContext d = open_context(rng, hwnd, *m, 30);
    HDC dc = d.dc;
    RECT clip = d.clip;
    LONG fw = SYSTEM_CELL_W, fh = SYSTEM_CELL_H;
    HFONT font = 0;
    int kind = pick(*rng);
    if (kind < 40) {
        // The console's grid: cells of one logical unit over uneven pixels.
        std::uniform_int_distribution<int> ext(-90, 90), org(-5, 5);
        SetMapMode(dc, MM_ANISOTROPIC);
        int wex = ext(*rng), wey = ext(*rng), vex = ext(*rng) * 4, vey = ext(*rng) * 3;
        SetWindowExt(dc, wex ? wex : 7, wey ? wey : 5);
        SetViewportExt(dc, vex ? vex : 640, vey ? vey : 300);
        SetWindowOrg(dc, org(*rng), org(*rng));
        SetViewportOrg(dc, org(*rng) * 9, org(*rng) * 7);
        font = CreateFont(1, 1, 0, 0, 0, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, "Terminal");
        fw = fh = 1;
    } else if (kind < 55) {
        // Cells wider and higher than a glyph offset can count.
        font = CreateFont(300, 270, 0, 0, 0, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, "Big");
        fw = 270;
        fh = 300;
    } else if (kind < 65) {
        // Cells two system cells wide.
        font = CreateFont(24, 16, 0, 0, 0, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, "Wide");
        fw = 16;
        fh = 24;
    }
    if (font)
        SelectObject(dc, font);
    static const COLORREF colors[] = {RGB(255, 255, 0), RGB(0, 0, 128), RGB(12, 34, 56),
                                      RGB(255, 255, 255)};
    COLORREF fg = colors[pick(*rng) % 4], bg = colors[pick(*rng) % 4];
    SetTextColor(dc, fg);
    SetBkColor(dc, bg);
    bool opaque = pick(*rng) < 75;
    SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
    std::uniform_int_distribution<int> pos(-20, 120), len(0, 90);
    int x = kind < 40 ? pos(*rng) / 2 : pos(*rng), y = kind < 40 ? pos(*rng) / 4 : pos(*rng);
    int count = len(*rng);
    std::string text;
    for (int i = 0; i < count; i++)
        text += (char)(1 + pick(*rng) * 2);
    EXPECT_TRUE(TextOut(dc, x, y, text.data(), count));
    for (int i = 0; i < count; i++) {
        POINT p[2] = {{x + (LONG)i * fw, y}, {x + (LONG)(i + 1) * fw, y + fh}};
        LPtoDP(dc, p, 2);
        RECT cell = {p[0].x < p[1].x ? p[0].x : p[1].x, p[0].y < p[1].y ? p[0].y : p[1].y,
                     p[0].x < p[1].x ? p[1].x : p[0].x, p[0].y < p[1].y ? p[1].y : p[0].y};
        for (LONG py = cell.top > clip.top ? cell.top : clip.top;
             py < cell.bottom && py < clip.bottom; py++)
            for (LONG px = cell.left > clip.left ? cell.left : clip.left;
                 px < cell.right && px < clip.right; px++) {
                SurfacePixel& e = m->at(px, py);
                e.ch = (BYTE)text[i];
                e.fg = fg;
                if (opaque)
                    e.bg = bg;
                e.gx = offset_of(px - cell.left);
                e.gy = offset_of(py - cell.top);
            }
    }
    close_context(hwnd, &d);
    if (font)
        DeleteObject(font);
}

// The class brush over a random paint rectangle.
static void random_erase(std::mt19937* rng, HWND hwnd, Model* m)
{
    RECT r = random_rect(rng, *m), clip, client = {0, 0, m->width, m->height};
    InvalidateRect(hwnd, &r, TRUE);
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    if (intersect(&clip, ps.rcPaint, client))
        for (LONG y = clip.top; y < clip.bottom; y++)
            for (LONG x = clip.left; x < clip.right; x++)
                m->at(x, y) = background();
    EndPaint(hwnd, &ps);
}

// A scroll of all or part of the client by a random distance.
static void random_scroll(std::mt19937* rng, HWND hwnd, Model* m)
{
    std::uniform_int_distribution<int> pick(0, 99), dist(-40, 40);
    RECT client = {0, 0, m->width, m->height}, area = client;
    if (pick(*rng) < 40)
        area = random_rect(rng, *m);
    int dx = pick(*rng) < 60 ? 0 : dist(*rng), dy = dist(*rng);
    HDC dc = GetDC(hwnd);
    EXPECT_TRUE(ScrollDC(dc, dx, dy, &area, nullptr, 0, nullptr));
    ReleaseDC(hwnd, dc);
    RECT moved, dest;
    if (!intersect(&moved, area, client))
        return;
    RECT shifted = {moved.left + dx, moved.top + dy, moved.right + dx, moved.bottom + dy};
    if (!intersect(&dest, shifted, client))
        return;
    Model before = *m;
    for (LONG y = dest.top; y < dest.bottom; y++)
        for (LONG x = dest.left; x < dest.right; x++)
            m->at(x, y) = before.at(x - dx, y - dy);
}

// A new window size; the update region it leaves is thrown away.
static void random_resize(std::mt19937* rng, HWND hwnd, Model* m)
{
    std::uniform_int_distribution<int> w(40, 640), h(30, 340);
    MoveWindow(hwnd, 0, 0, w(*rng), h(*rng), TRUE);
    RECT r;
    GetClientRect(hwnd, &r);
    ValidateRect(hwnd, nullptr);
    model_resize(m, r.right - r.left, r.bottom - r.top);
}

TEST_F(SurfaceTest, RandomDrawingMatchesThePixelModel)
{
    for (unsigned seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        HWND hwnd = make_plain(320, 200);
        Model m;
        ASSERT_TRUE(model_shown(hwnd, &m));
        std::uniform_int_distribution<int> pick(0, 99);
        for (int step = 0; step < 60; step++) {
            int op = pick(rng);
            if (op < 55)
                random_text(&rng, hwnd, &m);
            else if (op < 70)
                random_erase(&rng, hwnd, &m);
            else if (op < 90)
                random_scroll(&rng, hwnd, &m);
            else
                random_resize(&rng, hwnd, &m);
            std::string diff = first_difference(hwnd, &m);
            ASSERT_EQ(diff, "") << "after step " << step << " (op " << op << ")";
        }
        DestroyWindow(hwnd);
    }
}

// Text as the console draws it: runs of cells side by side along the lines
// of the system font's grid, each run going on where the last one on its
// line stopped or a cell or two further, now and then half a line off the
// grid, under a paint clip or transparent; now and then the last run's text
// (LAST) again from the left edge of another line. The run's line and
// column go to ROW and COL.
static void line_text(std::mt19937* rng, HWND hwnd, Model* m, int* row, int* col, std::string* last)
{
    std::uniform_int_distribution<int> pick(0, 99), len(1, 45);
    int rows = m->height / SYSTEM_CELL_H + 1, cols = m->width / SYSTEM_CELL_W + 1;
    bool again = !last->empty() && pick(*rng) < 30;
    int where = pick(*rng);
    if (again) {
        *row = pick(*rng) % rows; // the same line somewhere else
        *col = 0;
    } else if (where < 35) {
        *row = pick(*rng) % rows;
        *col = pick(*rng) < 50 ? 0 : pick(*rng) % cols;
    } else if (where < 50) {
        *col += 1 + pick(*rng) % 2; // a gap of a cell or two after the last run
    }
    int x = *col * SYSTEM_CELL_W, y = *row * SYSTEM_CELL_H + (pick(*rng) < 15 ? 8 : 0);
    int count = again ? (int)last->size() : len(*rng);
    *col += count;
    DrawContext d = open_context(rng, hwnd, *m, 20);
    HDC dc = d.dc;
    RECT clip = d.clip;
    COLORREF fg = pick(*rng) < 50 || again ? RGB(255, 255, 0) : RGB(0, 0, 128);
    COLORREF bg = pick(*rng) < 50 || again ? RGB(12, 34, 56) : RGB(255, 255, 255);
    SetTextColor(dc, fg);
    SetBkColor(dc, bg);
    bool opaque = pick(*rng) < 85;
    SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
    std::string text = again ? *last : "";
    for (int i = 0; !again && i < count; i++)
        text += (char)(1 + pick(*rng) * 2);
    *last = text;
    EXPECT_TRUE(TextOut(dc, x, y, text.data(), count));
    for (int i = 0; i < count; i++)
        for (LONG py = y > clip.top ? y : clip.top; py < y + SYSTEM_CELL_H && py < clip.bottom;
             py++)
            for (LONG px = x + i * SYSTEM_CELL_W; px < x + (i + 1) * SYSTEM_CELL_W; px++) {
                if (px < clip.left || px >= clip.right)
                    continue;
                SurfacePixel& e = m->at(px, py);
                e.ch = (BYTE)text[i];
                e.fg = fg;
                if (opaque)
                    e.bg = bg;
                e.gx = offset_of(px - x - i * SYSTEM_CELL_W);
                e.gy = offset_of(py - y);
            }
    close_context(hwnd, &d);
}

TEST_F(SurfaceTest, RunsAlongTextLinesMatchThePixelModel)
{
    for (unsigned seed = 1; seed <= 8; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        HWND hwnd = make_plain(320, 200);
        Model m;
        ASSERT_TRUE(model_shown(hwnd, &m));
        std::uniform_int_distribution<int> pick(0, 99);
        int row = 0, col = 0;
        std::string last;
        for (int step = 0; step < 120; step++) {
            int op = pick(rng);
            if (op < 70)
                line_text(&rng, hwnd, &m, &row, &col, &last);
            else if (op < 78)
                random_erase(&rng, hwnd, &m);
            else if (op < 96)
                random_scroll(&rng, hwnd, &m);
            else
                random_resize(&rng, hwnd, &m);
            std::string diff = first_difference(hwnd, &m);
            ASSERT_EQ(diff, "") << "after step " << step << " (op " << op << ")";
        }
        DestroyWindow(hwnd);
    }
}

struct WholeScroll {
    int height; // client rows
    int dy;     // distance
};

// Whole rows scrolled by short and long distances, both ways, over lines of
// text whose rows share their pixels: every row that stays in view shows
// what the row DY away showed, and the rest stays as it was.
TEST_F(SurfaceTest, WholeRowsScrolledByAnyDistanceShowTheRowsTheyCameFrom)
{
    static const WholeScroll cases[] = {{320, -16},  {320, 16},  {320, -100}, {320, 100},
                                        {320, -250}, {320, 250}, {96, -40},   {96, 40}};
    for (const WholeScroll& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.height) + " dy " + std::to_string(c.dy));
        HWND hwnd = make_plain(64, c.height);
        HarnessPump();
        ValidateRect(hwnd, nullptr);
        RECT client;
        GetClientRect(hwnd, &client);
        HDC dc = GetDC(hwnd);
        SetBkMode(dc, OPAQUE);
        // Lines half a cell apart from the middle down, so that some rows
        // show two lines' worth of sharing.
        for (int line = 0; line * SYSTEM_CELL_H < client.bottom; line++) {
            std::string text(8, (char)('A' + line % 26));
            int y = line * SYSTEM_CELL_H + (line * SYSTEM_CELL_H > client.bottom / 2 ? 8 : 0);
            TextOut(dc, line % 3, y, text.data(), (int)text.size());
        }
        Model before;
        model_resize(&before, client.right, client.bottom);
        for (int y = 0; y < before.height; y++)
            for (int x = 0; x < before.width; x++)
                ASSERT_TRUE(HarnessPixel(hwnd, x, y, &before.at(x, y)));
        EXPECT_TRUE(ScrollDC(dc, 0, c.dy, nullptr, nullptr, 0, nullptr));
        Model after = before;
        for (int y = 0; y < after.height; y++)
            if (y - c.dy >= 0 && y - c.dy < after.height)
                for (int x = 0; x < after.width; x++)
                    after.at(x, y) = before.at(x, y - c.dy);
        EXPECT_EQ(first_difference(hwnd, &after), "");
        ReleaseDC(hwnd, dc);
        DestroyWindow(hwnd);
    }
}

struct FarScroll {
    int dy;          // distance, farther than the rows that stay in view
    int top, bottom; // the scrolled rows (the whole width)
};

TEST_F(SurfaceTest, WholeRowsScrolledFartherThanTheyStayInViewLeaveTheRestAlone)
{
    static const FarScroll cases[] = {{-40, 0, 48}, {40, 16, 64}, {-60, 0, 64}, {-20, 10, 30}};
    for (const FarScroll& c : cases) {
        SCOPED_TRACE("dy " + std::to_string(c.dy));
        HWND hwnd = make_plain(16, 64);
        HarnessPump();
        HDC dc = GetDC(hwnd);
        for (int row = 0; row < 4; row++)
            TextOut(dc, 0, row * SYSTEM_CELL_H, &"ABCD"[row], 2);
        BYTE before_ch[64], before_gy[64];
        for (int y = 0; y < 64; y++) {
            SurfacePixel p;
            ASSERT_TRUE(HarnessPixel(hwnd, 0, y, &p));
            before_ch[y] = p.ch;
            before_gy[y] = p.gy;
        }
        RECT area = {0, c.top, 16, c.bottom};
        EXPECT_TRUE(ScrollDC(dc, 0, c.dy, &area, nullptr, 0, nullptr));
        for (int y = 0; y < 64; y++) {
            int from = y >= c.top + c.dy && y < c.bottom + c.dy && y >= c.top - 64 ? y - c.dy : y;
            if (from < c.top || from >= c.bottom)
                from = y; // only rows of the area move
            SurfacePixel p;
            ASSERT_TRUE(HarnessPixel(hwnd, 0, y, &p));
            EXPECT_EQ(p.ch, before_ch[from]) << "y=" << y;
            EXPECT_EQ(p.gy, before_gy[from]) << "y=" << y;
        }
        ReleaseDC(hwnd, dc);
        DestroyWindow(hwnd);
    }
}

} // namespace
