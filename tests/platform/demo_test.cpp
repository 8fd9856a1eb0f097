// The demo program end to end: drawn text, keys from the harness and from a
// headless run, scrolling, painting, the transcript and the end of input.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>

#include "platform/virtual/harness.h"
#include "tests/platform/support.h"
#include "tests/platform/demo.h"

int (*run_body)(HINSTANCE, HINSTANCE, LPSTR, int) = nullptr;

// The test binary's WinMain: a run's body when one is set, else the demo.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show)
{
    if (run_body)
        return run_body(instance, previous, line, show);
    return demo_main(instance);
}

namespace
{

struct DemoTest : ::testing::Test {
    HWND hwnd = 0;
    void SetUp() override
    {
        HarnessStart();
        hwnd = demo_create(0);
        ASSERT_NE(hwnd, nullptr);
        HarnessPump();
    }
    void TearDown() override { HarnessStop(); }
    void type(const std::string& text)
    {
        for (char c : text)
            HarnessPostKey(KeyEventForByte((unsigned char)c));
        HarnessPump();
    }
};

TEST_F(DemoTest, KeysAreDrawnIntoTheirCells)
{
    type("Hi!");
    std::vector<std::string> rows = HarnessReadRows(hwnd);
    ASSERT_EQ(rows.size(), (size_t)DEMO_ROWS);
    EXPECT_EQ(rows[0], "Hi!");
    EXPECT_EQ(rows[1], "");
    // The third character's cell: its glyph origin and its far corner.
    SurfacePixel p;
    ASSERT_TRUE(HarnessPixel(hwnd, 2 * DEMO_CELL_W, 0, &p));
    EXPECT_EQ(p.ch, '!');
    EXPECT_EQ(p.gx, 0);
    EXPECT_EQ(p.gy, 0);
    EXPECT_EQ(p.fg, RGB(192, 192, 192));
    EXPECT_EQ(p.bg, RGB(0, 0, 128));
    ASSERT_TRUE(HarnessPixel(hwnd, 3 * DEMO_CELL_W - 1, DEMO_CELL_H - 1, &p));
    EXPECT_EQ(p.ch, '!');
    EXPECT_EQ(p.gx, DEMO_CELL_W - 1);
    EXPECT_EQ(p.gy, DEMO_CELL_H - 1);
}

TEST_F(DemoTest, ScrollMovesRowsOutToTheTranscriptAndPaintsTheNewRow)
{
    type("one\rtwo\rthree\rfour\rfive");
    std::vector<std::string> rows = HarnessReadRows(hwnd);
    EXPECT_EQ(rows, (std::vector<std::string>{"two", "three", "four", "five"}));
    EXPECT_EQ(HarnessTranscript(), "one\n");
    HarnessFinish();
    EXPECT_EQ(HarnessTranscript(), "one\ntwo\nthree\nfour\nfive\n");
}

TEST_F(DemoTest, DestroyingTheWindowWritesTheFinalScreenOnce)
{
    type("a\rb");
    DestroyWindow(hwnd);
    HarnessFinish();
    EXPECT_EQ(HarnessTranscript(), "a\nb\n");
}

TEST(DemoRun, HeadlessRunTypesInputAndEndsByTheCloseRequest)
{
    HarnessRun run = HarnessRunWinMain({"demo"}, "ab\rcd\re\rf\rg");
    EXPECT_EQ(run.exit_code, 5);
    EXPECT_EQ(run.transcript, "ab\ncd\ne\nf\ng\n");
    EXPECT_EQ(run.errors, "");
}

TEST(DemoRun, EscClosesBeforeTheRestOfTheInput)
{
    HarnessRun run = HarnessRunWinMain({"demo"}, "x\x1bnot typed");
    EXPECT_EQ(run.exit_code, 5);
    EXPECT_EQ(run.transcript, "x\n");
}

// Runs the demo program through the real process entry with INPUT on stdin.
static std::string run_program(const std::string& input, int* code, const char* presenter)
{
    char in_path[] = "/tmp/platform_demo_inXXXXXX";
    int fd = mkstemp(in_path);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    fwrite(input.data(), 1, input.size(), f);
    fclose(f);
    std::string command = std::string(presenter ? "TERMPANE_PRESENTER=" : "") +
                          (presenter ? presenter : "") + " '" + PLATFORM_DEMO_PROGRAM + "' < " +
                          in_path + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = pclose(p);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    remove(in_path);
    return out;
}

TEST(DemoProgram, ProcessEntryRunsHeadlessWhenStdinIsAFile)
{
    int code;
    EXPECT_EQ(run_program("hello\r\n", &code, nullptr), "hello\n");
    EXPECT_EQ(code, 5);
}

// The contents of a file of the test data.
static std::string data_file(const char* name)
{
    std::string text;
    FILE* f = fopen((std::string(PLATFORM_TEST_DATA) + "/" + name).c_str(), "rb");
    EXPECT_NE(f, nullptr) << name;
    if (!f)
        return text;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    return text;
}

// Control bytes, CR LF, code page 437 characters and NUL typed headless: the
// transcript shows each as its glyph in UTF-8 (NUL as a blank).
TEST(DemoProgram, HeadlessKeyBytesAndTheirGlyphsMatchTheGoldenTranscript)
{
    std::string input = data_file("keys.input");
    std::string expected = data_file("keys.transcript");
    int code;
    EXPECT_EQ(run_program(input, &code, "headless"), expected);
    EXPECT_EQ(code, 5);
    HarnessRun run = HarnessRunWinMain({"demo"}, input);
    EXPECT_EQ(run.transcript, expected);
}

TEST(DemoProgram, UnknownPresenterIsRefusedBeforeAnythingRuns)
{
    int code;
    std::string out = run_program("hello", &code, "bogus");
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("TERMPANE_PRESENTER"), std::string::npos);
    EXPECT_EQ(out.find("hello"), std::string::npos);
}

} // namespace
