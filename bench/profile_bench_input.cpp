// Generates the benchmark's input files deterministically: comment blocks,
// sections and "Key = Value" entries with CR LF line ends, padded with
// comment text to an exact size.
#include "bench/profile_bench_input.h"

#include <assert.h>
#include <stdio.h>

const BenchParameter BENCH_PARAMETERS[12] = {
    {"GENERAL", "OnErrorDo", "PROMPT", "Abort"},
    {"GENERAL", "InputFileExtension", "plt", "hpg"},
    {"GENERAL", "OutputFileExtension", "DUX", "OUT"},
    {"OPTIMIZATION", "MaximumMemoryUsageInKb", "99999", "4096"},
    {"OPTIMIZATION", "DontRaisePenIfCloserThan", "0.25", "0.5"},
    {"PLOTTERCOMMUNICATION", "Baud", "9600", "19200"},
    {"PLOTTERCOMMUNICATION", "DataBits", "8", "7"},
    {"PLOTTERCOMMUNICATION", "Parity", "NONE", "EVEN"},
    {"PLOTTERCOMMUNICATION", "StopBits", "1", "2"},
    {"PLOTTERCOMMUNICATION", "FlowControl", "XON/XOFF", "HARDWARE"},
    {"PLOTTERCOMMUNICATION", "Xon/XoffWaitForDCD", "NO", "YES"},
    {"PLOTTERCOMMUNICATION", "PS2Model", "NO", "YES"},
};

// Appends one CR LF terminated line.
static void line(std::string& out, const std::string& text)
{
    out += text + "\r\n";
}

// Appends the twelve parameters under their three section headers, each key
// line preceded by NOTES comment lines.
static void parameters(std::string& out, int notes)
{
    const char* section = "";
    for (const BenchParameter& p : BENCH_PARAMETERS) {
        if (std::string(section) != p.section) {
            section = p.section;
            line(out, "");
            line(out, std::string("[") + section + "]");
        }
        for (int i = 0; i < notes; i++)
            line(out, std::string(";  ") + p.key + ": line " + std::to_string(i) +
                          " of the explanation of this setting and its allowed values");
        line(out, std::string(p.key) + " = " + p.value);
    }
}

// Pads OUT with comment lines (and one final short one) to exactly SIZE bytes.
static void pad(std::string& out, size_t size)
{
    const std::string filler = "; ------------------------------------------------------------";
    while (out.size() + filler.size() + 2 + 4 <= size)
        line(out, filler);
    assert(out.size() + 3 <= size);
    out += ";" + std::string(size - out.size() - 3, '-') + "\r\n";
    assert(out.size() == size);
}

std::string bench_large_profile()
{
    std::string out;
    line(out, "; a large settings file for measuring the profile engine");
    parameters(out, 2);
    char text[96];
    for (int s = 0; s < 19; s++) {
        line(out, "");
        for (int c = 0; c < 13; c++) {
            snprintf(text, sizeof text, "; section %d, comment %d: what the keys below do", s, c);
            line(out, text);
        }
        snprintf(text, sizeof text, "[Section%02d]", s);
        line(out, text);
        for (int e = 0; e < 110; e++) {
            snprintf(text, sizeof text, "  Key%03d = Value %d", e, e * 7 + s);
            line(out, text);
        }
    }
    pad(out, BENCH_LARGE_SIZE);
    return out;
}

std::string bench_default_profile()
{
    std::string out;
    line(out, "; DUX.INI: the settings of the plot optimizer");
    line(out, ";");
    for (int i = 0; i < 40; i++)
        line(out, "; general remarks on the settings file, line " + std::to_string(i));
    parameters(out, 12);
    pad(out, BENCH_DEFAULT_SIZE);
    return out;
}
