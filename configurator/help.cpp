// The twelve help screens of the parameter editor. Each is a table of lines;
// the first is the parameter's syntax line, and every line is printed padded
// with blanks to the screen's width and ended with CR LF, so a screen has a
// fixed size.
#include "configurator/configurator.h"
#include "console/console.h"

// One help screen: its width, its number of lines and the lines themselves.
typedef struct HelpScreen {
    // A minimum for the %-*s conversion, not a limit: a longer line is printed whole and makes the
    // screen larger than its fixed size. The width must therefore be at least the longest line, as
    // with the 61 of input_extension_help, whose first line has exactly 61 characters.
    int width;                // every line is padded to this many characters
    // Computed by SCREEN from the array, so a line can be added to a table without updating a
    // number.
    int count;                // lines of the screen
    // No null pointer ends the table; count alone does. An empty string is a real line and prints
    // as a full row of blanks.
    const char* const* lines; // the lines, unpadded
} HelpScreen;

// These words are what the editor stores, not what it asks for: since C picks CopyOriginal,
// Continue is chosen with O in the change prompt.
static const char* const on_error_help[] = {
    "OnErrorDo = [Prompt Abort CopyOriginal Continue]",
    "",
    "What DUX does when, while it optimizes a plot file, it meets",
    "  - a syntax error,",
    "  - an HP-GL command it does not support, or",
    "  - any other error it can recover from:",
    "",
    "Prompt        The default. DUX shows the faulty command and asks whether",
    "              to continue or to abort; aborting ends DUX abnormally.",
    "",
    "Abort         DUX stops, destroys the output file it has partly written",
    "              and ends abnormally.",
    "",
    "CopyOriginal  DUX copies the input file unchanged into the output file and",
    "              ends normally. When the output goes straight to the plotter,",
    "              DUX prompts automatically instead, as with Prompt.",
    "",
    "Continue      DUX shows the faulty command, skips it, goes on optimizing",
    "              and ends normally.",
    "",
};

// The length limit is enforced by change_text, which passes text_size - 1 to line_prompt, and a
// longer line is asked for again. Enter on an empty line stores the blank value described here.
static const char* const input_extension_help[] = {
    "InputFileExtension = {any file extension, up to 3 characters}",
    "",
    "The extension DUX adds to the name of an input file that is",
    "given without an extension of its own.",
    "",
    "Leave it blank (the default) to add no extension: the input",
    "file name is then taken exactly as it is given.",
    "",
    "Example: with",
    "     InputFileExtension = HP",
    "an input file given as MYFILE is read as MYFILE.HP.",
    "",
    "A file name given with an extension keeps its own.",
    "",
};

// When the key is missing from the file, load_parameter leaves the field as it is and reports
// nothing; store_default runs only for a value that is too long.
static const char* const output_extension_help[] = {
    "OutputFileExtension = {any file extension, up to 3 characters}",
    "",
    "The extension DUX adds to the name of an output file that is",
    "given without an extension of its own. Leave it blank to add",
    "no extension.",
    "",
    "When no output file name is given at all, DUX makes one from",
    "the input file name with this extension in place of its own.",
    "",
    "Example: with",
    "     OutputFileExtension = OPT",
    "the input file MYFILE.HP gives the output file MYFILE.OPT.",
    "",
    "The default is",
    "     OutputFileExtension = DUX",
    "so that MYFILE.HP then gives MYFILE.DUX.",
    "",
};

// The range repeats EDIT_MAXIMUM and the prompt in editor_table, so change them together. The 4096
// is information only: a typed 5000 is accepted and stored as 5000.
static const char* const memory_help[] = {
    "MaximumMemoryUsageInKb = [0 ... 99999]",
    "",
    "Limits the extended memory (EMS) that DUX uses to this many",
    "kilobytes. 99999, the default, lets DUX use its current",
    "maximum capacity, which is 4096 in the present release.",
    "",
};

// The editor tests the range on the whole part alone, so 99999.5 is accepted while 100000 is asked
// for again, as is a negative number.
static const char* const pen_help[] = {
    "DontRaisePenIfCloserThan = {positive decimal number, in millimeters}",
    "",
    "DUX keeps the pen down, instead of lifting it, when the next vector",
    "to draw starts closer than this many millimetres to the pen. This",
    "removes needless pen-up and pen-down moves.",
    "",
    "Use it for quick drafts, or for plots that need no extreme",
    "precision: any value other than 0 may change the look of the plot.",
    "",
    "On most HP plotters the smallest pen movement is 0.025",
    "millimetres.",
    "",
    "The default is 0: DUX then raises the pen wherever the plot does.",
    "",
};

// Display text only: the accepted rates come from the parameter's set, which both take_number and
// change_value check. A new rate has to be added there and in the editor's prompt too.
static const char* const baud_help[] = {
    "Baud = [38400 19200 9600 4800 2400 1200 600 300]",
    "",
    "The speed, in baud, at which DUX sends to the plotter.",
    "It must match the baud rate set on the plotter.",
    "The default is 9600.",
    "",
};

static const char* const data_bits_help[] = {
    "DataBits = [7 or 8]",
    "",
    "The number of data bits in each character DUX sends to",
    "the plotter. It must match the plotter's setting.",
    "The default is 7.",
    "",
};

static const char* const parity_help[] = {
    "Parity = [None Odd Even]",
    "",
    "The parity bit that DUX sends after the data bits of each",
    "character. It must match the plotter's setting.",
    "The default is Even.",
    "",
};

// Unlike Baud and DataBits, the editor checks this one as a range, 1 to 2, rather than against a
// set.
static const char* const stop_bits_help[] = {
    "StopBits = [1 or 2]",
    "",
    "The number of stop bits DUX sends after the data bits",
    "of each character. It must match the plotter's setting.",
    "The default is 1.",
    "",
};

// In the change prompt S picks DSR because D belongs to DCD; Enter also picks DSR, the first
// letter of "SCDX".
static const char* const flow_help[] = {
    "FlowControl = [Xon/Xoff CTS DSR DCD]",
    "",
    "How DUX learns when the plotter is ready to receive.",
    "",
    "Xon/Xoff  Software flow control: DUX sends until it receives",
    "          the XOFF character from the plotter, and resumes",
    "          when it receives XON.",
    "",
    "CTS       Hardware flow control on the signal line of that",
    "DSR       name: DUX waits for the plotter to raise it, sends",
    "DCD       while it is up and stops while it is down.",
    "",
    "The choice must match the plotter's setting.",
    "",
    "The default is DSR.",
    "",
};

// There is no empty last line here or in ps2_help, so the gap before the status line that
// edit_parameter prints next is one row smaller than after the other screens.
static const char* const wait_dcd_help[] = {
    "Xon/XoffWaitForDCD = [YES NO]",
    "",
    "Whether DUX waits for the plotter's DCD (Data Carrier",
    "Detect) signal before it starts sending.",
    "",
    "A plotter raises DCD when it is switched on, so with",
    "Xon/Xoff flow control YES keeps DUX from sending to a",
    "plotter that is switched off.",
    "",
    "The default is Yes.",
};

static const char* const ps2_help[] = {
    "PS2Model = [YES NO]",
    "",
    "Only for DUX for Windows on an IBM PS/2 that sends the",
    "plot straight to the port COM3: or COM4:.",
    "",
    "YES makes DUX use the PS/2's default port addresses for",
    "those two ports.",
    "",
    "The default is No.",
};

// The argument must be the array itself: with a pointer, sizeof would measure the pointer and give
// a wrong count. For memory_help it yields 6 lines, hence 6 * (61 + 2) = 378 characters on screen.
#define SCREEN(width, lines)                                                                       \
    {                                                                                              \
        width, (int)(sizeof(lines) / sizeof(lines[0])), lines                                      \
    }

// In catalogue order.
static const HelpScreen help_screens[PARAM_COUNT] = {
    SCREEN(79, on_error_help),
    SCREEN(61, input_extension_help),
    SCREEN(62, output_extension_help),
    SCREEN(61, memory_help),
    SCREEN(68, pen_help),
    SCREEN(56, baud_help),
    SCREEN(58, data_bits_help),
    SCREEN(60, parity_help),
    SCREEN(58, stop_bits_help),
    SCREEN(62, flow_help),
    SCREEN(59, wait_dcd_help),
    SCREEN(58, ps2_help),
};
static_assert(sizeof(help_screens) / sizeof(help_screens[0]) == PARAM_COUNT,
              "one help screen per parameter");

// Prints every line of the parameter's help screen, padded, with CR LF.
void print_help_screen(ParameterIndex index)
{
    // The index is not checked and must be below PARAM_COUNT. The same index selects the rows of
    // parameter_table and editor_table, so the three tables must keep one order.
    const HelpScreen* screen = &help_screens[index];
    // Lines are passed as arguments and never as the format, so a percent sign in a help text
    // prints as it stands.
    for (int i = 0; i < screen->count; i++)
        print_formatted("%-*s\r\n", screen->width, screen->lines[i]);
}
