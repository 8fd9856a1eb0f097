// A program on the console that never waits: it counts and polls key_ready
// in a loop, shows its count now and then, and lists the keys it is given.
// "q" ends it with exit code 0; a close request ends it with exit code 3.
#include "console/console.h"

// Loop rounds between two showings of the count.
#define SHOW_EVERY 4096L

// The row of the first listed key.
#define FIRST_KEY_ROW 4

namespace application
{
int main(int, char**)
{
    put_line("polling: q ends");
    long rounds = 0;
    SHORT key_row = FIRST_KEY_ROW;
    for (;;) {
        if (++rounds % SHOW_EVERY == 0) {
            move_cursor(2, 1);
            print_formatted("count %ld", rounds / SHOW_EVERY);
        }
        if (!key_ready())
            continue;
        int key = get_key();
        if (key == 'q')
            return 0;
        move_cursor(key_row++, 1);
        print_formatted("key %d", key);
    }
}
} // namespace application
