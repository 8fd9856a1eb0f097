// The terminal presenter (placeholder until it is built): refuses to open.
#include <stdio.h>

#include "platform/presenter.h"

// Opening prints a hint to standard error and reports failure with 0. The other entries do
// nothing, except that reading input answers INPUT_END at once instead of waiting.
static int tty_open(void)
{
    fputs("termpane: the terminal presenter is not available; "
          "run with TERMPANE_PRESENTER=headless\n",
          stderr);
    return 0;
}
static void tty_close(void) {}
static int tty_read_input(KeyEvent*, int) { return INPUT_END; }
static void tty_refresh(void) {}
static void tty_rows_scrolled_out(HWND, const char* const*, int) {}
static void tty_message_box_shown(LPCSTR, LPCSTR) {}
static void tty_finish(void) {}

// The initialiser is positional, and tty_close fills two neighbouring slots.
const Presenter tty_presenter = {
    "tty",        tty_open,    tty_close, tty_close, tty_read_input, tty_refresh, tty_rows_scrolled_out,
    tty_message_box_shown, tty_finish,
};
