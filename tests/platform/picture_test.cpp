// Pictures of a window: the PNG has the surface's size, and every text cell's
// pixels take the cell's own colours, the glyph's lit pixels the text colour
// and the rest the background, whether the font has the cell's size or is
// scaled to it; wrong picture settings, a missing font and picture libraries
// that cannot be loaded are refused with a reason before anything runs.
#include "tests/platform/support.h"

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/headless/picture.h"
// The loader's table, without the names that stand for its entries.
#define PICTURE_LIBS_TABLE_ONLY 1
#include "platform/headless/picture_libs.h"

namespace
{

struct PictureTest : DesktopTest {
    std::string path;
    void SetUp() override
    {
        DesktopTest::SetUp();
        char name[] = "/tmp/picture_test_XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path = name;
    }
    void TearDown() override
    {
        unlink(path.c_str());
        picture_reset();
        DesktopTest::TearDown();
    }
};

// An RGB image read back from a PNG file.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    COLORREF at(int x, int y) const
    {
        const unsigned char* p = &rgb[((size_t)y * width + x) * 3];
        return RGB(p[0], p[1], p[2]);
    }
};

static bool read_png(const std::string& path, Image* out)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    out->width = (int)png.width;
    out->height = (int)png.height;
    out->rgb.resize(PNG_IMAGE_SIZE(png));
    bool ok = png_image_finish_read(&png, nullptr, out->rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

// The colours found in the rectangle of cell COL, ROW (CW x CH pixels); the
// colours of its top quarter and of its bottom quarter apart (a font's half
// blocks need not split the cell exactly in the middle).
struct CellColours {
    std::set<COLORREF> all, top, bottom;
};
static CellColours cell_colours(const Image& img, int col, int row, int cw, int ch)
{
    CellColours c;
    for (int y = row * ch; y < (row + 1) * ch; y++)
        for (int x = col * cw; x < (col + 1) * cw; x++) {
            c.all.insert(img.at(x, y));
            int in = y - row * ch;
            if (in < ch / 4)
                c.top.insert(img.at(x, y));
            if (in >= ch - ch / 4)
                c.bottom.insert(img.at(x, y));
        }
    return c;
}

static const COLORREF BLACK = RGB(0, 0, 0), RED = RGB(255, 0, 0), BLUE = RGB(0, 0, 128),
                      YELLOW = RGB(255, 255, 0), CYAN = RGB(0, 128, 128),
                      WHITE = RGB(255, 255, 255);

// What one drawn cell must show.
struct CellCase {
    int col;
    BYTE ch;
    COLORREF fg, bg;
    const char* what;
};

TEST_F(PictureTest, CellsShowTheirColoursAtEveryCellSize)
{
    static const struct {
        int cw, ch;
    } sizes[] = {{8, 16}, {8, 12}, {10, 20}, {9, 14}};
    static const CellCase cells[] = {
        {0, ' ', RED, BLUE, "a blank is its background only"},
        {1, 0xDB, YELLOW, BLUE, "a full block is its text colour only"},
        {2, 'A', WHITE, CYAN, "a letter has both colours"},
        {3, 0xDC, RED, BLACK, "a lower half block: background above, text below"},
        {4, 0xDF, WHITE, BLUE, "an upper half block: text above, background below"},
        {5, 0x01, YELLOW, RED, "a control-range glyph is drawn, not blank"},
    };
    const int cols = 8, rows = 3;
    char why[1200] = "";
    ASSERT_TRUE(picture_load_fonts(nullptr, why, sizeof why)) << why;
    for (const auto& s : sizes) {
        HWND hwnd = make_plain(cols * s.cw, rows * s.ch);
        HDC dc = GetDC(hwnd);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExt(dc, cols, rows);
        SetViewportExt(dc, cols * s.cw, rows * s.ch);
        HFONT font =
            CreateFont(1, 1, 0, 0, 0, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, "Terminal");
        HGDIOBJ old = SelectObject(dc, font);
        for (const CellCase& c : cells) {
            SetTextColor(dc, c.fg);
            SetBkColor(dc, c.bg);
            char text[2] = {(char)c.ch, 0};
            TextOut(dc, c.col, 1, text, 1);
        }
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(hwnd, dc);

        ASSERT_TRUE(picture_write(hwnd, path.c_str(), why, sizeof why)) << why;
        Image img;
        ASSERT_TRUE(read_png(path, &img));
        EXPECT_EQ(img.width, cols * s.cw);
        EXPECT_EQ(img.height, rows * s.ch);
        for (const CellCase& c : cells) {
            CellColours got = cell_colours(img, c.col, 1, s.cw, s.ch);
            std::string where = std::string(c.what) + " (cell " + std::to_string(s.cw) + "x" +
                                std::to_string(s.ch) + ")";
            if (c.ch == ' ') {
                EXPECT_EQ(got.all, std::set<COLORREF>{c.bg}) << where;
            } else if (c.ch == 0xDB) {
                EXPECT_EQ(got.all, std::set<COLORREF>{c.fg}) << where;
            } else if (c.ch == 0xDC) {
                EXPECT_EQ(got.top, std::set<COLORREF>{c.bg}) << where;
                EXPECT_EQ(got.bottom, std::set<COLORREF>{c.fg}) << where;
            } else if (c.ch == 0xDF) {
                EXPECT_EQ(got.top, std::set<COLORREF>{c.fg}) << where;
                EXPECT_EQ(got.bottom, std::set<COLORREF>{c.bg}) << where;
            } else {
                EXPECT_EQ(got.all, (std::set<COLORREF>{c.fg, c.bg})) << where;
            }
        }
        // Cells never drawn show the class brush: black.
        EXPECT_EQ(cell_colours(img, 7, 0, s.cw, s.ch).all, std::set<COLORREF>{BLACK});
        DestroyWindow(hwnd);
    }
}

TEST_F(PictureTest, WrongSettingsAndAMissingFontAreRefusedWithAReason)
{
    static const struct {
        const char* file;
        const char* at;
        const char* menu;
        const char* font;
        bool ok;
        const char* says; // part of the reason
    } cases[] = {
        {"", "", "", "", true, ""},
        {"x.png", "", "", "", true, ""},
        {"x.png", "3", "1", "", true, ""},
        {"", "3", "", "", false, "TERMPANE_SCREENSHOT names no file"},
        {"x.png", "3x", "", "", false, "TERMPANE_SCREENSHOT_AT=3x is not a number"},
        {"x.png", "-1", "", "", false, "TERMPANE_SCREENSHOT_AT=-1 is not a number"},
        {"x.png", "", "1", "", false, "only with TERMPANE_SCREENSHOT_AT"},
        {"x.png", "2", "yes", "", false, "TERMPANE_SCREENSHOT_MENU=yes"},
        {"x.png", "", "", "/no/such/font.psf.gz", false,
         "cannot read the font /no/such/font.psf.gz: No such file or directory"},
        {"x.png", "", "", PLATFORM_TEST_DATA "/picture_not_a_font.txt", false,
         "is not a console font"},
        {"/no/such/dir/x.png", "", "", "", false, "its directory /no/such/dir does not exist"},
        {"x.png", "", "", "TRUNCATED", false, "is not a console font"},
        {"READ_ONLY", "", "", "", false, "the file is read-only"},
    };
    chmod(path.c_str(), 0444); // the fixture's file stands for a read-only picture
    // A font whose header promises 256 glyphs of 16 rows that are not there.
    std::string truncated = path + ".psf";
    FILE* f = fopen(truncated.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite("\x36\x04\x00\x10"
           "0123456789",
           1, 14, f);
    fclose(f);
    for (const auto& c : cases) {
        setenv(PICTURE_FILE_VARIABLE, strcmp(c.file, "READ_ONLY") == 0 ? path.c_str() : c.file, 1);
        setenv(PICTURE_AT_VARIABLE, c.at, 1);
        setenv(PICTURE_MENU_VARIABLE, c.menu, 1);
        setenv(PICTURE_FONT_VARIABLE, strcmp(c.font, "TRUNCATED") == 0 ? truncated.c_str() : c.font,
               1);
        char why[1200] = "";
        EXPECT_EQ(picture_setup(why, sizeof why) != 0, c.ok) << c.file << c.at << c.font;
        EXPECT_NE(strstr(why, c.says), nullptr) << why;
    }
    unsetenv(PICTURE_FILE_VARIABLE);
    unsetenv(PICTURE_AT_VARIABLE);
    unsetenv(PICTURE_MENU_VARIABLE);
    unsetenv(PICTURE_FONT_VARIABLE);
    unlink(truncated.c_str());
}

TEST(PictureLibraries, LibrariesThatCannotBeUsedAreRefusedAndLeaveTheTableAlone)
{
    static const char* const missing[] = {"libno-such-picture-library.so.0"};
    static const char* const without_png[] = {"libz.so.1"};
    static const char* const one_missing[] = {"libz.so.1", "libno-such-picture-library.so.0"};
    struct Case {
        const char* const* sonames;
        int count;
        const char* says; // part of the reason
    } cases[] = {
        {missing, 1, "the picture libraries cannot be loaded: libno-such-picture-library.so.0"},
        {one_missing, 2, "cannot be loaded: libno-such-picture-library.so.0"},
        {without_png, 1, "the picture libraries (libz.so.1) lack png_image_write_to_stdio"},
        {missing, 0, "the picture libraries are not named"},
    };
    for (const Case& c : cases) {
        PictureLibs table, before;
        memset(&table, 0x5A, sizeof table);
        before = table;
        char why[512] = "";
        EXPECT_EQ(0, picture_libs_open(c.sonames, c.count, &table, why, sizeof why)) << c.says;
        EXPECT_NE(nullptr, strstr(why, c.says)) << why;
        EXPECT_EQ(0, memcmp(&table, &before, sizeof table)) << c.says;
    }
    char why[512] = "";
    EXPECT_EQ(1, picture_libs_load(why, sizeof why)) << why;
}

} // namespace
