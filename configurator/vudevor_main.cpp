// VUDEVOR, the program: the console window library starts it and calls this
// application routine, which runs the Configurator and hands back its result
// as the exit code. Before any window exists, "--help" and "--version" as the
// first argument print the usage or the versions and end the program.
#include <stdio.h>
#include <string.h>

#include "configurator/configurator.h"
#include "console/console.h"

static const char USAGE[] =
    "usage: vudevor [/25LINES | /43LINES | /50LINES] [>FILE | >>FILE] [/PROMPTPARAM]\n"
    "               [/WAITONEXIT]\n"
    "       vudevor --help | --version\n"
    "\n"
    "Checks and edits DUX.INI, found in the current directory, then along DUXPATH\n"
    "and PATH; offers to create a commented default file when there is none.\n"
    "For each of the twelve parameters: Enter or N goes on, C changes it, H shows\n"
    "its help; Esc stops without saving. The save question takes Y (or Enter) or N.\n"
    "\n"
    "The window is shown in the terminal when standard input is one, otherwise\n"
    "headless: every byte of standard input is one key, the screen's transcript goes\n"
    "to standard output. TERMPANE_PRESENTER=tty or headless chooses.\n"
    "\n"
    "Exit status: 0 a normal end, saved or not; 1 saving failed, Esc was pressed,\n"
    "creating DUX.INI was declined, the window could not be shown or its output\n"
    "could not be written; 3 the window was closed.\n"
    "See vudevor(1).\n";

namespace application
{

// "--help" or "--version" as the first argument: the usage or the versions
// on standard output and exit code 0; any other arguments go on to the window.
int early_options(int argc, char** argv)
{
    if (argc < 2)
        return -1;
    if (strcmp(argv[1], "--help") == 0) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (strcmp(argv[1], "--version") == 0) {
        printf("vudevor " VUDEVOR_VERSION "\n");
        printf(banner_format, version_text);
        putchar('\n');
        return 0;
    }
    return -1;
}

// The program's application routine.
int main(int argc, char** argv)
{
    return configurator::main(argc, argv);
}

} // namespace application
