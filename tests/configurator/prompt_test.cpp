// The prompts and the parameter editor with scripted keys: Enter and letter
// case, Backspace, the 100-character line, rejected values asked again,
// Esc at every kind of prompt, help screens, status lines that must stay
// inside the line buffer, and the main routine's run over a real file.
#include "tests/configurator/support.h"

// Every question in these tests starts by blanking its line with this string, so finding it in the
// output marks one more asking. The prompt text that follows brings its own "\r" to return to the
// first column.
static const std::string CLEAR = "\r" + std::string(76, ' ');

class PromptTest : public ConfiguratorTest
{
};

// The default letter is printed first and a "\b" puts the cursor back on it, so a typed letter
// overwrites it and Enter leaves it standing. An accepted letter ends the prompt at once, without
// Enter.
TEST_F(PromptTest, ChoiceTakesEnterAsTheFirstLetterAndIgnoresCase)
{
    struct Case {
        const char* keys;
        char answer;
        const char* echoed; // what follows "\b" after the default letter
    };
    // In the fourth case x and 9 are echoed and stepped back over, while the control byte 1 echoes
    // nothing but still causes its "\b". That literal is split because "\x01c" would be read as a
    // single hex escape.
    static const Case cases[] = {
        {"\r", 'P', "\b"},
        {"a", 'A', "\ba"},
        {"O", 'O', "\bO"},
        {"x9\x01"
         "c",
         'C', "\bx\b9\b\bc"},
        {"\0a", 'A', "\b\ba"},
    };
    for (const Case& c : cases) {
        // strlen would give 0 for the case that starts with a 0 byte, so its two bytes are counted
        // by hand. The 0 byte then reaches the prompt as an unlisted key.
        std::string keys(c.keys, c.keys[0] ? strlen(c.keys) : 2);
        FakeConsoleStart(keys);
        char answer = 0;
        EXPECT_EQ(choice_prompt("Pick:", "PACO", &answer), 0);
        EXPECT_EQ(answer, c.answer) << c.keys;
        EXPECT_EQ(FakeConsoleOutput(), CLEAR + "\rPick: P" + c.echoed);
        EXPECT_EQ(FakeConsoleKeysLeft(), 0u);
    }
}

TEST_F(PromptTest, LineEditsWithBackspaceAndAsksAgainWhenTooLong)
{
    char text[4] = "old";
    // The first Backspace meets an empty line and must print nothing. The later one rubs out the b
    // with "\b \b", which leaves a and c as the value; the earlier content "old" plays no part.
    FakeConsoleStart("\bab\bc\r");
    EXPECT_EQ(line_prompt("Ext= ", text, 3), 0);
    EXPECT_STREQ(text, "ac");
    EXPECT_EQ(FakeConsoleOutput(), CLEAR + "\rExt= ab\b \bc");

    // Four letters: the length is checked only once the line is complete.
    FakeConsoleStart("abcd\rxy\r");
    line_prompt("Ext= ", text, 3);
    EXPECT_STREQ(text, "xy");
    // The refusal prints no message: the only sign of it is the same question on a freshly blanked
    // line.
    EXPECT_EQ(FakeConsoleOutput(), CLEAR + "\rExt= abcd" + CLEAR + "\rExt= xy");

    // The empty line is a value.
    FakeConsoleStart("\r");
    line_prompt("Ext= ", text, 3);
    EXPECT_STREQ(text, "");

    // A 0 byte is kept but ends the text.
    FakeConsoleStart(std::string("a\0b\r", 4));
    line_prompt("Ext= ", text, 3);
    EXPECT_STREQ(text, "a");
}

TEST_F(PromptTest, HundredCharacterLineEndsWithoutEnter)
{
    // Room for the 100 characters and the terminating 0.
    char text[101];
    FakeConsoleStart(std::string(100, 'z') + "rest");
    line_prompt("Long: ", text, 100);
    EXPECT_EQ(std::string(text), std::string(100, 'z'));
    // Of the 104 scripted keys the prompt takes 100 and stops by itself, so "rest" must still be
    // unread.
    EXPECT_EQ(FakeConsoleKeysLeft(), 4u);

    // The number prompt converts such a line like any other.
    int32_t number = 0;
    // The digit and 99 blanks make exactly 100 characters, so the line ends without Enter and the
    // trailing blanks must not spoil the 7.
    FakeConsoleStart("7" + std::string(99, ' '));
    number_prompt("N: ", &number, 0, 99999);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(FakeConsoleKeysLeft(), 0u);
}

TEST_F(PromptTest, NumberAsksAgainForNoNumberAndOutOfRange)
{
    int32_t number = 5;
    // Five lines are refused: no digits, empty, above 99999, below 0, and 4294967338, which is
    // 2^32 + 42 and would turn into 42 if cut to 32 bits. The last line shows that a leading blank
    // and trailing text are accepted.
    FakeConsoleStart("abc\r\r100000\r-1\r4294967338\r 42x\r");
    EXPECT_EQ(number_prompt("N: ", &number, 0, 99999), 0);
    EXPECT_EQ(number, 42);
    std::string output = FakeConsoleOutput();
    size_t count = 0;
    for (size_t at = output.find(CLEAR); at != std::string::npos; at = output.find(CLEAR, at + 1))
        count++;
    // Five refusals and one acceptance make six questions. The value alone would not prove this,
    // because a wrapped 4294967338 also gives 42; it would be accepted at the fifth question and
    // leave keys unread.
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(FakeConsoleKeysLeft(), 0u);
}

TEST_F(PromptTest, DecimalAsksAgainForSignRangeWrapAndBadText)
{
    DecimalValue value = {1, "9", 1};
    // Refused in turn are a negative number, one above the range, 2^32 + 5 (which would wrap to
    // 5), two decimal points, a trailing unit and 21 digits. Unlike the number prompt, this one
    // does not accept text after the number.
    FakeConsoleStart("-1\r100000\r4294967301\r1.2.3\r5mm\r123456789012345678901\r0.025\r");
    EXPECT_EQ(decimal_prompt("D: ", &value, 0, 99999), 0);
    EXPECT_EQ(value.whole, 0);
    EXPECT_STREQ(value.fraction, "025");
    EXPECT_EQ(value.sign, 1);
    EXPECT_EQ(FakeConsoleKeysLeft(), 0u);

    // The whole part sits on the upper limit and is accepted although the fraction takes the value
    // above it. Of the twelve fraction digits the first nine are kept, cut off without rounding.
    FakeConsoleStart("99999.123456789999\r");
    decimal_prompt("D: ", &value, 0, 99999);
    EXPECT_EQ(value.whole, 99999);
    EXPECT_STREQ(value.fraction, "123456789");

    // A number without a point must empty the fraction, or the digits of the previous entry would
    // remain.
    FakeConsoleStart("5\r");
    decimal_prompt("D: ", &value, 0, 99999);
    EXPECT_EQ(value.whole, 5);
    EXPECT_STREQ(value.fraction, "");
}

TEST_F(PromptTest, EscEndsTheRunAtEveryKindOfPrompt)
{
    // EXPECT_EXIT runs its statement in a child process and matches the pattern against that
    // child's standard error, so the output collected in the child's memory could not be checked.
    // FakeConsoleStart leaves the mirror on, so one call serves all the cases below.
    FakeConsoleMirror(true);
    char answer;
    char text[4];
    int32_t number;
    DecimalValue value;
    FakeConsoleStart("\x1b");
    EXPECT_EXIT(choice_prompt("Q", "YN", &answer), ::testing::ExitedWithCode(1),
                "\nStopped by the operator\\.$");
    // The pattern includes "ab" to show that what was typed stays on the screen and the message
    // starts on a new line.
    FakeConsoleStart("ab\x1b");
    EXPECT_EXIT(line_prompt("L", text, 3), ::testing::ExitedWithCode(1),
                "ab\nStopped by the operator\\.$");
    FakeConsoleStart("12\x1b");
    EXPECT_EXIT(number_prompt("N", &number, 0, 9), ::testing::ExitedWithCode(1),
                "\nStopped by the operator\\.$");
    FakeConsoleStart("1.\x1b");
    EXPECT_EXIT(decimal_prompt("D", &value, 0, 9), ::testing::ExitedWithCode(1),
                "\nStopped by the operator\\.$");
    // The c answers the status line with Change, so Esc arrives at the inner question for the new
    // value.
    FakeConsoleStart("c\x1b");
    EXPECT_EXIT(edit_parameter(PARAM_PARITY), ::testing::ExitedWithCode(1),
                "\nStopped by the operator\\.$");
}

class EditorTest : public ConfiguratorTest
{
};

// One run of the editor on one parameter. The first key answers the status line (Enter or n for
// Next, c for Change); after a change the status line returns, so a further Next is needed to
// leave.
struct EditCase {
    ParameterIndex index;
    const char* keys;
    const char* before; // the value text to start from (written by the test)
    const char* after;
    const char* final_line;
};

// For example, "c\r\r" on OnErrorDo opens the change, takes the default Prompt with the first
// Enter and leaves with the second. In "c100000\r4096\r\r" the first number is refused, the second
// is stored and the last Enter leaves. The screen label XonXoffWaitForDCD has no slash, unlike the
// key in the file.
static const EditCase edit_cases[] = {
    {PARAM_ON_ERROR_DO, "\r", "ABORT", "ABORT", "\rOnErrorDo = ABORT"},
    {PARAM_ON_ERROR_DO, "c\r\r", "ABORT", "Prompt", "\rOnErrorDo = Prompt"},
    {PARAM_ON_ERROR_DO, "Cc\r", "ABORT", "CopyOriginal", "\rOnErrorDo = CopyOriginal"},
    {PARAM_ON_ERROR_DO, "co\r", "ABORT", "Continue", "\rOnErrorDo = Continue"},
    {PARAM_INPUT_FILE_EXTENSION, "c\rn", "HP", "", "\rInputFileExtension = "},
    {PARAM_INPUT_FILE_EXTENSION, "cabcd\rplt\r\r", "HP", "plt", "\rInputFileExtension = plt"},
    {PARAM_OUTPUT_FILE_EXTENSION, "cOPT\r\r", "DUX", "OPT", "\rOutputFileExtension = OPT"},
    // A control byte cannot be kept in DUX.INI: the prompt asks again.
    {PARAM_OUTPUT_FILE_EXTENSION, "cA\x1a\rOPT\r\r", "DUX", "OPT", "\rOutputFileExtension = OPT"},
    {PARAM_INPUT_FILE_EXTENSION, "c\x1a\r\t\rH\x01\rHP\x7f\rHP\r\r", "PLT", "HP",
     "\rInputFileExtension = HP"},
    {PARAM_MAXIMUM_MEMORY_USAGE_IN_KB, "c100000\r4096\r\r", "99999", "4096",
     "\rMaximumMemoryUsageInKb = 4096"},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "c0.025\r\r", "0.", "0.025",
     "\rDontRaisePenIfCloserThan = 0.025"},
    {PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN, "c5\r\r", "0.", "5.", "\rDontRaisePenIfCloserThan = 5."},
    {PARAM_BAUD, "c9601\r19200\r\r", "9600", "19200", "\rBaud = 19200"},
    {PARAM_DATA_BITS, "c9\r8\rN", "7", "8", "\rDataBits = 8"},
    {PARAM_PARITY, "c\r\r", "none", "Even", "\rParity = Even"},
    {PARAM_PARITY, "co\r", "none", "Odd", "\rParity = Odd"},
    {PARAM_STOP_BITS, "c3\r0\r2\r\r", "1", "2", "\rStopBits = 2"},
    {PARAM_FLOW_CONTROL, "cx\r", "DSR", "Xon/Xoff", "\rFlowControl = Xon/Xoff"},
    {PARAM_FLOW_CONTROL, "cd\r", "DSR", "DCD", "\rFlowControl = DCD"},
    {PARAM_XON_XOFF_WAIT_FOR_DCD, "cn\r", "YES", "NO", "\rXonXoffWaitForDCD = NO"},
    {PARAM_PS2_MODEL, "c\r\r", "NO", "YES", "\rPS2Model = YES"},
};

// Puts the text form VALUE (as ValueText shows it) into the parameter.
static void SetValue(ParameterIndex index, const char* value)
{
    // Writes through the pointers of the parameter table, choosing the member by kind. The plain
    // atoi is enough because the number rows start from digits only, and snprintf keeps a text
    // within its field.
    const Parameter* p = &parameter_table[index];
    if (p->kind == KIND_NUMBER)
        *p->number = atoi(value);
    else if (p->kind == KIND_DECIMAL)
        parse_decimal(value, p->decimal);
    else
        snprintf(p->text, p->text_size, "%s", value);
}

TEST_F(EditorTest, ChangesAreCheckedAndTheFinalLineShowsTheValue)
{
    for (const EditCase& c : edit_cases) {
        SCOPED_TRACE(c.keys);
        SetValue(c.index, c.before);
        FakeConsoleStart(c.keys);
        EXPECT_EQ(edit_parameter(c.index), 0);
        EXPECT_EQ(ValueText(c.index), c.after);
        EXPECT_EQ(FakeConsoleKeysLeft(), 0u);
        std::string tail = CLEAR + c.final_line;
        const std::string& out = FakeConsoleOutput();
        // Must stop the test here: with a shorter output the unsigned subtraction below would wrap
        // and substr would throw.
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
        EXPECT_EQ(out[0], '\n');
    }
}

TEST_F(EditorTest, StatusLineShowsTheCurrentValue)
{
    config_record.Baud = 9600;
    FakeConsoleStart("\r");
    edit_parameter(PARAM_BAUD);
    // Enter echoes nothing, so the blanking follows the "N\b" directly. The final line then
    // replaces the status line and shows the value without the menu.
    EXPECT_EQ(FakeConsoleOutput(),
              "\n" + CLEAR +
                  "\r\rBaud = 9600                                (N)ext,(C)hange,(H)elp:  N\b" +
                  CLEAR + "\rBaud = 9600");
}

TEST_F(EditorTest, HelpShowsTheScreenAndTheStatusLineAgain)
{
    strcpy(config_record.Parity, "EVEN");
    FakeConsoleStart("hH\r");
    edit_parameter(PARAM_PARITY);
    const std::string& out = FakeConsoleOutput();
    std::string clear80 = "\r" + std::string(80, ' ') + "\r";
    // The syntax line has 24 characters and is padded with blanks to the screen's width of 60.
    std::string first = "Parity = [None Odd Even]" + std::string(60 - 24, ' ') + "\r\n";
    size_t at = out.find(clear80 + first);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(out.find(clear80 + first, at + 1), std::string::npos);
    std::string status = "\rParity = EVEN                               (N)ext";
    size_t shown = 0;
    for (size_t p = out.find(status); p != std::string::npos; p = out.find(status, p + 1))
        shown++;
    // The status line appears once at the start and once after each of the two help screens. The
    // final line is not counted, as it lacks the "(N)ext" part of the search text.
    EXPECT_EQ(shown, 3u);
}

TEST_F(EditorTest, EveryHelpScreenHasItsSizeAndSyntaxLine)
{
    struct Shape {
        int lines;
        int width;
        const char* first;
    };
    static const Shape shapes[PARAM_COUNT] = {
        {20, 79, "OnErrorDo = [Prompt Abort CopyOriginal Continue]"},
        {14, 61, "InputFileExtension = {any file extension, up to 3 characters}"},
        {17, 62, "OutputFileExtension = {any file extension, up to 3 characters}"},
        {6, 61, "MaximumMemoryUsageInKb = [0 ... 99999]"},
        {14, 68, "DontRaisePenIfCloserThan = {positive decimal number, in millimeters}"},
        {6, 56, "Baud = [38400 19200 9600 4800 2400 1200 600 300]"},
        {6, 58, "DataBits = [7 or 8]"},
        {6, 60, "Parity = [None Odd Even]"},
        {6, 58, "StopBits = [1 or 2]"},
        {16, 62, "FlowControl = [Xon/Xoff CTS DSR DCD]"},
        {10, 59, "Xon/XoffWaitForDCD = [YES NO]"},
        {9, 58, "PS2Model = [YES NO]"},
    };
    for (int i = 0; i < PARAM_COUNT; i++) {
        // Clears the previous screen from the output. The script is empty because printing a help
        // screen needs no key.
        FakeConsoleStart("");
        print_help_screen((ParameterIndex)i);
        const std::string& out = FakeConsoleOutput();
        // The width excludes the "\r\n" pair. The Parity screen, for instance, has 6 lines of 60 +
        // 2 bytes, 372 in all, so line l starts at l * 62.
        size_t line_size = (size_t)shapes[i].width + 2;
        ASSERT_EQ(out.size(), line_size * shapes[i].lines) << i;
        for (int l = 0; l < shapes[i].lines; l++)
            EXPECT_EQ(out.substr(l * line_size + shapes[i].width, 2), "\r\n") << i << " " << l;
        EXPECT_EQ(out.substr(0, strlen(shapes[i].first)), shapes[i].first);
        EXPECT_NE(out[strlen(shapes[i].first) - 1], ' ');
    }
}

// A long OnErrorDo value never runs the status line past the line buffer.
TEST_F(EditorTest, LongValueStaysInsideTheLineBuffer)
{
    // Fills all but the last byte of the field, which is left for the terminating 0.
    memset(config_record.OnErrorDo, 'W', sizeof config_record.OnErrorDo - 1);
    FakeConsoleStart("\r");
    edit_parameter(PARAM_ON_ERROR_DO);
    EXPECT_LT(strlen(line_buffer), sizeof line_buffer);
    EXPECT_NE(FakeConsoleOutput().find("\rOnErrorDo = " + std::string(79, 'W')), std::string::npos);
}

// The main routine over a file: banner, headers, save question, verdict.
TEST_F(EditorTest, MainRunsFromBannerToTheFinalKey)
{
    WriteWholeFile("DUX.INI", Fixture("load/no_extensions.ini"));
    // Twelve Enters pass the twelve parameters unchanged, n refuses the save and x answers the
    // closing request for a key. A file that did not load would ask its own question first and
    // shift all of these.
    FakeConsoleStart(std::string(12, '\r') + "n" + "x");
    EXPECT_EQ(configurator::main(0, nullptr), 0);
    EXPECT_EQ(FakeConsoleTitle(), "Strokewise Configurator");
    const std::string& out = FakeConsoleOutput();
    EXPECT_EQ(out.find("DUX Configurator version 1.0.1c" + std::string(17, ' ') +
                       "Release Date:  1995/08/08 22:14\n[GENERAL]\n"),
              0u);
    EXPECT_EQ(out.find("DUX Configurator version", 1), std::string::npos) << "banner once";
    EXPECT_NE(out.find("\n\n[OPTIMIZATION]\n"), std::string::npos);
    EXPECT_NE(out.find("\n\n[PLOTTERCOMMUNICATION]\n"), std::string::npos);
    std::string end = "\rPS2Model = NO\n" + CLEAR +
                      "\rDo you want to save the new configuration file? (Y/N):  Y\bn"
                      "\nTerminated normally\nHit any key terminate VUDEVOR.";
    ASSERT_GE(out.size(), end.size());
    // The n is echoed over the default Y, while the closing x is not echoed, so the output ends
    // with the request itself.
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    EXPECT_EQ(FakeConsoleKeysLeft(), 0u);
    EXPECT_FALSE(PathExists("DUX.bak"));
}

// A failed save: the verdict says so and the result is 1.
TEST_F(EditorTest, MainReportsAFailedSave)
{
    WriteWholeFile("DUX.INI", Fixture("save/no_optimization.ini"));
    // The thirteenth Enter accepts the default Y at the save question, so the save is attempted.
    FakeConsoleStart(std::string(12, '\r') + "\r" + "x");
    EXPECT_EQ(configurator::main(0, nullptr), 1);
    const std::string& out = FakeConsoleOutput();
    std::string end = "\nError writing to DUX.INI configuration file."
                      "\nTerminated abnormally\nHit any key terminate VUDEVOR.";
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

TEST_F(EditorTest, MainStopsAtEscWithoutAVerdict)
{
    WriteWholeFile("DUX.INI", Fixture("load/no_extensions.ini"));
    FakeConsoleMirror(true);
    FakeConsoleStart("\x1b");
    // Esc comes at the first status line. As the pattern is anchored at the end, neither a verdict
    // nor the request for a final key may follow the message.
    EXPECT_EXIT(configurator::main(0, nullptr), ::testing::ExitedWithCode(1),
                "\\(H\\)elp:  N\b\nStopped by the operator\\.$");
}
