// The parameter editor: one routine driven by a table with a row per
// parameter (status and final formats, the change action with its prompt,
// letters and words, the range). The status line is formatted into the line
// buffer, bounded by it whatever the record holds.
#include <assert.h>
#include <stdio.h>
#include <string.h>

#include "configurator/configurator.h"
#include "console/console.h"

// What Change does for a parameter.
typedef enum ChangeAction {
    CHANGE_CHOICE,        // choice prompt; the letter picks the stored word
    CHANGE_LINE,          // line prompt straight into the text field
    CHANGE_NUMBER,        // number prompt within the range
    CHANGE_NUMBER_IN_SET, // number prompt, repeated until the number is in the catalogue's set
    CHANGE_DECIMAL        // decimal prompt with the whole part within the range
} ChangeAction;

// One row of the editor table.
typedef struct EditorRow {
    const char* status_format;       // status line with its menu
    const char* final_format;        // the line left behind by Next
    ChangeAction action;             // what Change does
    const char* prompt;              // prompt of the change action
    const char* letters;             // CHANGE_CHOICE: allowed letters, the first Enter's
    const char* const* letter_words; // CHANGE_CHOICE: the word stored for each letter
    int32_t minimum;                 // number and decimal prompts: the range
    int32_t maximum;
} EditorRow;

#define EDIT_MAXIMUM 99999

static const char* const on_error_choices[] = {"Prompt", "Abort", "CopyOriginal", "Continue"};
static const char* const parity_choices[] = {"Even", "Odd", "None"};
static const char* const flow_choices[] = {"DSR", "CTS", "DCD", "Xon/Xoff"};
static const char* const yes_no_choices[] = {"YES", "NO"};

static const EditorRow editor_table[PARAM_COUNT] = {
    {"\rOnErrorDo = %s                          (N)ext,(C)hange,(H)elp: ", "\rOnErrorDo = %s",
     CHANGE_CHOICE, "OnErrorDo= { (P)rompt, (A)bort, (C)opyOriginal, C(O)ntinue } :", "PACO",
     on_error_choices, 0, 0},
    {"\rInputFileExtension = %s                 (N)ext,(C)hange,(H)elp: ",
     "\rInputFileExtension = %s", CHANGE_LINE, "InputFileExtension= ", 0, 0, 0, 0},
    {"\rOutputFileExtension = %s                  (N)ext,(C)hange,(H)elp: ",
     "\rOutputFileExtension = %s", CHANGE_LINE, "OutputFileExtension = ", 0, 0, 0, 0},
    {"\rMaximumMemoryUsageInKb = %ld         (N)ext,(C)hange,(H)elp: ",
     "\rMaximumMemoryUsageInKb = %ld", CHANGE_NUMBER, "MaximumMemoryUsageInKb = {0..99999} :", 0, 0,
     0, EDIT_MAXIMUM},
    {"\rDontRaisePenIfCloserThan = %ld.%s          (N)ext,(C)hange,(H)elp: ",
     "\rDontRaisePenIfCloserThan = %ld.%s", CHANGE_DECIMAL,
     "DontRaisePenIfCloserThan= {0..99999} :", 0, 0, 0, EDIT_MAXIMUM},
    {"\rBaud = %ld                                (N)ext,(C)hange,(H)elp: ", "\rBaud = %ld",
     CHANGE_NUMBER_IN_SET, "Baud= {300, 600, 1200, 2400, 4800, 9600, 19200, 38400} :", 0, 0, 0,
     EDIT_MAXIMUM},
    {"\rDataBits = %ld                            (N)ext,(C)hange,(H)elp: ", "\rDataBits = %ld",
     CHANGE_NUMBER_IN_SET, "DataBits= {7, 8} :", 0, 0, 0, EDIT_MAXIMUM},
    {"\rParity = %s                               (N)ext,(C)hange,(H)elp: ", "\rParity = %s",
     CHANGE_CHOICE, "Parity= { (E)ven  , (O)dd, (N)one } :", "EON", parity_choices, 0, 0},
    {"\rStopBits = %ld                            (N)ext,(C)hange,(H)elp: ", "\rStopBits = %ld",
     CHANGE_NUMBER, "StopBits= {1, 2} :", 0, 0, 1, 2},
    {"\rFlowControl = %s                          (N)ext,(C)hange,(H)elp: ", "\rFlowControl = %s",
     CHANGE_CHOICE, "FlowControl= { D(S)R  , (C)TS, (D)CD, (X)on/Xoff } :", "SCDX", flow_choices, 0,
     0},
    {"\rXonXoffWaitForDCD = %s                    (N)ext,(C)hange,(H)elp: ",
     "\rXonXoffWaitForDCD = %s", CHANGE_CHOICE, "XonXoffWaitForDCD= { (Y)es  , (N)o } :", "YN",
     yes_no_choices, 0, 0},
    {"\rPS2Model = %s                             (N)ext,(C)hange,(H)elp: ", "\rPS2Model = %s",
     CHANGE_CHOICE, "PS2Model= { (Y)es  , (N)o } :", "YN", yes_no_choices, 0, 0},
};
static_assert(sizeof(editor_table) / sizeof(editor_table[0]) == PARAM_COUNT,
              "one editor row per parameter");

static const char CLEAR_76[] =
    "\r                                                                            ";
static const char CLEAR_80[] =
    "\r                                                                                \r";

// Formats FORMAT with the parameter's current value into the line buffer.
static void format_value(const Parameter* p, const char* format)
{
    switch (p->kind) {
    case KIND_WORD:
    case KIND_EXTENSION:
        snprintf(line_buffer, sizeof line_buffer, format, p->text);
        break;
    case KIND_NUMBER:
        snprintf(line_buffer, sizeof line_buffer, format, (long)*p->number);
        break;
    case KIND_DECIMAL:
        snprintf(line_buffer, sizeof line_buffer, format, (long)p->decimal->whole,
                 p->decimal->fraction);
        break;
    }
}

// 1 when TEXT holds a control byte (1 to 31, or 127): DUX.INI cannot keep
// one in a value (a line break or the end-of-file mark, or a byte the next
// load trims as a blank), so the save would fail or the value change.
static int has_control_byte(const char* text)
{
    for (; *text != '\0'; text++) {
        unsigned char c = (unsigned char)*text;
        if (c < ' ' || c == 127)
            return 1;
    }
    return 0;
}

// Asks with the line prompt until the typed text holds no control byte,
// then stores it in the parameter's field.
static void change_text(const Parameter* p, const char* prompt)
{
    char typed[EXTENSION_MAX_LENGTH + 1];
    assert(p->text_size <= sizeof typed);
    do {
        line_prompt(prompt, typed, (int16_t)(p->text_size - 1));
    } while (has_control_byte(typed));
    memcpy(p->text, typed, strlen(typed) + 1);
}

// Runs the change action of one parameter until it has a valid value.
static void change_value(const Parameter* p, const EditorRow* row)
{
    switch (row->action) {
    case CHANGE_CHOICE: {
        char answer = 0;
        choice_prompt(row->prompt, row->letters, &answer);
        for (int i = 0; row->letters[i] != '\0'; i++) {
            if (row->letters[i] == answer)
                snprintf(p->text, p->text_size, "%s", row->letter_words[i]);
        }
        break;
    }
    case CHANGE_LINE:
        change_text(p, row->prompt);
        break;
    case CHANGE_NUMBER:
        number_prompt(row->prompt, p->number, row->minimum, row->maximum);
        break;
    case CHANGE_NUMBER_IN_SET:
        do {
            number_prompt(row->prompt, p->number, row->minimum, row->maximum);
        } while (!number_in_set(*p->number, p->set, p->set_count));
        break;
    case CHANGE_DECIMAL:
        decimal_prompt(row->prompt, p->decimal, row->minimum, row->maximum);
        break;
    }
}

// Shows the status line and handles Next, Change and Help until Next.
int16_t edit_parameter(ParameterIndex index)
{
    const Parameter* p = &parameter_table[index];
    const EditorRow* row = &editor_table[index];
    print_formatted("\n");
    for (;;) {
        char answer = 0;
        format_value(p, row->status_format);
        choice_prompt(line_buffer, "NCH", &answer);
        if (answer == 'N')
            break;
        if (answer == 'H') {
            print_formatted("%s", CLEAR_80);
            print_help_screen(index);
            print_formatted("\n");
        } else {
            change_value(p, row);
        }
    }
    print_formatted("%s", CLEAR_76);
    format_value(p, row->final_format);
    print_formatted("%s", line_buffer);
    return 0;
}
