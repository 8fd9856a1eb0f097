// Running other programs from a live console: real children located as given
// or with a default extension along PATH, their exit codes, their parameters,
// the command interpreter with quotes and backslashes, and the refusals.
#include "tests/console/shell_support.h"

#include <errno.h>
#include <ostream>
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

// A located path is handed on so that the splitting of the command line
// gives it back exactly: quotes, backslashes before quotes and at the very
// end, blanks, each in the directory or the file name.
struct OddPathCase {
    const char* name;
    const char* directory; // made under the test directory, put on PATH
    const char* program;   // the program's file name, run by that name
};

const OddPathCase odd_path_cases[] = {
    {"quote_in_directory", "q\"uote", "prog"},
    {"quote_in_name", "plain", "pr\"og"},
    {"blank_and_trailing_backslash", "my dir", "prog\\"},
    {"trailing_backslash_alone", "plain", "prog\\"},
    {"backslash_before_quote", "a\\\"b", "prog"},
    {"backslashes_blank_and_quote", "x\\\\ y\\", "p\"\\\\"},
};

// Failures name the case, not its bytes.
void PrintTo(const OddPathCase& c, std::ostream* os)
{
    *os << c.name;
}

class OddPath : public RunProgram, public ::testing::WithParamInterface<OddPathCase>
{
};

TEST_P(OddPath, IsStartedWithItsParameters)
{
    const OddPathCase& c = GetParam();
    std::string bin = dir.file(c.directory);
    mkdir(bin.c_str(), 0755);
    std::string out = dir.file("args.txt");
    script(bin, c.program, "printf '%s|' \"$0\" \"$@\" > '" + out + "'; exit 6");
    setenv("PATH", bin.c_str(), 1);
    EXPECT_EQ(6, run_program((std::string(c.program) + " one \"two three\"").c_str()));
    EXPECT_EQ(bin + "/" + c.program + "|one|two three|", read_file(out));
}

INSTANTIATE_TEST_SUITE_P(Child, OddPath, ::testing::ValuesIn(odd_path_cases),
                         [](const ::testing::TestParamInfo<OddPathCase>& info) {
                             return std::string(info.param.name);
                         });

// The limit of run_program's line holds for the line the caller passed, not
// for the located path, which may be as long as the host allows.
struct LineLimitCase {
    const char* name;
    size_t length; // of the line passed: the program name, a blank, parameters
    int result;
    int error; // errno after a refusal
};

const LineLimitCase line_limit_cases[] = {
    {"name_alone", 1, 5, 0},
    {"longest_line", 129, 5, 0},
    {"one_too_many", 130, -1, E2BIG},
    {"far_too_long", 400, -1, E2BIG},
};

void PrintTo(const LineLimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineLimit : public RunProgram, public ::testing::WithParamInterface<LineLimitCase>
{
};

TEST_P(LineLimit, CountsTheLinePassed)
{
    const LineLimitCase& c = GetParam();
    std::string deep = dir.path;
    for (int i = 0; i < 4; i++) {
        deep += "/" + std::string(60, 'a' + i);
        mkdir(deep.c_str(), 0755);
    }
    ASSERT_GT(deep.size(), 250u);
    std::string marker = dir.file("ran");
    script(deep, "x", ": > '" + marker + "'; exit 5");
    setenv("PATH", deep.c_str(), 1);
    std::string line = "x";
    if (c.length > 1)
        line += " " + std::string(c.length - 2, 'p');
    ASSERT_EQ(c.length, line.size());
    errno = 0;
    EXPECT_EQ(c.result, run_program(line.c_str()));
    int error = errno;
    EXPECT_EQ(c.result == 5, file_exists(marker));
    if (c.result < 0) {
        EXPECT_EQ(c.error, error);
    }
}

INSTANTIATE_TEST_SUITE_P(Child, LineLimit, ::testing::ValuesIn(line_limit_cases),
                         [](const ::testing::TestParamInfo<LineLimitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RunProgram, NotificationForAnotherTaskIsIgnored)
{
    state->ended_child = nullptr;
    state->waiting_task = nullptr;
    EXPECT_EQ(0, NOTIFYCALLBACK(NFY_STARTTASK, 0x1234));
    EXPECT_EQ(nullptr, state->ended_child);
}

} // namespace
