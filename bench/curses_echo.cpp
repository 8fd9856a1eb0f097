// The ncurses peer of the terminal byte count: a minimal program that shows
// a prompt in the console's colours (light grey on black) and echoes what is
// typed after it, one refresh a key, until Enter.
#include <ncurses.h>

int main()
{
    initscr();
    cbreak();
    noecho();
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    bkgdset(COLOR_PAIR(1) | ' ');
    erase();
    mvaddstr(12, 4, "= {300, 600, 1200, 2400, 4800, 9600, 19200, 38400} : ");
    refresh();
    for (int c = getch(); c != '\r' && c != '\n' && c != ERR; c = getch()) {
        addch((chtype)c);
        refresh();
    }
    endwin();
    return 0;
}
