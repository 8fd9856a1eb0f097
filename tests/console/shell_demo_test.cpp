// Real runs of the console-demo program in the headless presenter: its key
// view, line input, a command run through the command interpreter, the
// interrupt handler, the switches it shares with every program on the
// console library and the pictures of its window.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{

struct DemoRun {
    int exit_code = -1;
    std::string transcript;
    std::string errors;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs console-demo with ARGS and the key bytes INPUT on standard input,
// its standard output going to OUTPUT (a name in its directory, or a path).
DemoRun run_demo(const std::string& input, const std::string& args = "",
                 const std::string& output = "out")
{
    char pattern[] = "/tmp/console_demo_XXXXXX";
    std::string dir = mkdtemp(pattern);
    {
        std::ofstream(dir + "/in", std::ios::binary) << input;
    }
    std::string command = "cd '" + dir +
                          "' && TERMPANE_PRESENTER=headless '" CONSOLE_DEMO_PATH "' " + args +
                          " < in > '" + output + "' 2> err";
    int status = system(command.c_str());
    DemoRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.transcript = slurp(dir + "/out");
    run.errors = slurp(dir + "/err");
    std::string cleanup = "rm -rf '" + dir + "'";
    if (system(cleanup.c_str()) != 0)
        ADD_FAILURE() << "could not remove " << dir;
    return run;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ConsoleDemo, TranscriptMatchesTheGoldenFile)
{
    // The key view (a, F1, Shift+F1, Esc, Enter, Ctrl+Q), then a line with a
    // backspace, then Q: the whole transcript.
    std::string dir = CONSOLE_SHELL_DATA;
    DemoRun run = run_demo(slurp(dir + "/demo_keys.in"));
    EXPECT_EQ(0, run.exit_code) << run.errors;
    EXPECT_EQ(slurp(dir + "/demo_keys.out"), run.transcript);
}

TEST(ConsoleDemo, HelpAndVersionAnswerBeforeAnyWindow)
{
    // With keys waiting that the menu would take, only the answer comes out:
    // had the window started, its menu would be in the transcript.
    DemoRun run = run_demo("lhello\rq", "--help");
    EXPECT_EQ(0, run.exit_code);
    EXPECT_EQ("", run.errors);
    EXPECT_EQ(0u, run.transcript.rfind("usage: console-demo ", 0)) << run.transcript;
    EXPECT_FALSE(contains(run.transcript, "hello")) << run.transcript;
    run = run_demo("q", "--version /WAITONEXIT");
    EXPECT_EQ(0, run.exit_code);
    EXPECT_EQ("", run.errors);
    EXPECT_EQ("console-demo " VUDEVOR_VERSION "\n", run.transcript);
}

TEST(ConsoleDemo, KeyViewShowsTheBytesOfEachKey)
{
    // a, F1 (0 59), Shift+F1 (0 84), Enter, then Ctrl+Q leaves and Q quits.
    DemoRun run = run_demo(std::string("Ka\0;\0T\r\x11Q", 10));
    EXPECT_EQ(0, run.exit_code) << run.errors;
    EXPECT_TRUE(contains(run.transcript, "97\n0 59\n0 84\n13\nKey view left.\n")) << run.transcript;
}

TEST(ConsoleDemo, ReadsALineAndRunsACommand)
{
    DemoRun run = run_demo("Lhello world\rRexit 4\rR\"unclosed\rQ");
    EXPECT_EQ(0, run.exit_code) << run.errors;
    EXPECT_TRUE(contains(run.transcript, "You typed [hello world]")) << run.transcript;
    EXPECT_TRUE(contains(run.transcript, "Exit code 4")) << run.transcript;
    EXPECT_TRUE(contains(run.transcript, "Exit code 2")) << run.transcript;
}

TEST(ConsoleDemo, InterruptHandlerReportsTheFirstCloseRequest)
{
    DemoRun run = run_demo("I\x03\x03");
    EXPECT_EQ(3, run.exit_code);
    EXPECT_TRUE(contains(run.transcript, "Close request (signal 2) caught")) << run.transcript;
}

TEST(ConsoleDemo, ColoursWindowAndCursorShapesRun)
{
    DemoRun run = run_demo("CWSabcdeQ");
    EXPECT_EQ(0, run.exit_code) << run.errors;
    EXPECT_TRUE(contains(run.transcript, "back 7 0001020304")) << run.transcript;
    EXPECT_TRUE(contains(run.transcript, "wrapped and scrolled")) << run.transcript;
}

TEST(ConsoleDemo, WaitOnExitWithTheInputEndingEndsWithThree)
{
    DemoRun run = run_demo("Q", "/WAITONEXIT /50LINES");
    EXPECT_EQ(3, run.exit_code);
    EXPECT_TRUE(contains(run.transcript, "Press any key to continue.")) << run.transcript;
    DemoRun keyed = run_demo("Qx", "/waitonexit");
    EXPECT_EQ(0, keyed.exit_code);
}

// The RGB colour at X, Y of the PNG file PATH, or -1 when it cannot be read;
// WIDTH and HEIGHT receive its size.
struct Png {
    int width = 0, height = 0;
    std::string rgb;
    long at(int x, int y) const
    {
        size_t i = ((size_t)y * (size_t)width + (size_t)x) * 3;
        if (x < 0 || y < 0 || x >= width || y >= height)
            return -1;
        return (long)(unsigned char)rgb[i] << 16 | (long)(unsigned char)rgb[i + 1] << 8 |
               (unsigned char)rgb[i + 2];
    }
};

bool read_png(const std::string& path, Png* out)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    out->width = (int)png.width;
    out->height = (int)png.height;
    out->rgb.resize(PNG_IMAGE_SIZE(png));
    bool ok = png_image_finish_read(&png, nullptr, &out->rgb[0], 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

TEST(ConsoleDemo, PicturesShowTheWindowAtAKeyWithTheSystemMenuOrAtTheEnd)
{
    // The demo's window is 80 x 25 cells of 8 x 12 pixels. Colours as RGB.
    const long black = 0x000000, grey = 0xC0C0C0, blue = 0x000080, white = 0xFFFFFF;
    static const struct {
        const char* at;
        const char* menu;
        const char* input;
        const char* args;
        int code;
        int col, row; // a cell to look at
        long only;    // the one colour in it (-1: two colours)
        const char* what;
    } cases[] = {
        {"0", "1", "Q", "", 3, 1, 1, blue, "the selected first menu item's blank is blue"},
        {"0", "1", "Q", "", 3, 12, 3, grey, "a blank of a menu item is the menu's grey"},
        {"0", "1", "Q", "", 3, 0, 1, -1, "the menu's left edge is a line in its grey"},
        {"0", "", "Q", "", 0, 0, 0, -1, "at the first key the title's first letter shows"},
        {"0", "", "Q", "", 0, 79, 24, black, "the bottom-right cell is blank"},
        {"", "", "Q", "", 0, 9, 3, -1, "at the end the typed Q shows after the prompt"},
        {"5", "", "Q", "", 0, 9, 3, -1, "a key beyond the input: the picture at its end"},
        {"1", "", "CQ", "", 0, 0, 5, -1, "after C the colour table"},
        {"0", "", "", "/promptparam", 3, 40, 11, white, "the dialog's edit field is white"},
        {"0", "", "", "/promptparam", 3, 28, 9, -1, "the dialog's caption is in its top edge"},
        {"0", "", "", "/promptparam", 3, 5, 11, black, "the window shows around the dialog"},
    };
    char pattern[] = "/tmp/demo_picture_XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string path = dir + "/window.png";
    for (const auto& c : cases) {
        unlink(path.c_str());
        setenv("TERMPANE_SCREENSHOT", path.c_str(), 1);
        setenv("TERMPANE_SCREENSHOT_AT", c.at, 1);
        setenv("TERMPANE_SCREENSHOT_MENU", c.menu, 1);
        DemoRun run = run_demo(c.input, c.args);
        EXPECT_EQ(c.code, run.exit_code) << c.what << ": " << run.errors;
        Png img;
        ASSERT_TRUE(read_png(path, &img)) << c.what << ": " << run.errors;
        EXPECT_EQ(640, img.width);
        EXPECT_EQ(300, img.height);
        std::set<long> colours;
        for (int y = c.row * 12; y < (c.row + 1) * 12; y++)
            for (int x = c.col * 8; x < (c.col + 1) * 8; x++)
                colours.insert(img.at(x, y));
        if (c.only >= 0)
            EXPECT_EQ(colours, std::set<long>{c.only}) << c.what;
        else
            EXPECT_EQ(colours.size(), 2u) << c.what;
    }
    unsetenv("TERMPANE_SCREENSHOT");
    unsetenv("TERMPANE_SCREENSHOT_AT");
    unsetenv("TERMPANE_SCREENSHOT_MENU");
    std::string cleanup = "rm -rf '" + dir + "'";
    EXPECT_EQ(0, system(cleanup.c_str()));
}

TEST(ConsoleDemo, AMissingFontEndsTheRunBeforeItStartsAndSaysWhy)
{
    setenv("TERMPANE_SCREENSHOT", "/tmp/never_written.png", 1);
    setenv("TERMPANE_SCREENSHOT_FONT", "/no/such/font.psf.gz", 1);
    DemoRun run = run_demo("Q");
    unsetenv("TERMPANE_SCREENSHOT");
    unsetenv("TERMPANE_SCREENSHOT_FONT");
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("", run.transcript);
    EXPECT_EQ("termpane: TERMPANE_SCREENSHOT: cannot read the font /no/such/font.psf.gz: No such "
              "file or directory\n",
              run.errors);
    EXPECT_NE(0, access("/tmp/never_written.png", F_OK));
}

TEST(ConsoleDemo, PictureLibrariesThatCannotBeLoadedEndTheRunBeforeItStartsAndSayWhy)
{
    // Files of the libraries' names that are no libraries, found first.
    char pattern[] = "/tmp/demo_broken_libs_XXXXXX";
    std::string dir = mkdtemp(pattern);
    for (const char* name : {"libpng16.so.16", "libz.so.1"})
        std::ofstream(dir + "/" + name) << "not a library\n";
    setenv("TERMPANE_SCREENSHOT", "/tmp/never_written.png", 1);
    setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
    DemoRun run = run_demo("Q");
    unsetenv("LD_LIBRARY_PATH");
    unsetenv("TERMPANE_SCREENSHOT");
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("", run.transcript);
    EXPECT_TRUE(contains(run.errors, "termpane: TERMPANE_SCREENSHOT: the picture libraries cannot "
                                     "be loaded: "))
        << run.errors;
    EXPECT_NE(0, access("/tmp/never_written.png", F_OK));
    std::string cleanup = "rm -rf '" + dir + "'";
    EXPECT_EQ(0, system(cleanup.c_str()));
}

// The times TEXT holds PART.
int count_of(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

struct LostOutputCase {
    const char* what;
    const char* keys;
    const char* args;   // quoted for the shell
    const char* output; // where standard output goes
    int lost;           // outputs lost, each said once
    int exit_code;
};

static const LostOutputCase lost_output_cases[] = {
    {"transcript to a full device", "Q", "", "/dev/full", 1, 1},
    {"redirection file on a full device", "Ltyped\rQ", "'>>/dev/full'", "out", 1, 1},
    {"both on a full device", "Ltyped\rQ", "'>>/dev/full'", "/dev/full", 2, 1},
    {"a run that fails already keeps its code", "I\x03\x03", "", "/dev/full", 1, 3},
    {"nothing lost", "Ltyped\rQ", "'>>log'", "out", 0, 0},
};

// A transcript or a redirection file that cannot be written is said once on
// standard error, with the program's name, the file and the reason, and a
// run that would have ended with 0 ends with 1.
TEST(ConsoleDemo, LostOutputIsSaidOnceAndFailsTheRun)
{
    std::string program = CONSOLE_DEMO_PATH;
    std::string said =
        program.substr(program.rfind('/') + 1) + ": /dev/full: No space left on device\n";
    for (const LostOutputCase& c : lost_output_cases) {
        SCOPED_TRACE(c.what);
        DemoRun run = run_demo(c.keys, c.args, c.output);
        EXPECT_EQ(c.exit_code, run.exit_code) << run.errors;
        EXPECT_EQ(c.lost, count_of(run.errors, said)) << run.errors;
    }
}

} // namespace
