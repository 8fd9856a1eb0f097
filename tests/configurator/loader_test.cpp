// The loader on real files through the real profile engine: every row of the
// validation table accepted and refused, the reports and defaults, the
// extensions that stay untouched when missing, values too long for their
// field, and the failed loads with their question and its answers, the copy
// of an unloadable file kept before the default file replaces it.
#include "tests/configurator/support.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

// The valid file every single-value case starts from; one line per
// parameter, in catalogue order, each replaceable.
static const char* const base_lines[PARAM_COUNT] = {
    "OnErrorDo = Abort",
    "InputFileExtension = HP",
    "OutputFileExtension = OPT",
    "MaximumMemoryUsageInKb = 4096",
    "DontRaisePenIfCloserThan = 0.3",
    "Baud = 19200",
    "DataBits = 8",
    "Parity = None",
    "StopBits = 2",
    "FlowControl = CTS",
    "Xon/XoffWaitForDCD = NO",
    "PS2Model = YES",
};

// DUX.INI text with parameter INDEX's line replaced by LINE (null: no line).
static std::string BuildFile(int index, const char* line)
{
    std::string text;
    for (int i = 0; i < PARAM_COUNT; i++) {
        if (i == PARAM_ON_ERROR_DO)
            text += "[GENERAL]\r\n";
        if (i == PARAM_MAXIMUM_MEMORY_USAGE_IN_KB)
            text += "[OPTIMIZATION]\r\n";
        if (i == PARAM_BAUD)
            text += "[PLOTTERCOMMUNICATION]\r\n";
        const char* chosen = i == index ? line : base_lines[i];
        if (chosen)
            text += std::string(chosen) + "\r\n";
    }
    return text;
}

// The two-line report of parameter INDEX.
static std::string Report(ParameterIndex index)
{
    const Parameter* p = &parameter_table[index];
    return std::string("\n") + p->message_name + " parameter in " + p->section +
           " section is invalid or not found.\nUsing default" + (p->numeric_message ? "" : ".");
}

struct LoadCase {
    ParameterIndex index;
    const char* line; // null: the key is missing
    bool reported;
    const char* stored; // the value as the saver would hand it over
};

static const LoadCase load_cases[] = {
    {PARAM_ON_ERROR_DO, "OnErrorDo = copy original", false, "copy original"},
    {PARAM_ON_ERROR_DO, "OnErrorDo =    Prompt   ", false, "Prompt"},
    {PARAM_ON_ERROR_DO, "onerrordo=CoNtInUe", false, "CoNtInUe"},
    {PARAM_ON_ERROR_DO, "OnErrorDo = PromptX", true, "PROMPT"},
    {PARAM_ON_ERROR_DO, "OnErrorDo = Prom", true, "PROMPT"},
    {PARAM_ON_ERROR_DO, "OnErrorDo =", true, "PROMPT"},
    {PARAM_ON_ERROR_DO, nullptr, true, "PROMPT"},
    {PARAM_ON_ERROR_DO,
     "OnErrorDo = c o p y o r i g i n a l                                                     "
     "                                                       x",
     true, "PROMPT"},
    {PARAM_INPUT_FILE_EXTENSION, "InputFileExtension = PLT", false, "PLT"},
    {PARAM_INPUT_FILE_EXTENSION, "InputFileExtension =", false, ""},
    {PARAM_INPUT_FILE_EXTENSION, "InputFileExtension = A B", false, "A B"},
    {PARAM_INPUT_FILE_EXTENSION, "InputFileExtension = ABCD", true, "   "},
    {PARAM_OUTPUT_FILE_EXTENSION, "OutputFileExtension = dux", false, "dux"},
    {PARAM_OUTPUT_FILE_EXTENSION, "OutputFileExtension = ABCD", true, "DUX"},
    {PARAM_MAXIMUM_MEMORY_USAGE_IN_KB, "MaximumMemoryUsageInKb = 123456", false, "123456"},
    {PARAM_MAXIMUM_MEMORY_USAGE_IN_KB, "MaximumMemoryUsageInKb = -5", false, "-5"},
    {PARAM_MAXIMUM_MEMORY_USAGE_IN_KB, "MaximumMemoryUsageInKb = 12kb", false, "12"},
    {PARAM_MAXIMUM_MEMORY_USAGE_IN_KB, "MaximumMemoryUsageInKb = kb12", true, "99999"},
    {PARAM_MAXIMUM_MEMORY_USAGE_IN_KB, "MaximumMemoryUsageInKb =", true, "99999"},
    {PARAM_MAXIMUM_MEMORY_USAGE_IN_KB, "MaximumMemoryUsageInKb = 4294967396", true, "99999"},
    {PARAM_MAXIMUM_MEMORY_USAGE_IN_KB, nullptr, true, "99999"},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "DontRaisePenIfCloserThan = 0.025", false, "0.025"},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "DontRaisePenIfCloserThan =", false, "0."},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "DontRaisePenIfCloserThan = 1 2 . 5", false, "12.5"},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "DontRaisePenIfCloserThan = 2147483647", false,
     "2147483647."},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "DontRaisePenIfCloserThan = 2147483648", true, "0."},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "DontRaisePenIfCloserThan = 4294967301", true, "0."},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "DontRaisePenIfCloserThan = 99999999999.25", true, "0."},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "DontRaisePenIfCloserThan = 5mm", true, "0."},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "DontRaisePenIfCloserThan = -1", true, "0."},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, nullptr, true, "0."},
    {PARAM_BAUD, "Baud = 9600.0", false, "9600"},
    {PARAM_BAUD, "Baud = 38400", false, "38400"},
    {PARAM_BAUD, "Baud = 9601", true, "9600"},
    {PARAM_BAUD, "Baud = fast", true, "9600"},
    {PARAM_BAUD, nullptr, true, "9600"},
    {PARAM_DATA_BITS, "DataBits = 7", false, "7"},
    {PARAM_DATA_BITS, "DataBits = 9", true, "7"},
    {PARAM_PARITY, "Parity = even", false, "even"},
    {PARAM_PARITY, "Parity = O d d", false, "O d d"},
    {PARAM_PARITY, "Parity = Even ; remark", true, "EVEN"},
    {PARAM_PARITY, "Parity = Mark", true, "EVEN"},
    {PARAM_STOP_BITS, "StopBits = 1", false, "1"},
    {PARAM_STOP_BITS, "StopBits = 3", true, "1"},
    {PARAM_STOP_BITS, "StopBits = 0", true, "1"},
    {PARAM_FLOW_CONTROL, "FlowControl = xon/xoff", false, "xon/xoff"},
    {PARAM_FLOW_CONTROL, "FlowControl = D S R", false, "D S R"},
    {PARAM_FLOW_CONTROL, "FlowControl = X O N / X O F F", false, "XON/XOFF"},
    {PARAM_FLOW_CONTROL, "FlowControl = RTS", true, "DSR"},
    {PARAM_XON_XOFF_WAIT_FOR_DCD, "Xon/XoffWaitForDCD = yes", false, "yes"},
    {PARAM_XON_XOFF_WAIT_FOR_DCD, "XON/XOFFWAITFORDCD = Y E S", false, "YES"},
    {PARAM_XON_XOFF_WAIT_FOR_DCD, "Xon/XoffWaitForDCD = maybe", true, "YES"},
    {PARAM_XON_XOFF_WAIT_FOR_DCD, nullptr, true, "YES"},
    {PARAM_PS2_MODEL, "PS2Model = N O", false, "N O"},
    {PARAM_PS2_MODEL, "PS2Model = no", false, "no"},
    {PARAM_PS2_MODEL, "PS2Model = 1", true, "NO"},
};

class LoaderTest : public ConfiguratorTest
{
};

// Each case changes one line of a valid file: only that parameter differs
// from the base, reported or not as the table says.
TEST_F(LoaderTest, ChecksEveryParameterAsTheTableSays)
{
    for (const LoadCase& c : load_cases) {
        SCOPED_TRACE(c.line ? c.line : "(missing)");
        WriteWholeFile("DUX.INI", BuildFile(c.index, c.line));
        memset(&config_record, 0, sizeof config_record);
        FakeConsoleStart("");
        EXPECT_EQ(load_configuration(), 0);
        EXPECT_EQ(FakeConsoleOutput(), c.reported ? Report(c.index) : "");
        EXPECT_EQ(ValueText(c.index), c.stored);
        ProfileClose(0, nullptr);
    }
}

// A spread-out word longer than its field is kept in its plain spelling.
TEST_F(LoaderTest, WordTooLongForItsFieldIsStoredInItsPlainSpelling)
{
    std::string spread = "OnErrorDo = ";
    for (const char* c = "COPYORIGINAL"; *c; c++)
        spread += std::string(1, *c) + "       ";
    ASSERT_GT(spread.size() - 12, sizeof config_record.OnErrorDo);
    WriteWholeFile("DUX.INI", BuildFile(PARAM_ON_ERROR_DO, spread.c_str()));
    load_configuration();
    EXPECT_EQ(FakeConsoleOutput(), "");
    EXPECT_STREQ(config_record.OnErrorDo, "COPYORIGINAL");
    // A spread word that fits is kept as written.
    ProfileClose(0, nullptr);
    WriteWholeFile("DUX.INI", BuildFile(PARAM_ON_ERROR_DO, "OnErrorDo = C o p y O r i g i n a l"));
    load_configuration();
    EXPECT_STREQ(config_record.OnErrorDo, "C o p y O r i g i n a l");
}

// Missing extension keys print nothing and leave the fields as they were.
TEST_F(LoaderTest, MissingExtensionsLeaveTheFieldsUntouched)
{
    WriteWholeFile("DUX.INI", Fixture("load/no_extensions.ini"));
    strcpy(config_record.InputFileExtension, "IN");
    strcpy(config_record.OutputFileExtension, "OUT");
    load_configuration();
    EXPECT_EQ(FakeConsoleOutput(), "");
    EXPECT_STREQ(config_record.InputFileExtension, "IN");
    EXPECT_STREQ(config_record.OutputFileExtension, "OUT");
    EXPECT_STREQ(config_record.OnErrorDo, "Continue");
}

// A file whose every value is wrong (the extensions present and too long):
// twelve reports, twelve defaults.
TEST_F(LoaderTest, AllInvalidGivesEveryReportAndDefault)
{
    WriteWholeFile("DUX.INI", Fixture("load/all_invalid.ini"));
    load_configuration();
    std::string expected;
    for (int i = 0; i < PARAM_COUNT; i++)
        expected += Report((ParameterIndex)i);
    EXPECT_EQ(FakeConsoleOutput(), expected);
    static const char* const defaults[PARAM_COUNT] = {
        "PROMPT", "   ", "DUX", "99999", "0.", "9600", "7", "EVEN", "1", "DSR", "YES", "NO"};
    for (int i = 0; i < PARAM_COUNT; i++)
        EXPECT_EQ(ValueText((ParameterIndex)i), defaults[i]) << i;
    EXPECT_EQ(config_record.DontRaisePenIfCloserThan.sign, 1);
}

static const char NOT_FOUND_QUESTION[] =
    "\nDUX.INI configuration file not found."
    "\r                                                                            "
    "\rDo you want to create the default DUX.INI file? (Y/N):  Y\b";

// No file: Enter (and y) create the default file, which loads without a report.
TEST_F(LoaderTest, MissingFileIsCreatedOnYes)
{
    for (const char* keys : {"\r", "y"}) {
        SCOPED_TRACE(keys);
        unlink("DUX.INI");
        memset(&config_record, 0, sizeof config_record);
        FakeConsoleStart(keys);
        EXPECT_EQ(load_configuration(), 0);
        EXPECT_EQ(FakeConsoleOutput(),
                  std::string(NOT_FOUND_QUESTION) + (keys[0] == 'y' ? "y" : ""));
        EXPECT_EQ(ReadWholeFile("DUX.INI").size(), 18369u);
        EXPECT_STREQ(config_record.OnErrorDo, "Prompt");
        EXPECT_STREQ(config_record.InputFileExtension, "");
        EXPECT_EQ(ValueText(PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN), "0.");
        ProfileClose(0, nullptr);
    }
}

// Answers other than Y end the run with exit code 1; Esc says why.
TEST_F(LoaderTest, MissingFileRefusedOrEscEndsTheRun)
{
    FakeConsoleMirror(true);
    FakeConsoleStart("n");
    EXPECT_EXIT(load_configuration(), ::testing::ExitedWithCode(1), "file not found");
    FakeConsoleStart("\x1b");
    EXPECT_EXIT(load_configuration(), ::testing::ExitedWithCode(1),
                "\nStopped by the operator\\.$");
    // An unlisted letter is ignored; N after it still refuses.
    FakeConsoleStart("qN");
    EXPECT_EXIT(load_configuration(), ::testing::ExitedWithCode(1), "Y\bq\bN$");
    EXPECT_FALSE(PathExists("DUX.INI"));
}

// What a case puts beside DUX.INI before the run: a file, a symbolic link
// (to TARGET), or nothing more.
struct Planted {
    const char* name;
    const char* link_to; // null: a small file of its own
};

struct KeepCase {
    const char* what;
    const char* file_name; // DUX.INI or a letter-case variant
    std::string text;      // its bytes, which do not load
    mode_t mode;           // its mode bits
    bool locked;           // a child process holds its lock throughout
    std::vector<Planted> planted;
    const char* kept_as;  // the name the copy must get
    bool default_written; // the default file replaced it
};

static const std::string VALID_TEXT = "[GENERAL]\r\nOnErrorDo = Abort\r\n; mine\r\n";
static const std::string KEY_FIRST = "Version=1.0\r\n[GENERAL]\r\nOnErrorDo = Abort\r\n";
static const std::string TOO_LARGE = "[GENERAL]\r\n" + std::string(65500, ';') + "\r\n";

static const KeepCase keep_cases[] = {
    {"key before the first header", "DUX.INI", KEY_FIRST, 0644, false, {}, "DUX.old", true},
    {"65,500 bytes", "DUX.INI", TOO_LARGE, 0600, false, {}, "DUX.old", true},
    {"setgid bit not copied", "DUX.INI", KEY_FIRST, 02640, false, {}, "DUX.old", true},
    {"lock held by a child", "DUX.INI", VALID_TEXT, 0644, true, {}, "DUX.old", false},
    {"letter-case variant", "dux.ini", KEY_FIRST, 0644, false, {}, "DUX.old", true},
    {"DUX.old taken", "DUX.INI", KEY_FIRST, 0644, false, {{"DUX.old", nullptr}}, "DUX.old1", true},
    {"links and variants taken",
     "DUX.INI",
     TOO_LARGE,
     0644,
     false,
     {{"victim", nullptr}, {"DUX.old", "victim"}, {"dux.OLD1", nullptr}, {"DUX.old2", "nowhere"}},
     "DUX.old3",
     true},
};

static const char PLANTED_TEXT[] = "planted\r\n";

// Holds the lock of PATH in a child process until the returned pipe is closed.
static pid_t HoldLock(const char* path, int* release)
{
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(done[1]);
        int fd = open(path, O_RDWR);
        char byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
        if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) < 0)
            _exit(2);
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1 || byte != 'L')
        ADD_FAILURE() << "the child did not take the lock";
    close(ready[0]);
    *release = done[1];
    return child;
}

// The names in the current directory, sorted.
static std::vector<std::string> DirectoryNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An existing DUX.INI that does not load: Enter at the question first keeps
// its exact bytes under a name no save touches, says so, then writes the
// default file. Nothing planted beside it is opened or followed.
TEST_F(LoaderTest, UnloadableFileIsKeptBeforeTheDefaultReplacesIt)
{
    for (const KeepCase& c : keep_cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : DirectoryNames())
            RemoveTree(name);
        WriteWholeFile(c.file_name, c.text);
        ASSERT_EQ(chmod(c.file_name, c.mode), 0);
        std::vector<std::string> expected_names = {c.file_name, c.kept_as};
        for (const Planted& p : c.planted) {
            if (p.link_to)
                ASSERT_EQ(symlink(p.link_to, p.name), 0);
            else
                WriteWholeFile(p.name, PLANTED_TEXT);
            expected_names.push_back(p.name);
        }
        std::sort(expected_names.begin(), expected_names.end());
        int release = -1;
        pid_t holder = c.locked ? HoldLock(c.file_name, &release) : 0;
        memset(&config_record, 0, sizeof config_record);
        FakeConsoleStart("\r");
        EXPECT_EQ(load_configuration(), 0);
        if (holder > 0) {
            close(release);
            waitpid(holder, nullptr, 0);
        }
        ProfileClose(0, nullptr);

        std::string said =
            std::string(NOT_FOUND_QUESTION) + "\nThe old DUX.INI was kept as " + c.kept_as + ".";
        const std::string& out = FakeConsoleOutput();
        EXPECT_EQ(out.substr(0, said.size()), said);
        EXPECT_EQ(ReadWholeFile(c.kept_as), c.text);
        struct stat kept;
        ASSERT_EQ(stat(c.kept_as, &kept), 0);
        EXPECT_EQ(kept.st_mode & 07777, c.mode & 0777);
        std::string now = ReadWholeFile(c.file_name);
        if (c.default_written) {
            EXPECT_EQ(out, said);
            EXPECT_EQ(now.size(), 18369u);
        } else {
            EXPECT_NE(out.find("\nDUX.INI file can not be created."), std::string::npos) << out;
            EXPECT_EQ(now, c.text);
        }
        for (const Planted& p : c.planted) {
            if (!p.link_to) {
                EXPECT_EQ(ReadWholeFile(p.name), PLANTED_TEXT) << p.name;
            }
        }
        EXPECT_EQ(DirectoryNames(), expected_names);
    }
}

// No DUX.INI at all: nothing to keep, nothing said about it.
TEST_F(LoaderTest, NothingIsKeptWhenThereIsNoFile)
{
    FakeConsoleStart("\r");
    load_configuration();
    EXPECT_EQ(FakeConsoleOutput(), NOT_FOUND_QUESTION);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"DUX.INI"});
}

// Runs the loader with Enter at the question as an unprivileged user (root
// creates files in any directory); what it printed comes back.
static std::string LoadAsUnprivilegedUser()
{
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        const uid_t nobody = 65534;
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(2);
        FakeConsoleStart("\r");
        load_configuration();
        const std::string& said = FakeConsoleOutput();
        _exit(write(out[1], said.data(), said.size()) == (ssize_t)said.size() ? 0 : 3);
    }
    close(out[1]);
    std::string said;
    char chunk[4096];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0)
        said.append(chunk, (size_t)n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return said;
}

// When no copy can be made (a directory where the user may not create a
// file), no default file is written: the file stays as it is and the loader
// says the file cannot be created.
TEST_F(LoaderTest, NoDefaultFileWhenTheCopyCannotBeMade)
{
    WriteWholeFile("DUX.INI", KEY_FIRST);
    ASSERT_EQ(chmod("DUX.INI", 0666), 0);
    ASSERT_EQ(chown(".", 65534, 65534), 0);
    ASSERT_EQ(chmod(".", 0555), 0);
    std::string said = LoadAsUnprivilegedUser();
    ASSERT_EQ(chmod(".", 0700), 0);
    std::string expected = std::string(NOT_FOUND_QUESTION) +
                           "\nDUX.INI file can not be created. Disk may be write protected.";
    EXPECT_EQ(said.substr(0, expected.size()), expected);
    EXPECT_EQ(said.find("kept"), std::string::npos);
    EXPECT_EQ(said.find("Unable to"), std::string::npos);
    EXPECT_EQ(ReadWholeFile("DUX.INI"), KEY_FIRST);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"DUX.INI"});
}

// The default file cannot be written: the second load fails too, ten
// parameters take their defaults and the extensions stay empty.
TEST_F(LoaderTest, FailedSecondLoadReportsAllButTheExtensions)
{
    ASSERT_EQ(mkdir("DUX.INI", 0755), 0);
    FakeConsoleStart("\r");
    EXPECT_EQ(load_configuration(), 0);
    std::string expected = std::string(NOT_FOUND_QUESTION) + "\nUnable to open DUX.INI file" +
                           "\nDUX.INI file can not be created. Disk may be write protected.";
    for (int i = 0; i < PARAM_COUNT; i++) {
        if (i != PARAM_INPUT_FILE_EXTENSION && i != PARAM_OUTPUT_FILE_EXTENSION)
            expected += Report((ParameterIndex)i);
    }
    EXPECT_EQ(FakeConsoleOutput(), expected);
    EXPECT_STREQ(config_record.InputFileExtension, "");
    EXPECT_STREQ(config_record.OutputFileExtension, "");
    EXPECT_EQ(config_record.Baud, 9600);
}

// A read-only file that cannot be loaded is neither loaded nor overwritten.
TEST_F(LoaderTest, ReadOnlyUnloadableFileIsLeftAlone)
{
    std::string big = "[GENERAL]\r\n" + std::string(70000, ';') + "\r\n";
    WriteWholeFile("DUX.INI", big);
    ASSERT_EQ(chmod("DUX.INI", 0444), 0);
    FakeConsoleStart("\r");
    load_configuration();
    EXPECT_NE(FakeConsoleOutput().find("\nUnable to open DUX.INI file"
                                       "\nDUX.INI file can not be created."),
              std::string::npos);
    EXPECT_EQ(ReadWholeFile("DUX.INI"), big);
}
