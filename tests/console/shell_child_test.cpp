// Running other programs from a live console: real children located as given
// or with a default extension along PATH, their exit codes, their parameters,
// the command interpreter with quotes and backslashes, and the refusals.
#include "tests/console/shell_support.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace
{

class RunProgram : public ConsoleFixture
{
  protected:
    std::string saved_path;
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        const char* path = getenv("PATH");
        saved_path = path != nullptr ? path : "";
        start_console();
    }
    void TearDown() override
    {
        setenv("PATH", saved_path.c_str(), 1);
        ConsoleFixture::TearDown();
    }
    // A shell script NAME in DIRECTORY with BODY.
    std::string script(const std::string& directory, const std::string& name,
                       const std::string& body, int mode = 0755)
    {
        std::string path = directory + "/" + name;
        write_file(path, "#!/bin/sh\n" + body + "\n", mode);
        return path;
    }
};

TEST_F(RunProgram, ReturnsTheExitCodeOfARealChild)
{
    std::string child = script(dir.path, "child7", "exit 7");
    EXPECT_EQ(7, run_program(child.c_str()));
    EXPECT_NE(nullptr, state->screen); // the console lived through the wait
}

TEST_F(RunProgram, PassesTheParametersUnchanged)
{
    std::string out = dir.file("args.txt");
    std::string child = script(dir.path, "echoargs", "printf '%s|' \"$@\" > '" + out + "'");
    EXPECT_EQ(0, run_program((child + " one \"two three\"  four").c_str()));
    EXPECT_EQ("one|two three|four|", read_file(out));
}

TEST_F(RunProgram, FindsNameDotExeAlongPath)
{
    std::string bin = dir.file("bin");
    mkdir(bin.c_str(), 0755);
    script(bin, "tool.exe", "exit $1");
    setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    EXPECT_EQ(3, run_program("tool 3"));
}

TEST_F(RunProgram, SkipsANonExecutableFileOfTheSameName)
{
    std::string bin = dir.file("bin");
    std::string other = dir.file("other");
    mkdir(bin.c_str(), 0755);
    mkdir(other.c_str(), 0755);
    script(bin, "twin", "exit 1", 0644);
    script(other, "twin", "exit 9");
    setenv("PATH", (bin + ";" + other).c_str(), 1);
    EXPECT_EQ(9, run_program("twin"));
}

TEST_F(RunProgram, QuotesALocatedPathWithABlank)
{
    std::string spaced = dir.file("my dir");
    mkdir(spaced.c_str(), 0755);
    script(spaced, "spaced", "exit 4");
    setenv("PATH", spaced.c_str(), 1);
    EXPECT_EQ(4, run_program("spaced"));
}

TEST_F(RunProgram, MissingProgramGivesMinusOneAndErrnoTwo)
{
    errno = 0;
    EXPECT_EQ(-1, run_program("no_such_program_anywhere_xyz with parameters"));
    EXPECT_EQ(2, errno);
    EXPECT_EQ(-1, run_program(""));
}

TEST_F(RunProgram, ChildEndedBySignalReportsIt)
{
    std::string child = script(dir.path, "killed", "kill -9 $$");
    EXPECT_EQ(128 + 9, run_program(child.c_str()));
}

TEST_F(RunProgram, KeysTypedDuringTheWaitStayInTheRing)
{
    std::string child = script(dir.path, "slow", "sleep 0.2; exit 1");
    HarnessPostKey(HarnessKey('A', 30, 0, 'a'));
    EXPECT_EQ(1, run_program(child.c_str()));
    EXPECT_EQ(std::vector<int>{'a'}, ring_bytes());
}

TEST_F(RunProgram, OverlongCommandLineIsRefusedNotCut)
{
    std::string out = dir.file("ran");
    std::string child = script(dir.path, "marker", "touch '" + out + "'");
    std::string line = child + " " + std::string(200, 'x');
    errno = 0;
    EXPECT_EQ(-1, run_program(line.c_str()));
    EXPECT_EQ(E2BIG, errno);
    EXPECT_FALSE(file_exists(out));
}

TEST_F(RunProgram, CommandInterpreterRunsTheCommand)
{
    EXPECT_EQ(5, run_command("exit 5"));
    EXPECT_EQ(0, run_command(nullptr));
}

TEST_F(RunProgram, CommandReachesTheShellExactly)
{
    std::string out = dir.file("o");
    // Quotes, backslashes before quotes, before other characters and at the end.
    std::string command = "printf '%s' 'a\\b\"c\\\\\"d\\' > " + out;
    EXPECT_EQ(0, run_command(command.c_str()));
    EXPECT_EQ("a\\b\"c\\\\\"d\\", read_file(out));
}

TEST_F(RunProgram, OverlongCommandIsRefusedNotCut)
{
    std::string out = dir.file("ran");
    std::string command = "touch " + out + " " + std::string(150, 'y');
    errno = 0;
    EXPECT_EQ(-1, run_command(command.c_str()));
    EXPECT_EQ(E2BIG, errno);
    EXPECT_FALSE(file_exists(out));
}

TEST_F(RunProgram, NotificationForAnotherTaskIsIgnored)
{
    state->ended_child = nullptr;
    state->waiting_task = nullptr;
    EXPECT_EQ(0, NOTIFYCALLBACK(NFY_STARTTASK, 0x1234));
    EXPECT_EQ(nullptr, state->ended_child);
}

} // namespace
