// Real runs of the console-demo program in the headless presenter: its key
// view, line input, a command run through the command interpreter, the
// interrupt handler and the switches it shares with every program on the
// console library.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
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

// Runs console-demo with ARGS and the key bytes INPUT on standard input.
DemoRun run_demo(const std::string& input, const std::string& args = "")
{
    char pattern[] = "/tmp/console_demo_XXXXXX";
    std::string dir = mkdtemp(pattern);
    {
        std::ofstream(dir + "/in", std::ios::binary) << input;
    }
    std::string command = "cd '" + dir +
                          "' && TERMPANE_PRESENTER=headless '" CONSOLE_DEMO_PATH "' " + args +
                          " < in > out 2> err";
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

} // namespace
