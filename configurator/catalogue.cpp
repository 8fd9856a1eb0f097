// The settings record, the line buffer and the catalogue of the twelve
// parameters: sections, keys, accepted words and numbers, and defaults.
// The rows are in catalogue order; parameter_table[i] describes parameter i
// of ParameterIndex.
#include "configurator/configurator.h"

ConfigRecord config_record;

// The field widths DUX.INI's values are checked against.
static_assert(sizeof config_record.OnErrorDo == 80, "OnErrorDo holds 79 characters");
static_assert(sizeof config_record.InputFileExtension == EXTENSION_MAX_LENGTH + 1, "extension");
static_assert(sizeof config_record.OutputFileExtension == EXTENSION_MAX_LENGTH + 1, "extension");
static_assert(sizeof config_record.Parity == 10 && sizeof config_record.FlowControl == 10,
              "Parity and FlowControl hold 9 characters");
static_assert(sizeof config_record.XonXoffWaitForDCD == 4 && sizeof config_record.PS2Model == 4,
              "the yes-or-no fields hold 3 characters");
static_assert(sizeof(int32_t) == 4 && sizeof(int16_t) == 2, "the record's number widths");
char line_buffer[LINE_BUFFER_SIZE];

const char version_text[] = "1.0.1c          ";
const char banner_format[] = "DUX Configurator version %s       Release Date:  1995/08/08 22:14";

static const char GENERAL[] = "GENERAL";
static const char OPTIMIZATION[] = "OPTIMIZATION";
static const char PLOTTER[] = "PLOTTERCOMMUNICATION";

// Words the loader accepts, compared ignoring case and blanks.
static const char* const on_error_words[] = {"PROMPT", "ABORT", "COPYORIGINAL", "CONTINUE", 0};
static const char* const parity_words[] = {"NONE", "ODD", "EVEN", 0};
static const char* const flow_words[] = {"XON/XOFF", "CTS", "DSR", "DCD", 0};
static const char* const yes_no_words[] = {"YES", "NO", 0};

// Numbers the loader accepts for the two parameters with a fixed set.
static const int32_t baud_rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
static const int32_t data_bits[] = {7, 8};
static const int32_t stop_bits[] = {1, 2};

#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))
#define TEXT_FIELD(f) config_record.f, sizeof(config_record.f), 0, 0
#define NUMBER_FIELD(f) 0, 0, &config_record.f, 0

// section, load key, save key, report name, kind, field, words, set, defaults,
// numeric report
const Parameter parameter_table[PARAM_COUNT] = {
    {GENERAL, "ONERRORDO", "ONERRORDO", "ONERRORDO", KIND_WORD, TEXT_FIELD(OnErrorDo),
     on_error_words, 0, 0, "PROMPT", 0, 0},
    {GENERAL, "INPUTFILEEXTENSION", "INPUTFILEEXTENSION", "INPUTFILEEXTENSION", KIND_EXTENSION,
     TEXT_FIELD(InputFileExtension), 0, 0, 0, "   ", 0, 0},
    {GENERAL, "OUTPUTFILEEXTENSION", "OUTPUTFILEEXTENSION", "OUTPUTFILEEXTENSION", KIND_EXTENSION,
     TEXT_FIELD(OutputFileExtension), 0, 0, 0, "DUX", 0, 0},
    {OPTIMIZATION, "MAXIMUMMEMORYUSAGEINKB", "MaximumMemoryUsageInKb", "MAXIMUMMEMORYUSAGEINKB",
     KIND_NUMBER, NUMBER_FIELD(MaximumMemoryUsageInKb), 0, 0, 0, 0, 99999, 1},
    {OPTIMIZATION, "DontRaisePenIfCloserThan", "DontRaisePenIfCloserThan",
     "DontRaisePenIfCloserThan", KIND_DECIMAL, 0, 0, 0, &config_record.DontRaisePenIfCloserThan, 0,
     0, 0, 0, 0, 1},
    {PLOTTER, "BAUD", "BAUD", "BAUD", KIND_NUMBER, NUMBER_FIELD(Baud), 0, baud_rates,
     COUNT_OF(baud_rates), 0, 9600, 1},
    {PLOTTER, "DATABITS", "DATABITS", "DATABITS", KIND_NUMBER, NUMBER_FIELD(DataBits), 0, data_bits,
     COUNT_OF(data_bits), 0, 7, 1},
    {PLOTTER, "PARITY", "PARITY", "PARITY", KIND_WORD, TEXT_FIELD(Parity), parity_words, 0, 0,
     "EVEN", 0, 0},
    {PLOTTER, "STOPBITS", "STOPBITS", "STOPBITS", KIND_NUMBER, NUMBER_FIELD(StopBits), 0, stop_bits,
     COUNT_OF(stop_bits), 0, 1, 1},
    {PLOTTER, "FLOWCONTROL", "FLOWCONTROL", "FLOWCONTROL", KIND_WORD, TEXT_FIELD(FlowControl),
     flow_words, 0, 0, "DSR", 0, 0},
    {PLOTTER, "XON/XOFFWAITFORDCD", "XON/XOFFWAITFORDCD", "XonXoffWaitForDCD", KIND_WORD,
     TEXT_FIELD(XonXoffWaitForDCD), yes_no_words, 0, 0, "YES", 0, 0},
    {PLOTTER, "PS2Model", "PS2Model", "PS2Model", KIND_WORD, TEXT_FIELD(PS2Model), yes_no_words, 0,
     0, "NO", 0, 0},
};
static_assert(COUNT_OF(parameter_table) == PARAM_COUNT, "one catalogue row per parameter");

// True when NUMBER is among the COUNT entries of SET.
int number_in_set(int32_t number, const int32_t* set, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (set[i] == number)
            return 1;
    }
    return 0;
}
