// console-demo: a small program on the TermPane console library that tries
// its interface the way a user would, from a menu of one-letter commands: the
// key bytes of each key, the colours, a text window that wraps and scrolls,
// the cursor shapes, line input, running a command, and the close request.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "console/console.h"

// The byte of Ctrl+Q, which leaves the key view.
#define KEY_CTRL_Q 17

// The interrupt signal number of the close request.

// Shows one line per key with the bytes it delivered, in decimal.
static void key_view(void)
{
    put_line("Key view: press keys; Ctrl+Q leaves.");
    for (;;) {
        int byte = get_key();
        if (byte == KEY_CTRL_Q)
            break;
        if (byte == 0)
            print_formatted("0 %d\n", get_key());
        else
            print_formatted("%d\n", byte);
    }
    put_line("Key view left.");
}

// The 32 text colours on each of the 8 backgrounds.
static void colour_table(void)
{
    WORD text = get_text_color();
    DWORD back = get_back_color();
    for (int b = 0; b < 8; b++) {
        set_text_color(7);
        set_back_color(0);
        print_formatted("back %d ", b);
        set_back_color(b);
        for (int t = 0; t < 32; t++) {
            set_text_color((SHORT)t);
            print_formatted("%02d", t);
        }
        set_text_color(7);
        set_back_color(0);
        put_char('\n');
    }
    set_text_color((SHORT)text);
    set_back_color((LONG)back);
}

// Text written into a smaller text window wraps at its edge and scrolls it.
static void window_text(void)
{
    WORD info[8] = {0};
    get_screen_info(info);
    WORD top, left, bottom, right;
    get_window_bounds(&top, &left, &bottom, &right);
    set_window_bounds(4, 20, 9, 50);
    set_back_color(1);
    clear_area(2);
    for (int i = 1; i <= 12; i++)
        print_formatted("Line %d of text that wraps at the edge of the small window. ", i);
    set_back_color(0);
    set_window_bounds((SHORT)top, (SHORT)left, (SHORT)bottom, (SHORT)right);
    move_cursor((SHORT)info[3], 1);
    put_line("\nThe small window above wrapped and scrolled its text.");
}

// Shows each cursor shape until a key is pressed.
static void cursor_shapes(void)
{
    static const WORD shapes[] = {0x0007, 0x0607, 0x0307, 0x0001, 0x2000};
    WORD kept = get_cursor_shape();
    for (size_t i = 0; i < sizeof shapes / sizeof shapes[0]; i++) {
        set_cursor_shape(shapes[i]);
        print_formatted("\rCursor shape 0x%04X: press a key ", shapes[i]);
        get_key();
    }
    set_cursor_shape(kept);
    put_line("");
}

// Reads a line with the console's line editor.
static void read_line(void)
{
    char line[128];
    put_text("Type a line: ");
    get_line(line, sizeof line);
    print_formatted("You typed [%s]\n", line);
}

// Runs a command typed by the user and shows its exit code.
static void run_typed_command(void)
{
    char line[128];
    put_text("Command: ");
    get_line(line, sizeof line);
    int code = run_command(line);
    if (code == -1)
        print_formatted("Not run (error %d)\n", errno);
    else
        print_formatted("Exit code %d\n", code);
}

// Reports a close request; it does not install itself again, so the next
// request ends the program.
static void report_close(WORD signal_number)
{
    print_formatted("\nClose request (signal %d) caught; the next one closes the window.\n",
                    signal_number);
}

static void install_handler(void)
{
    set_interrupt_handler(SIGNAL_INTERRUPT, report_close);
    put_line("Interrupt handler installed: the first close request is only reported.");
}

// Greys Close in the system menu, or enables it again: a closed box cannot
// be clicked, but Alt+F4, Ctrl+C and close_console still reach the program.
static void toggle_close(void)
{
    static int close_enabled = 1;
    close_enabled = !close_enabled;
    enable_close(close_enabled);
    put_line(close_enabled ? "Close is enabled in the system menu."
                           : "Close is greyed in the system menu.");
}

// The menu: a letter, what it does, and the command.
static const struct {
    char letter;
    const char* text;
    void (*run)(void);
} menu[] = {
    {'K', "keys", key_view},
    {'C', "colours", colour_table},
    {'W', "window", window_text},
    {'S', "cursor", cursor_shapes},
    {'L', "line", read_line},
    {'R', "run", run_typed_command},
    {'I', "interrupt", install_handler},
    {'X', "close", toggle_close},
};

// Shows the menu line.
static void show_menu(void)
{
    put_text("\n");
    for (size_t i = 0; i < sizeof menu / sizeof menu[0]; i++)
        print_formatted("%c %s ", menu[i].letter, menu[i].text);
    put_line("Q quit");
    put_text("Command: ");
}

static const char USAGE[] =
    "usage: console-demo [window switches]\n"
    "       console-demo --help | --version\n"
    "\n"
    "Tries the TermPane console library by hand, from a menu of one-letter\n"
    "commands: K the bytes each key delivers (Ctrl+Q leaves), C the colours, W a\n"
    "smaller text window, S the cursor shapes, L line input, R a shell command and\n"
    "its exit code, I an interrupt handler, X greys Close in the system menu or\n"
    "enables it again, Q quits. See console-demo(1).\n";

namespace application
{
// "--help" or "--version" as the first argument, before any window exists.
int early_options(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "--help") == 0) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
        puts("console-demo " VUDEVOR_VERSION);
        return 0;
    }
    return -1;
}

// The menu loop; Q ends it with exit code 0.
int main(int, char**)
{
    set_title("TermPane console demo");
    put_line("TermPane console demo");
    for (;;) {
        show_menu();
        int key = get_key();
        if (key == 0) {
            get_key();
            continue;
        }
        key = toupper(key);
        if (key > ' ' && key < 0x7F)
            put_char(key);
        put_char('\n');
        if (key == 'Q')
            return 0;
        for (size_t i = 0; i < sizeof menu / sizeof menu[0]; i++)
            if (menu[i].letter == key)
                menu[i].run();
    }
}
} // namespace application
