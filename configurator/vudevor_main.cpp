// VUDEVOR, the program: the console window library starts it and calls this
// application routine, which runs the Configurator and hands back its result
// as the exit code.
#include "configurator/configurator.h"
#include "console/console.h"

namespace application
{

// The program's application routine.
int main(int argc, char** argv)
{
    return configurator::main(argc, argv);
}

} // namespace application
