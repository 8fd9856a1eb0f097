// The Configurator's main routine and the three section sequencers. The run
// is one pass, and every step after the first non-zero result is skipped:
//
//   banner -> load -> [GENERAL] -> [OPTIMIZATION] -> [PLOTTERCOMMUNICATION]
//          -> save question (-> saver) -> verdict -> final key -> exit code
//
// Esc in any prompt, and declining to create DUX.INI, leave at once with
// exit code 1 (stop_by_operator, load_file) without the verdict.
#include "configurator/configurator.h"
#include "console/console.h"

// Runs the editors FIRST to LAST (catalogue order) while each returns 0.
static int16_t edit_range(ParameterIndex first, ParameterIndex last)
{
    int16_t result = 0;
    for (int i = first; i <= last && result == 0; i++)
        result = edit_parameter((ParameterIndex)i);
    return result;
}

// OnErrorDo, InputFileExtension, OutputFileExtension.
int16_t edit_general_section(void)
{
    return edit_range(PARAM_ON_ERROR_DO, PARAM_OUTPUT_FILE_EXTENSION);
}

// MaximumMemoryUsageInKb, DontRaisePenIfCloserThan.
int16_t edit_optimization_section(void)
{
    return edit_range(PARAM_MAXIMUM_MEMORY_USAGE_IN_KB, PARAM_DONT_RAISE_PEN_IF_CLOSER_THAN);
}

// Baud, DataBits, Parity, StopBits, FlowControl, XonXoffWaitForDCD, PS2Model.
int16_t edit_plotter_section(void)
{
    return edit_range(PARAM_BAUD, PARAM_PS2_MODEL);
}

// Asks whether to save and runs the saver on Y.
static int16_t offer_save(void)
{
    char answer = 0;
    print_formatted("\n");
    choice_prompt("Do you want to save the new configuration file? (Y/N): ", "YN", &answer);
    return answer == 'Y' ? save_configuration() : 0;
}

namespace configurator
{

// The whole run, from the banner to the final key.
int16_t main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    set_title("Strokewise Configurator");
    print_formatted(banner_format, version_text);
    int16_t result = load_configuration();
    if (result == 0) {
        print_formatted("\n[GENERAL]");
        result = edit_general_section();
    }
    if (result == 0) {
        print_formatted("\n\n[OPTIMIZATION]");
        result = edit_optimization_section();
    }
    if (result == 0) {
        print_formatted("\n\n[PLOTTERCOMMUNICATION]");
        result = edit_plotter_section();
    }
    if (result == 0)
        result = offer_save();
    print_formatted(result != 0 ? "\nTerminated abnormally" : "\nTerminated normally");
    print_formatted("\nHit any key terminate VUDEVOR.");
    get_key();
    return result;
}

} // namespace configurator
