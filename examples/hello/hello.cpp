// hello: the smallest program on the TermPane console library. It greets,
// reads a name in the window and answers; its result is the exit code.
#include "termpane/console.h"

namespace application
{
// Asks for a name and greets it.
int main(int, char**)
{
    char name[40];
    set_title("Hello");
    put_line("Hello from the TermPane console.");
    put_text("Your name: ");
    get_line(name, sizeof name);
    print_formatted("Good to meet you, %s.\n", name);
    return 0;
}
} // namespace application
