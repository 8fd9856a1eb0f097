// The default DUX.INI: its exact size and line layout, the version line, the
// value lines, that it loads without a single report, and what happens when
// it cannot be opened or written.
#include "tests/configurator/support.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <vector>

class DefaultFileTest : public ConfiguratorTest
{
};

// Splits TEXT after every CR LF.
static std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at + 2 - start));
        start = at + 2;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// LINE padded to 81 characters with CR LF.
static std::string Fixed(const std::string& line)
{
    return line + std::string(81 - line.size(), ' ') + "\r\n";
}

TEST_F(DefaultFileTest, HasItsSizeLinesAndValues)
{
    EXPECT_EQ(write_default_file(), 0);
    EXPECT_EQ(FakeConsoleOutput(), "");
    std::string text = ReadWholeFile("DUX.INI");
    EXPECT_EQ(text.size(), 18369u);
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 222u);
    for (size_t i = 0; i < lines.size(); i++) {
        if (i == 205)
            EXPECT_EQ(lines[i], "version=1.0.1c          \r\n");
        else
            EXPECT_EQ(lines[i].size(), 83u) << "line " << i + 1;
    }
    EXPECT_EQ(lines[0], Fixed(";"));
    EXPECT_EQ(lines[1], Fixed(";           " + std::string(47, '*')));
    EXPECT_EQ(lines[2], Fixed(";           *" + std::string(45, ' ') + "*"));
    EXPECT_EQ(lines[3], Fixed(";           *     DUX Strokewise configuration file.      *"));
    EXPECT_EQ(lines[4], lines[2]);
    EXPECT_EQ(lines[5], lines[1]);
    // Syntax lines by their line numbers among the fixed lines.
    struct Syntax {
        int line;
        const char* text;
    };
    static const Syntax syntax[] = {
        {26, "Version =  {DUX version number}"},
        {31, "OnErrorDo = [Prompt Abort CopyOriginal Continue]"},
        {63, "InputFileExtension = {any file extension, up to 3 characters}"},
        {78, "OutputFileExtension = {any file extension, up to 3 characters}"},
        {100, "MaximumMemoryUsageInKb = [0 ... 99999]"},
        {109, "DontRaisePenIfCloserThan = {positive decimal number, in millimeters}"},
        {134, "Baud  = [38400 19200 9600 4800 2400 1200 600 300]"},
        {141, "Parity = [None Odd Even]"},
        {148, "DataBits = [7 or 8]"},
        {155, "StopBits = [1 or 2]"},
        {162, "FlowControl = [Xon/Xoff CTS DSR DCD]"},
        {179, "Xon/XoffWaitForDCD = [Yes No]"},
        {190, "PS2Model = [Yes No]"},
    };
    for (const Syntax& s : syntax)
        EXPECT_EQ(lines[s.line - 1], Fixed(";         " + std::string(s.text))) << s.line;
    EXPECT_EQ(lines[200], Fixed(";  The following lines can be used to modify any desired DUX "
                                "default parameters."));
    EXPECT_EQ(lines[201], Fixed(";  All parameters and their values can be entered in upper or "
                                "lowercase letters."));
    // Every fixed line before the sections is a comment.
    for (int i = 0; i < 204; i++)
        EXPECT_EQ(lines[i][0], ';') << i + 1;
    static const char* const values[] = {
        "[GENERAL]",
        "",
        "OnErrorDo = Prompt",
        "InputFileExtension =",
        "OutputFileExtension = DUX",
        "",
        "[OPTIMIZATION]",
        "MaximumMemoryUsageInKb = 99999",
        "DontRaisePenIfCloserThan = 0",
        "",
        "[PLOTTERCOMMUNICATION]",
        "Baud = 9600",
        "DataBits = 7",
        "Parity = Even",
        "StopBits = 1",
        "FlowControl = DSR",
        "Xon/XoffWaitForDCD = YES",
        "PS2Model = NO",
    };
    for (size_t i = 0; i < sizeof values / sizeof values[0]; i++) {
        if (i != 1) {
            EXPECT_EQ(lines[204 + i], Fixed(values[i])) << values[i];
        }
    }
    EXPECT_EQ(text.substr(text.size() - 83), Fixed("PS2Model = NO"));
}

TEST_F(DefaultFileTest, LoadsWithoutAReport)
{
    ASSERT_EQ(write_default_file(), 0);
    load_configuration();
    EXPECT_EQ(FakeConsoleOutput(), "");
    static const char* const values[PARAM_COUNT] = {"Prompt", "",     "DUX", "99999", "0.",  "9600",
                                                    "7",      "Even", "1",   "DSR",   "YES", "NO"};
    for (int i = 0; i < PARAM_COUNT; i++)
        EXPECT_EQ(ValueText((ParameterIndex)i), values[i]) << i;
}

TEST_F(DefaultFileTest, ReplacesAnExistingFileOrItsCaseVariant)
{
    WriteWholeFile("dux.ini", "[OLD]\r\n");
    ASSERT_EQ(write_default_file(), 0);
    EXPECT_EQ(ReadWholeFile("dux.ini").size(), 18369u);
    EXPECT_FALSE(PathExists("DUX.bak"));
}

// Creating the default file where no DUX.INI may exist: whatever has the
// name, or a name differing only in letter case, is left alone and nothing
// is said; where nothing has it, the file is written.
TEST_F(DefaultFileTest, CreatingLeavesAnyFileOfTheNameAlone)
{
    static const struct {
        const char* name; // what is there first
        bool directory;
    } cases[] = {{"DUX.INI", false}, {"dux.ini", false}, {"DUX.INI", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeConsoleStart("");
        if (c.directory)
            ASSERT_EQ(mkdir(c.name, 0755), 0);
        else
            WriteWholeFile(c.name, "[OLD]\r\n");
        EXPECT_EQ(create_default_file(), DEFAULT_FILE_EXISTS);
        EXPECT_EQ(FakeConsoleOutput(), "");
#ifndef _WIN32
        // No second file (on Windows the file system ignores letter case,
        // so a second one of the name cannot exist there).
        EXPECT_EQ(PathExists("DUX.INI"), std::string(c.name) == "DUX.INI");
#endif
        if (c.directory) {
            ASSERT_EQ(rmdir(c.name), 0);
        } else {
            EXPECT_EQ(ReadWholeFile(c.name), "[OLD]\r\n");
            ASSERT_EQ(unlink(c.name), 0);
        }
    }
    FakeConsoleStart("");
    EXPECT_EQ(create_default_file(), 0);
    EXPECT_EQ(FakeConsoleOutput(), "");
    EXPECT_EQ(ReadWholeFile("DUX.INI").size(), 18369u);
}

TEST_F(DefaultFileTest, OpenFailureIsReportedAndChangesNothing)
{
    ASSERT_EQ(mkdir("DUX.INI", 0755), 0);
    EXPECT_EQ(write_default_file(), 1);
    EXPECT_EQ(FakeConsoleOutput(), "\nUnable to open DUX.INI file");
    ASSERT_EQ(rmdir("DUX.INI"), 0);

    WriteWholeFile("DUX.INI", "[KEEP]\r\n");
    ASSERT_EQ(chmod("DUX.INI", 0444), 0);
    FakeConsoleStart("");
    EXPECT_EQ(write_default_file(), 1);
    EXPECT_EQ(FakeConsoleOutput(), "\nUnable to open DUX.INI file");
    EXPECT_EQ(ReadWholeFile("DUX.INI"), "[KEEP]\r\n");
}

// Writes the default file under a 4 KB file size limit; exit code 7 when
// that was reported as a failure.
static void WriteWithSmallLimit()
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    exit(write_default_file() == 1 ? 7 : 0);
}

// A disk that fills up: the writes fail, and that is reported, not taken for
// success (the file size limit makes the failure real, in a child process).
TEST_F(DefaultFileTest, WriteFailureIsReported)
{
    FakeConsoleMirror(true);
    EXPECT_EXIT(WriteWithSmallLimit(), ::testing::ExitedWithCode(7),
                "^\nUnable to close DUX.INI file\\. Disk may be write protected\\.$");
}

// A write failing halfway leaves no partial DUX.INI and no temporary file:
// a missing file stays missing, an existing one keeps its bytes.
TEST_F(DefaultFileTest, WriteFailureLeavesNoPartialFile)
{
    FakeConsoleMirror(true);
    const char* const before[] = {nullptr, "[KEEP]\r\nVersion=1.0\r\n"};
    for (const char* old : before) {
        if (old != nullptr)
            WriteWholeFile("DUX.INI", old);
        EXPECT_EXIT(WriteWithSmallLimit(), ::testing::ExitedWithCode(7), "write protected");
        if (old == nullptr)
            EXPECT_FALSE(PathExists("DUX.INI"));
        else
            EXPECT_EQ(ReadWholeFile("DUX.INI"), old);
        DIR* d = opendir(".");
        ASSERT_NE(d, nullptr);
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            EXPECT_TRUE(n == "." || n == ".." || n == "DUX.INI") << n;
        }
        closedir(d);
    }
}
