// The default DUX.INI: a comment block documenting every parameter, then the
// three sections with their defaults. 221 fixed lines, each padded to 81
// characters and ended with CR LF, and the version line after [GENERAL]:
// 18,369 bytes in all. Written through the host's one safe open for writing.
#include <assert.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "configurator/configurator.h"
#include "console/console.h"
#include "platform/hostfile.h"

// How a line's text is placed after the ";" that begins a comment line.
enum {
    // Outside the range of a blank count, so write_fixed_line can tell it from a real indent. A
    // RAW text starts in column 0 and must bring its own ";" if it is to be a comment, as the box
    // lines do; section and value lines carry none.
    RAW = -1,     // the text is the whole line (box, sections, values)
    // Text begins at offset 3, after the ";" and two blanks, which leaves 78 of the 81 characters.
    GENERAL = 2,  // a general paragraph
    // Text begins at offset 10, leaving 71 characters.
    SYNTAX = 9,   // a parameter's syntax line
    // Text begins at offset 18, leaving 63 characters. Deeper steps, such as the wording under
    // "Prompt", are made with blanks inside the text itself.
    EXPLAIN = 17, // a parameter's explanation
};

// One fixed line: its placement and its text, unpadded.
typedef struct DefaultLine {
    // Also decides whether a ";" is written at all: every value except RAW gets one in column 0.
    int indent;       // RAW, or the blanks between ";" and the text
    // NUL-terminated and without a line end; padding and CR LF are added when the line is written.
    // Its length plus the start offset must not exceed DEFAULT_FILE_WIDTH.
    const char* text; // the text
} DefaultLine;

// An empty comment line: with no text to copy, it comes out as ";" followed by 80 blanks.
#define C                                                                                          \
    {                                                                                              \
        GENERAL, ""                                                                                \
    }
// This and the macros below expand to a braced initializer, so they work only as rows of a
// DefaultLine table, and the letter picks the indent.
#define G(t)                                                                                       \
    {                                                                                              \
        GENERAL, t                                                                                 \
    }
#define S(t)                                                                                       \
    {                                                                                              \
        SYNTAX, t                                                                                  \
    }
#define E(t)                                                                                       \
    {                                                                                              \
        EXPLAIN, t                                                                                 \
    }
// For lines that must appear exactly as spelled from column 0, above all the sections and
// settings, which a leading ";" would turn into comments.
#define R(t)                                                                                       \
    {                                                                                              \
        RAW, t                                                                                     \
    }
// Edge, side and title rows spell out their own blanks, so their texts must stay equally long for
// the right-hand border to line up.
#define BOX_EDGE R(";           ***********************************************")
#define BOX_SIDE R(";           *                                             *")

// The line after which the version line is written ("[GENERAL]").
#define VERSION_AFTER 205

// Rows are written in this order, one output line each. The settings at the end repeat the
// defaults of parameter_table, for instance Baud 9600 and FlowControl DSR, and nothing ties the
// two tables together, so a changed default has to be edited in both, and in the explanation text
// above it. A row added or removed changes DEFAULT_FILE_LINES; one before or at "[GENERAL]" also
// moves VERSION_AFTER, which counts the rows up to and including that header.
static const DefaultLine default_lines[] = {
    C,
    BOX_EDGE,
    BOX_SIDE,
    R(";           *     DUX Strokewise configuration file.      *"),
    BOX_SIDE,
    BOX_EDGE,
    C,
    C,
    G("What follows describes the syntax of every parameter of DUX.INI, the file"),
    G("from which DUX takes its settings. The parameters can be changed with the"),
    G("DUX configuration utility (ZIRUVA or VUDEVOR) or with any text editor that"),
    G("saves plain text."),
    C,
    G("DUX.INI is not case sensitive: sections, parameters and values may be"),
    G("written in upper or lower case letters. A line that begins with \";\" is a"),
    G("comment, which DUX does not interpret."),
    C,
    G("The parameters are grouped in three sections: [GENERAL], [OPTIMIZATION]"),
    G("and [PLOTTERCOMMUNICATION]. A parameter belongs under the header of its"),
    G("section. When a parameter is missing, or is left blank, DUX uses its"),
    G("default value, given below with each parameter."),
    C,
    C,
    G("The [GENERAL] section includes the following parameters:"),
    C,
    S("Version =  {DUX version number}"),
    E("Only ensures that this file stays compatible with future"),
    E("versions of DUX."),
    E("Do not modify it."),
    C,
    S("OnErrorDo = [Prompt Abort CopyOriginal Continue]"),
    C,
    E("Tells DUX what to do when, while optimizing, it meets a syntax"),
    E("error, an HP-GL command it does not support, or any other"),
    E("error from which it can recover."),
    C,
    E("Prompt"),
    E("   This is the default. DUX shows the faulty command and asks"),
    E("   whether to continue or to abort. If you choose to abort,"),
    E("   DUX ends abnormally."),
    C,
    E("Abort"),
    E("   DUX stops optimizing at once, destroys the output file it"),
    E("   has partly written, and ends abnormally."),
    C,
    E("CopyOriginal"),
    E("   DUX copies the input file unchanged into the output file"),
    E("   and ends normally. When the output goes straight to the"),
    E("   plotter, DUX prompts automatically instead, as it does"),
    E("   with Prompt."),
    C,
    E("Continue"),
    E("   DUX shows the faulty command, skips it, goes on optimizing"),
    E("   and ends normally."),
    C,
    E("Prompt suits work at the screen. For unattended runs, for"),
    E("example from a batch file, Abort or Continue are the better"),
    E("choice, since neither waits for an answer."),
    C,
    E("Example:"),
    E("   OnErrorDo = Continue"),
    C,
    S("InputFileExtension = {any file extension, up to 3 characters}"),
    C,
    E("The extension that DUX appends to the name of an input file"),
    E("given without an extension of its own. A name given with an"),
    E("extension is used as it is."),
    C,
    E("Left blank, which is the default, no extension is appended"),
    E("and the input file name is taken exactly as given."),
    C,
    E("Example:"),
    E("   InputFileExtension = HP"),
    E("With this line, an input file given as MYFILE is read from"),
    E("the file MYFILE.HP, while an input file given as MYFILE.PLT"),
    E("keeps its own extension."),
    C,
    S("OutputFileExtension = {any file extension, up to 3 characters}"),
    C,
    E("The extension that DUX appends to the name of an output file"),
    E("given without an extension of its own. Left blank, no"),
    E("extension is appended."),
    C,
    E("When no output file name is given at all, DUX makes the name"),
    E("of the output file from the name of the input file, with this"),
    E("extension in place of the input file's own."),
    C,
    E("Example:"),
    E("   OutputFileExtension = OPT"),
    E("With this line, the input file MYFILE.HP is optimized into"),
    E("the output file MYFILE.OPT."),
    C,
    E("The default is DUX, so that MYFILE.HP is then optimized into"),
    E("MYFILE.DUX."),
    C,
    C,
    C,
    G("The [OPTIMIZATION] section includes the following parameters:"),
    C,
    S("MaximumMemoryUsageInKb = [0 ... 99999]"),
    C,
    E("The most memory, in kilobytes, that DUX may use: under DOS"),
    E("the extended memory (EMS), under Windows the standard memory."),
    C,
    E("99999, the default, selects the current maximum capacity of"),
    E("DUX, which is 4096 kilobytes in the present release."),
    E("Smaller values leave more memory to other programs."),
    C,
    S("DontRaisePenIfCloserThan = {positive decimal number, in millimeters}"),
    C,
    E("DUX keeps the pen down, instead of raising it, when the next"),
    E("vector to draw starts closer than this many millimetres to"),
    E("the pen. This removes needless pen-up and pen-down moves."),
    C,
    E("Use it for quick drafts, or for plots that need no extreme"),
    E("precision: any value other than 0 may change the look of the"),
    E("plot."),
    C,
    E("The smallest pen movement of most HP plotters is 0.025"),
    E("millimetres, and a standard pen draws a line about 0.3"),
    E("millimetres wide."),
    C,
    E("The default is 0."),
    C,
    C,
    C,
    G("The [PLOTTERCOMMUNICATION] section holds what DUX needs to send the"),
    G("optimized file straight to the plotter through a communication port."),
    G("When you plot this way, set these parameters with care: each of them must"),
    G("match the settings of the plotter."),
    C,
    G("The [PLOTTERCOMMUNICATION] section includes the following parameters:"),
    C,
    S("Baud  = [38400 19200 9600 4800 2400 1200 600 300]"),
    C,
    E("The speed, in baud, at which DUX sends to the plotter. It"),
    E("must match the baud rate set on the plotter."),
    C,
    E("The default is 9600."),
    C,
    S("Parity = [None Odd Even]"),
    C,
    E("The parity bit sent after the data bits of each character."),
    E("It must match the parity set on the plotter."),
    C,
    E("The default is Even."),
    C,
    S("DataBits = [7 or 8]"),
    C,
    E("The number of data bits of each character sent to the"),
    E("plotter. It must match the data bits set on the plotter."),
    C,
    E("The default is 7."),
    C,
    S("StopBits = [1 or 2]"),
    C,
    E("The number of stop bits sent after the data bits of each"),
    E("character. It must match the stop bits set on the plotter."),
    C,
    E("The default is 1."),
    C,
    S("FlowControl = [Xon/Xoff CTS DSR DCD]"),
    C,
    E("How DUX learns when the plotter can take more data."),
    C,
    E("Xon/Xoff is software flow control: DUX sends until the"),
    E("plotter answers with the XOFF character, and resumes when"),
    E("the plotter sends XON."),
    C,
    E("CTS, DSR and DCD are hardware flow control: DUX waits for the"),
    E("named signal of the port to go up, sends while it is up and"),
    E("stops while it is down. The cable must carry that signal."),
    C,
    E("The flow control chosen here must match the one set on the"),
    E("plotter."),
    C,
    E("The default is DSR."),
    C,
    S("Xon/XoffWaitForDCD = [Yes No]"),
    C,
    E("Whether DUX waits for the DCD (Data Carrier Detect) signal"),
    E("of the plotter before it starts sending."),
    C,
    E("A plotter raises DCD when it is switched on, so with Xon/Xoff"),
    E("flow control, Yes keeps DUX from sending to a plotter that is"),
    E("switched off."),
    C,
    E("The default is Yes."),
    C,
    S("PS2Model = [Yes No]"),
    C,
    E("Only for DUX for Windows running on an IBM PS/2 and sending"),
    E("the plot straight to the port COM3: or COM4:."),
    C,
    E("Yes makes DUX use the default port addresses of the PS/2 for"),
    E("these two ports."),
    C,
    E("The default is No."),
    C,
    C,
    G("The following lines can be used to modify any desired DUX default parameters."),
    G("All parameters and their values can be entered in upper or lowercase letters."),
    C,
    C,
    R("[GENERAL]"),
    R("OnErrorDo = Prompt"),
    R("InputFileExtension ="),
    R("OutputFileExtension = DUX"),
    R(""),
    R("[OPTIMIZATION]"),
    R("MaximumMemoryUsageInKb = 99999"),
    R("DontRaisePenIfCloserThan = 0"),
    R(""),
    R("[PLOTTERCOMMUNICATION]"),
    R("Baud = 9600"),
    R("DataBits = 7"),
    R("Parity = Even"),
    R("StopBits = 1"),
    R("FlowControl = DSR"),
    R("Xon/XoffWaitForDCD = YES"),
    R("PS2Model = NO"),
};
// The writing loops and the buffer size both use DEFAULT_FILE_LINES, not the table's own size:
// with fewer rows the loop would read past the table, with more the last settings would be left
// out.
static_assert(sizeof(default_lines) / sizeof(default_lines[0]) == DEFAULT_FILE_LINES,
              "the default file has 221 fixed lines");

// Writes one fixed line, padded to the file's width, with CR LF, at OUT;
// the bytes written. The blanks and the text are copied as they are, with
// no formatting to interpret.
static size_t write_fixed_line(char* out, const DefaultLine* line)
{
    // Offset at which the text goes; stays 0 for a RAW line.
    size_t at = 0;
    // Blanks go in first and the ";" and text are laid over them, so the indent and the padding on
    // the right need no code of their own.
    memset(out, ' ', DEFAULT_FILE_WIDTH);
    if (line->indent != RAW) {
        out[0] = ';';
        // For a SYNTAX line this gives 1 + 9 = 10: the ";" at offset 0, blanks at 1 to 9, text
        // from 10.
        at = 1 + (size_t)line->indent;
    }
    size_t length = strlen(line->text);
    // Catches an overlong table row in builds with assertions; where NDEBUG removes the check, the
    // cut below still keeps the copy inside the line.
    assert(at + length <= DEFAULT_FILE_WIDTH);
    // The subtraction is unsigned but cannot wrap, since the largest offset in use is 18 against a
    // width of 81.
    if (length > DEFAULT_FILE_WIDTH - at)
        length = DEFAULT_FILE_WIDTH - at;
    // The text's NUL is not copied: the output is a run of bytes whose length the caller adds up,
    // not a C string.
    memcpy(out + at, line->text, length);
    // The line end sits at offsets 81 and 82 whatever the text's length, so OUT needs room for 83
    // bytes.
    memcpy(out + DEFAULT_FILE_WIDTH, "\r\n", 2);
    return DEFAULT_FILE_WIDTH + 2;
}

// Writes the default DUX.INI into the current directory with the replace
// options FLAGS. The text is built in memory (its fixed lines and the
// version line) and goes through the host's replace operation, so that a
// failed write leaves no partial file behind. With HOST_REPLACE_NEW a name
// that exists is DEFAULT_FILE_EXISTS, and nothing is said about it.
static int16_t write_default_with(int flags)
{
    // 221 lines of 83 bytes make 18,343, plus 128 for the version line. That reserve is enough
    // because the version line is first built in line_buffer and used only if it fits there.
    char* text =
        (char*)malloc((size_t)DEFAULT_FILE_LINES * (DEFAULT_FILE_WIDTH + 2) + sizeof line_buffer);
    if (text == nullptr) {
        print_formatted("\nUnable to open DUX.INI file");
        return 1;
    }
    // Both the next write position and, at the end, the byte count handed to the host.
    size_t size = 0;
    // Rows 0 to 204, ending with "[GENERAL]": 205 * 83 = 17,015 bytes.
    for (int i = 0; i < VERSION_AFTER; i++)
        size += write_fixed_line(text + size, &default_lines[i]);
    // The version entry must follow its section header to belong to it. It is not padded to 81
    // characters: "version=" is 8, version_text with its trailing blanks 16 and CR LF 2, so 26
    // bytes. This overwrites whatever line_buffer held before.
    int n = snprintf(line_buffer, sizeof line_buffer, "version=%s\r\n", version_text);
    // A negative result is a formatting error and one of 128 or more a truncated line. In either
    // case the flag stays 0 and the file is not written.
    int built = n > 0 && (size_t)n < sizeof line_buffer;
    if (built) {
        // Copies exactly the counted characters, leaving out the NUL that snprintf appended.
        memcpy(text + size, line_buffer, (size_t)n);
        size += (size_t)n;
    }
    // The remaining 16 rows, from "OnErrorDo = Prompt" to "PS2Model = NO".
    for (int i = VERSION_AFTER; i < DEFAULT_FILE_LINES; i++)
        size += write_fixed_line(text + size, &default_lines[i]);
    // FLAGS is the only setting that differs between the two public functions.
    HostReplace how = {flags, -1, -1, nullptr};
    // When the version line could not be built, the && skips the host call, so an existing DUX.INI
    // is left alone.
    int written = built && host_replace_file_with("DUX.INI", text, size, 0666, &how) == 0;
    // Saved at once, because free and the message output may change errno before it is examined.
    // It means something only after a failed host call, which is why the tests below check BUILT
    // first.
    int err = errno;
    // Released here, ahead of the branches, so that every later return is covered.
    free(text);
    if (!written) {
        // Testing the flag as well as EEXIST keeps this result to create_default_file; without the
        // flag, the same error is reported as an ordinary failed open.
        if (built && (flags & HOST_REPLACE_NEW) && err == EEXIST)
            return DEFAULT_FILE_EXISTS;
        // Refused before a byte was written (read-only, locked, no room for a
        // new name) is an open that failed; anything later, a failed write.
        if (built && (err == ENOSPC || err == EFBIG || err == EIO || err == EDQUOT))
            print_formatted("\nUnable to close DUX.INI file. Disk may be write protected.");
        else
            print_formatted("\nUnable to open DUX.INI file");
        // One result for every failure that printed a message; the caller cannot tell from it
        // which message was shown.
        return 1;
    }
    return 0;
}

// With no flags an existing DUX.INI is no obstacle, so a caller who wants its old bytes must run
// keep_old_file first. The result is only ever 0 or 1.
int16_t write_default_file(void)
{
    return write_default_with(0);
}

// Has three results, so a non-zero return is not always a failure: DEFAULT_FILE_EXISTS (2) has to
// be told apart from 1, as only the latter has already printed a message.
int16_t create_default_file(void)
{
    return write_default_with(HOST_REPLACE_NEW);
}
