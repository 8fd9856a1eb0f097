// The loader on real files through the real profile engine: every row of the
// validation table accepted and refused, the reports and defaults, the
// extensions that stay untouched when missing, values too long for their
// field, and the failed loads with their question and its answers.
#include "tests/configurator/support.h"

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

// A file too large to load counts as missing, and Yes writes over it.
TEST_F(LoaderTest, FileTooLargeIsReplacedOnYes)
{
    WriteWholeFile("DUX.INI", "[GENERAL]\r\n" + std::string(65500, ';') + "\r\n");
    FakeConsoleStart("Y");
    load_configuration();
    EXPECT_EQ(FakeConsoleOutput(), std::string(NOT_FOUND_QUESTION) + "Y");
    EXPECT_EQ(ReadWholeFile("DUX.INI").size(), 18369u);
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
