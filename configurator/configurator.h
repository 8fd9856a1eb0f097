// VUDEVOR's Configurator: the settings record of the twelve DUX.INI
// parameters, the catalogue that names and checks them, and the routines that
// load, edit, explain and save them. It reads and writes the screen only
// through the console window's calls and DUX.INI only through the profile
// engine (the default file excepted, which it writes itself).
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- The settings record -----------------------------------------------------

#define DECIMAL_FRACTION_SIZE 10 // nine digits and the NUL
#define DECIMAL_FRACTION_DIGITS 9

// A non-negative decimal kept the way it was typed: whole, a point, fraction.
typedef struct DecimalValue {
    int32_t whole;                        // digits before the point, as a number
    char fraction[DECIMAL_FRACTION_SIZE]; // digits after the point as typed, leading zeros kept
    int16_t sign;                         // +1 for every parsed value; 0 before the loader ran
} DecimalValue;

// The twelve parameters, in the order of the record (not of the catalogue).
typedef struct ConfigRecord {
    int32_t MaximumMemoryUsageInKb;        // memory limit for DUX, in kilobytes
    char OnErrorDo[80];                    // what DUX does when the plot file has an error
    char InputFileExtension[4];            // default extension of DUX's input file
    char OutputFileExtension[4];           // default extension of DUX's output file
    DecimalValue DontRaisePenIfCloserThan; // mm below which DUX keeps the pen down
    int32_t Baud;                          // serial line speed to the plotter
    int32_t DataBits;                      // data bits per character
    char Parity[10];                       // parity
    int32_t StopBits;                      // stop bits
    char FlowControl[10];                  // flow control
    char XonXoffWaitForDCD[4];             // whether DUX waits for DCD before sending
    char PS2Model[4];                      // whether DUX uses the PS/2 addresses of COM3:/COM4:
} ConfigRecord;

#define LINE_BUFFER_SIZE 128

// The one record for the whole run; zero-filled at start.
extern ConfigRecord config_record;
// The one line buffer: status lines, the number prompt's typed line, and the
// saver's numbers take turns in it.
extern char line_buffer[LINE_BUFFER_SIZE];

// ---- The catalogue -----------------------------------------------------------

// The parameters in catalogue order: the order of loading, editing and saving.
typedef enum ParameterIndex {
    PARAM_ON_ERROR_DO,
    PARAM_INPUT_FILE_EXTENSION,
    PARAM_OUTPUT_FILE_EXTENSION,
    PARAM_MAXIMUM_MEMORY_USAGE_IN_KB,
    PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN,
    PARAM_BAUD,
    PARAM_DATA_BITS,
    PARAM_PARITY,
    PARAM_STOP_BITS,
    PARAM_FLOW_CONTROL,
    PARAM_XON_XOFF_WAIT_FOR_DCD,
    PARAM_PS2_MODEL,
    PARAM_COUNT
} ParameterIndex;

// How a parameter's value is kept in the record.
typedef enum ParameterKind {
    KIND_WORD,      // one of a list of words, compared ignoring case and blanks
    KIND_EXTENSION, // a text of at most three characters
    KIND_NUMBER,    // a signed 32-bit integer, optionally from a fixed set
    KIND_DECIMAL    // a DecimalValue
} ParameterKind;

#define EXTENSION_MAX_LENGTH 3

// One row of the catalogue: where a parameter lives in DUX.INI and in the
// record, what the loader accepts, and what it falls back on.
typedef struct Parameter {
    const char* section;      // section in DUX.INI
    const char* load_key;     // key looked up when loading
    const char* save_key;     // key passed when saving (spelling of an added entry)
    const char* message_name; // first word of the loader's report
    ParameterKind kind;       // how the value is kept
    char* text;               // text field in config_record; null for numbers
    size_t text_size;         // its size, NUL included
    int32_t* number;          // number field; null for texts
    DecimalValue* decimal;    // decimal field; null for others
    const char* const* words; // KIND_WORD: accepted words, null-terminated
    const int32_t* set;       // KIND_NUMBER: accepted numbers; null: any number
    size_t set_count;         // entries of set
    const char* default_text; // default of a text parameter
    int32_t default_number;   // default of a number parameter
    int16_t numeric_message;  // 1: the report ends "Using default" without a full stop
} Parameter;

extern const Parameter parameter_table[PARAM_COUNT];

// The version text of the banner and of the default file's version line.
extern const char version_text[];
// The banner, with "%s" for the version text; --version prints it too.
extern const char banner_format[];

// ---- Conversions -------------------------------------------------------------

// Parses TEXT as a decimal (blanks and tabs skipped anywhere, at most one
// point, nine fraction digits kept) into VALUE. Returns 0 when accepted, 1
// when rejected (VALUE may then be partly filled). The whole part wraps in
// unsigned 32-bit arithmetic.
int parse_decimal(const char* text, DecimalValue* value);
// The same, also setting *WHOLE_TOO_LONG to 1 when the whole part does not
// fit 31 bits (above 2,147,483,647, so whole does not hold it), else 0.
int parse_decimal_checked(const char* text, DecimalValue* value, int* whole_too_long);
// The "%ld" conversion: optional white space, an optional sign, digits; what
// follows is ignored. Returns 1 and stores *NUMBER when the digits form a
// signed 32-bit number; 0 when there are no digits or the number is outside
// that range.
int convert_long(const char* text, int32_t* number);
// Compares two texts ignoring letter case and every character whose code as a
// signed byte is 32 or less. Returns 0 when equal, 1 otherwise.
int compare_blank_insensitive(const char* a, const char* b);
// 1 when NUMBER is one of the COUNT numbers of SET.
int number_in_set(int32_t number, const int32_t* set, size_t count);

// ---- The run -------------------------------------------------------------------

// Section sequencers: run the editors of one section in catalogue order and
// return the first non-zero result, or 0.
int16_t edit_general_section(void);
int16_t edit_optimization_section(void);
int16_t edit_plotter_section(void);

// Loads DUX.INI (offering to create the default file when it cannot be
// loaded) and fills config_record, reporting and defaulting every missing or
// invalid parameter. Returns 0; does not return when the user declines.
int16_t load_configuration(void);

// The parameter editor of one parameter: status line, Next, Change, Help,
// then its final value line. Returns 0.
int16_t edit_parameter(ParameterIndex index);
// Prints the help screen of one parameter.
void print_help_screen(ParameterIndex index);
// Prompts. Each ends the program with exit code 1 on Esc, after printing
// "\nStopped by the operator.".
// Asks for one of ALLOWED (upper case; the first is Enter's answer) and
// stores it, upper case, in *ANSWER. Returns 0.
int16_t choice_prompt(const char* prompt, const char* allowed, char* answer);
// Reads a line of at most MAX_LENGTH characters (and never more than 100)
// into DESTINATION, which holds MAX_LENGTH + 1 bytes or 101. Returns 0.
int16_t line_prompt(const char* prompt, char* destination, int16_t max_length);
// Reads a signed 32-bit number from MINIMUM to MAXIMUM into *NUMBER. Returns 0.
int16_t number_prompt(const char* prompt, int32_t* number, int32_t minimum, int32_t maximum);
// Reads a decimal with its whole part from MINIMUM to MAXIMUM into *VALUE.
// Returns 0.
int16_t decimal_prompt(const char* prompt, DecimalValue* value, int32_t minimum, int32_t maximum);
// Ends the program because the operator pressed Esc.
[[noreturn]] void stop_by_operator(void);

// Hands the twelve values to the profile engine and has it write DUX.INI
// with a backup. Returns 0 when written (or nothing changed), 1 on failure.
int16_t save_configuration(void);

// Writes the commented default DUX.INI into the current directory. Returns 0
// when written and closed, 1 after a failure (its message printed).
int16_t write_default_file(void);

// The same, only where no DUX.INI exists: DEFAULT_FILE_EXISTS, with nothing
// written and nothing said, when a file of that name (or a letter-case
// variant, or anything else of the name) is there.
enum { DEFAULT_FILE_EXISTS = 2 };
int16_t create_default_file(void);

// What keep_old_file did.
enum {
    OLD_FILE_FAILED = -1, // a DUX.INI exists but no exact copy of it could be made
    OLD_FILE_NONE = 0,    // there is no DUX.INI file in the current directory to keep
    OLD_FILE_KEPT = 1,    // its bytes are kept under the name given back
};
// Before the default file replaces a DUX.INI (or a letter-case variant) of
// the current directory that could not be loaded, copies its exact bytes to
// a new file, DUX.old or the first free of DUX.old1, DUX.old2, ..., created
// exclusively and made durable; a failed copy is removed. Writes the name
// used into NAME of SIZE bytes. Returns one of the results above.
int keep_old_file(char* name, size_t size);

// The number of fixed lines of the default file and their width.
#define DEFAULT_FILE_LINES 221
#define DEFAULT_FILE_WIDTH 81

namespace configurator
{
// The Configurator's main routine: the whole run from banner to final key.
// Returns 0 after a normal end, 1 when saving failed; the arguments are
// ignored.
int16_t main(int argc, char** argv);
} // namespace configurator
