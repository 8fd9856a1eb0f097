// The terminal presenter: takes over the terminal on standard input, shows
// the desktop through ncurses and turns the terminal's bytes into key events.
// The presenter owns the terminal's modes (raw, set and restored here);
// ncurses only composes frames into a memory file, which is sent to the
// terminal in one write. Every way out gives the terminal back as it was.
#define _GNU_SOURCE 1
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/kernel.h"
#include "platform/terminal/tty_curses.h"
#include "platform/terminal/tty_internal.h"

TtyState tty_state;

enum { FRAME_BUFFER_SIZE = 1 << 16, ESC = 27 };

// Terminal families that take OSC 2 titles and DECSCUSR cursor shapes.
static const char* const osc_terminals[] = {"xterm", "tmux", "screen",  "rxvt",  "alacritty",
                                            "kitty", "foot", "vte",     "gnome", "konsole",
                                            "putty", "st",   "wezterm", "iterm", "mintty"};

int tty_term_has_osc_title(const char* term)
{
    if (!term)
        return 0;
    for (const char* name : osc_terminals) {
        size_t n = strlen(name);
        if (strncmp(term, name, n) == 0 && (term[n] == 0 || term[n] == '-' || term[n] == '.'))
            return 1;
    }
    return 0;
}

int tty_terminal_usable(const char* term, int fd, char* why, int size)
{
    int err = 0;
    if (!term || !*term) {
        snprintf(why, (size_t)size, "TERM is not set, so the type of the terminal is unknown");
        return 0;
    }
    if (strcmp(term, "dumb") == 0) {
        snprintf(why, (size_t)size, "the terminal \"dumb\" cannot place the cursor");
        return 0;
    }
    if (!tty_curses_load(why, size))
        return 0;
    struct term* saved = cur_term;
    if (setupterm(term, fd, &err) != OK) {
        if (err == -1)
            snprintf(why, (size_t)size, "no terminal descriptions (terminfo) were found");
        else
            snprintf(why, (size_t)size, "the terminal type \"%s\" is unknown here (TERM)", term);
        set_curterm(saved);
        return 0;
    }
    const char* cup = tigetstr("cup");
    BOOL usable = cup && cup != (const char*)-1 && tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
    del_curterm(cur_term);
    set_curterm(saved);
    if (!usable) {
        snprintf(why, (size_t)size, "the terminal \"%s\" cannot place the cursor", term);
        return 0;
    }
    return 1;
}

void tty_write_all(const char* data, int len)
{
    while (tty_state.tty_fd >= 0 && len > 0) {
        ssize_t n = write(tty_state.tty_fd, data, (size_t)len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            struct pollfd p = {tty_state.tty_fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0)
            return; // the terminal has gone
        tty_state.bytes_sent += n;
        data += n;
        len -= (int)n;
    }
}

// The bytes composed for tty_put_in_order.
static char put_bytes[256];
static int put_count;

// Takes one byte ncurses composes for tty_put_in_order.
static int put_byte(int c)
{
    if (put_count < (int)sizeof put_bytes)
        put_bytes[put_count++] = (char)c;
    return c;
}

BOOL tty_put_in_order(unsigned long attrs, short pair, const char* s)
{
    // ncurses' own terminal-string calls write elsewhere than its updates;
    // the bytes are composed here and put in the update stream, whose
    // buffer the hidden cursor's call has just emptied. vid_puts also
    // notes the colours as the terminal's.
    put_count = 0;
    vid_puts((attr_t)attrs, pair, nullptr, put_byte);
    for (; *s != '\0'; s++)
        put_byte((unsigned char)*s);
    return put_count < (int)sizeof put_bytes &&
           write(tty_state.out_fd, put_bytes, (size_t)put_count) == (ssize_t)put_count;
}

void tty_flush_frame(const char* extra, int extra_len)
{
    static char frame[FRAME_BUFFER_SIZE];
    int used = 0;
    if (tty_state.out_file)
        fflush((FILE*)tty_state.out_file);
    off_t size = tty_state.out_fd >= 0 ? lseek(tty_state.out_fd, 0, SEEK_END) : 0;
    for (off_t offset = 0; offset < size;) {
        ssize_t n =
            pread(tty_state.out_fd, frame + used, (size_t)(FRAME_BUFFER_SIZE - used), offset);
        if (n <= 0)
            break;
        offset += n;
        used += (int)n;
        if (used == FRAME_BUFFER_SIZE) {
            tty_write_all(frame, tty_sgr_trim(frame, used));
            used = 0;
        }
    }
    used = tty_sgr_trim(frame, used);
    if (size > 0 && ftruncate(tty_state.out_fd, 0) != 0)
        lseek(tty_state.out_fd, 0, SEEK_SET);
    if (extra_len > 0 && used + extra_len <= FRAME_BUFFER_SIZE) {
        memcpy(frame + used, extra, (size_t)extra_len);
        used += extra_len;
    } else if (extra_len > 0) {
        tty_write_all(frame, used);
        used = 0;
        tty_write_all(extra, extra_len);
    }
    tty_write_all(frame, used);
}

// Appends terminfo string CAP (without its padding) to the restore buffer.
static void add_restore(const char* cap)
{
    if (!cap || cap == (const char*)-1)
        return;
    for (const char* p = cap; *p; p++) {
        if (p[0] == '$' && p[1] == '<') { // padding: $<5> and the like
            const char* end = strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        if (tty_state.restore_len < TTY_RESTORE_SIZE)
            tty_state.restore[tty_state.restore_len++] = *p;
    }
}

// The xterm title stack: push the terminal's title at open, pop it at the end.
static const char title_push[] = "\033[22;0t";
static const char title_pop[] = "\033[23;0t";

// The sequences that give the terminal back: leave the alternate screen,
// show a normal cursor, plain colours, the keypad in its normal mode, the
// terminal's own cursor shape and title.
static void build_restore(void)
{
    tty_state.restore_len = 0;
    add_restore(tigetstr("sgr0"));
    add_restore(tigetstr("rmcup"));
    add_restore(tigetstr("rmkx"));
    add_restore(tigetstr("cnorm"));
    tty_state.restore_tail = tty_state.restore_len; // what endwin does not send
    if (tty_state.shape_ok) {
        const char* se = tigetstr("Se");
        add_restore(se && se != (const char*)-1 ? se : "\033[0 q");
    }
    if (tty_state.osc_title)
        add_restore(title_pop);
}

int tty_esc_delay(const char* escdelay)
{
    if (!escdelay || escdelay[0] < '0' || escdelay[0] > '9')
        return TTY_ESC_DELAY_MS;
    char* end = nullptr;
    long ms = strtol(escdelay, &end, 10);
    return *end == 0 && ms <= 10000 ? (int)ms : TTY_ESC_DELAY_MS;
}

int tty_last_screen_add(char** out, size_t* len, const char* row, int utf8)
{
    size_t n = strlen(row);
    char* grown = (char*)realloc(*out, *len + n + 3);
    if (!grown)
        return 0;
    *out = grown;
    char* p = grown + *len;
    for (const unsigned char* r = (const unsigned char*)row; *r; r++) {
        if (*r >= 0x80 && !utf8) {
            if ((*r & 0xC0) != 0x80) // one '?' for each character, at its lead byte
                *p++ = '?';
        } else {
            *p++ = *r < 0x20 || *r == 0x7F ? '?' : (char)*r;
        }
    }
    *p++ = '\r';
    *p++ = '\n';
    *len = (size_t)(p - grown);
    return 1;
}

// Puts the terminal into raw mode: no echo, no line editing, no signals
// from keys (Ctrl+C arrives as a byte), no CR/LF translation either way.
static BOOL set_raw_modes(void)
{
    struct termios raw = tty_state.saved;
    raw.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
    raw.c_oflag &= ~(tcflag_t)ONLCR;
    raw.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(tty_state.in_fd, TCSADRAIN, &raw) != 0)
        return FALSE;
    tty_state.modes_set = TRUE;
    return TRUE;
}

// The terminal's size from the terminal itself; ncurses, which writes into
// a memory file, cannot ask.
static void take_terminal_size(void)
{
    struct winsize ws;
    int rows = 24, cols = 80;
    if (ioctl(tty_state.tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    }
    if (rows != LINES || cols != COLS) {
        resizeterm(rows, cols);
        // The scrolling region may still be that of the old size.
        const char* csr = tigetstr("csr");
        if (csr && csr != (const char*)-1)
            putp(tiparm(csr, 0, rows - 1));
        clearok(curscr, TRUE);
    }
    tty_state.term_rows = rows;
    tty_state.term_cols = cols;
}

// Opens the terminal for writing: the one standard input is on.
static int open_terminal_output(void)
{
    const char* name = ttyname(tty_state.in_fd);
    int fd = name ? open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0)
        fd = fcntl(tty_state.in_fd, F_DUPFD_CLOEXEC, 3);
    return fd;
}

// Puts the terminal's modes back, removes the signal handlers and closes the
// streams and descriptors open made, as far as it made them.
static void release_terminal(void)
{
    if (tty_state.modes_set)
        tcsetattr(tty_state.in_fd, TCSAFLUSH, &tty_state.saved);
    tty_state.modes_set = FALSE;
    tty_signals_remove();
    if (tty_state.out_file)
        fclose((FILE*)tty_state.out_file);
    else if (tty_state.out_fd >= 0)
        close(tty_state.out_fd);
    if (tty_state.in_file)
        fclose((FILE*)tty_state.in_file);
    if (tty_state.tty_fd >= 0)
        close(tty_state.tty_fd);
    tty_state.out_file = tty_state.in_file = 0;
    tty_state.out_fd = tty_state.tty_fd = tty_state.sig_fd = -1;
}

// Frees what open made after a failure part of the way.
static void undo_open(void)
{
    if (tty_state.screen) {
        endwin();
        delscreen(tty_state.screen);
        tty_state.screen = 0;
    }
    release_terminal();
}

static void tty_close(void);

// Gives the terminal back at the run-time exit, whichever way it comes.
static void close_at_exit(void)
{
    tty_close();
}

// Puts environment variable NAME back to VALUE (null: unset) and frees it.
static void restore_env(const char* name, char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
    free(value);
}

// Makes the ncurses screen over the memory file and sets its options.
static BOOL start_screen(const char* term)
{
    int in_copy = fcntl(tty_state.in_fd, F_DUPFD_CLOEXEC, 3);
    tty_state.out_fd = memfd_create("termpane-frame", MFD_CLOEXEC);
    if (tty_state.out_fd < 0 || in_copy < 0) {
        if (in_copy >= 0)
            close(in_copy);
        return FALSE;
    }
    fcntl(tty_state.out_fd, F_SETFL, O_APPEND);
    tty_state.out_file = fdopen(tty_state.out_fd, "w");
    tty_state.in_file = fdopen(in_copy, "r");
    if (!tty_state.out_file || !tty_state.in_file)
        return FALSE;
    // ncurses cannot ask a memory file for the size: tell it through the
    // environment, for newterm only (children must not inherit it).
    struct winsize ws;
    char rows[16] = "", cols[16] = "";
    if (ioctl(tty_state.tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        snprintf(rows, sizeof rows, "%d", ws.ws_row);
        snprintf(cols, sizeof cols, "%d", ws.ws_col);
    }
    char* old_rows = getenv("LINES") ? strdup(getenv("LINES")) : 0;
    char* old_cols = getenv("COLUMNS") ? strdup(getenv("COLUMNS")) : 0;
    if (rows[0]) {
        setenv("LINES", rows, 1);
        setenv("COLUMNS", cols, 1);
    }
    tty_state.screen = newterm(term, (FILE*)tty_state.out_file, (FILE*)tty_state.in_file);
    restore_env("LINES", old_rows);
    restore_env("COLUMNS", old_cols);
    if (!tty_state.screen)
        return FALSE;
    set_term(tty_state.screen);
    nonl();
    noecho();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    typeahead(-1);
    set_escdelay(tty_esc_delay(getenv("ESCDELAY")));
    if (has_colors())
        start_color();
    take_terminal_size();
    tty_keys_bind();
    return TRUE;
}

// 1 after telling on standard error why the terminal on standard input
// (of type TERM) cannot show the window, and the way out.
static BOOL terminal_refused(const char* term)
{
    char why[256];
    const char* advice = "set TERM to the terminal's type, or run the program with";
    if (!isatty(tty_state.in_fd)) {
        snprintf(why, sizeof why, "standard input is not a terminal");
        advice = "run the program from a terminal, or with";
    } else if (!tty_curses_load(why, sizeof why)) {
        advice = "install the terminal library, or run the program with";
    } else if (tty_terminal_usable(term, tty_state.in_fd, why, sizeof why)) {
        return FALSE;
    }
    fprintf(stderr,
            "termpane: cannot show the window in this terminal: %s.\n"
            "termpane: %s TERMPANE_PRESENTER=headless.\n",
            why, advice);
    return TRUE;
}

static int tty_open(void)
{
    static BOOL exit_hook;
    if (tty_state.open)
        return 1;
    memset(&tty_state, 0, sizeof tty_state);
    tty_state.tty_fd = tty_state.out_fd = tty_state.sig_fd = -1;
    tty_state.in_fd = STDIN_FILENO;
    tty_state.shape = -1;
    tty_state.beeps_seen = -1;
    const char* term = getenv("TERM");
    if (terminal_refused(term))
        return 0;
    setlocale(LC_CTYPE, "");
    tty_state.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    tty_state.tty_fd = open_terminal_output();
    BOOL ok = tty_state.tty_fd >= 0 && tcgetattr(tty_state.in_fd, &tty_state.saved) == 0;
    if (ok) {
        tty_state.sig_fd = tty_signals_install();
        ok = tty_state.sig_fd >= 0 && set_raw_modes() && start_screen(term);
    }
    if (!ok) {
        int e = errno;
        undo_open();
        fprintf(stderr,
                "termpane: cannot take over the terminal (%s).\n"
                "termpane: run the program with TERMPANE_PRESENTER=headless.\n",
                strerror(e));
        return 0;
    }
    const char* tsl = tigetstr("tsl");
    const char* ss = tigetstr("Ss");
    tty_state.osc_title = (tsl && tsl != (const char*)-1) || tty_term_has_osc_title(term);
    tty_state.shape_ok = (ss && ss != (const char*)-1) || tty_term_has_osc_title(term);
    // tmux erases with the current background although its description
    // does not say so (no bce).
    tty_state.erase_in_colour =
        has_colors() && tigetflag("bce") <= 0 && term && strncmp(term, "tmux", 4) == 0;
    build_restore();
    tty_state.open = TRUE;
    tty_sgr_forget();
    kernel_set_child_output_null(1);
    if (!exit_hook && atexit(close_at_exit) == 0)
        exit_hook = TRUE;
    tty_flush_frame(tty_state.osc_title ? title_push : 0,
                    tty_state.osc_title ? (int)sizeof title_push - 1 : 0);
    return 1;
}

// The terminal's screen after tty_close (see there).
static SCREEN* retired_screen;

static void tty_close(void)
{
    if (!tty_state.open)
        return;
    tty_draw_free();
    if (!tty_state.restored) {
        endwin();
        tty_flush_frame(tty_state.restore + tty_state.restore_tail,
                        tty_state.restore_len - tty_state.restore_tail);
        tty_state.restored = 1;
        // How the run ended stays in view, as a console program's output does.
        tty_write_all(tty_state.last_screen, (int)tty_state.last_screen_len);
    }
    free(tty_state.last_screen);
    tty_state.last_screen = 0;
    tty_state.last_screen_len = 0;
    // The screen is kept, not deleted: the terminal library's panel code holds
    // a panel of its own for the whole screen that delscreen does not free,
    // and it stays reachable only through the screen. A run shows one
    // terminal, so nothing is lost; the process ends soon after.
    retired_screen = tty_state.screen;
    tty_state.screen = 0;
    release_terminal();
    tty_state.open = FALSE;
}

static void tty_close_from_signal(void)
{
    tty_restore_from_signal();
}

// One character or key from ncurses within TIMEOUT_MS: OK with a character,
// KEY_CODE_YES with a key code, ERR for nothing.
static int get_input(wint_t* wc, int timeout_ms)
{
    wtimeout(stdscr, timeout_ms);
    return wget_wch(stdscr, wc);
}

// The key event of a character the terminal typed; 0 for one that code page
// 437 cannot hold.
static BOOL char_event(wint_t wc, KeyEvent* event)
{
    if (wc < 128) {
        *event = KeyEventForByte((int)wc);
        return TRUE;
    }
    int ch = tty_unicode_cp437((int)wc);
    if (ch < 128)
        return FALSE;
    *event = KeyEventForByte(ch);
    return TRUE;
}

// The key event of an ncurses key code; 0 for a key without one.
static BOOL code_event(wint_t code, KeyEvent* event)
{
    if (code == KEY_BACKSPACE) {
        *event = KeyEventForByte('\b');
        return TRUE;
    }
    return tty_keys_lookup((int)code, event);
}

// After ESC and INTRO ('[' or 'O'), reads the rest of a sequence that
// ncurses could not match (an unknown key, or a known one split by a slow
// link). 1 with a key; 0 when the sequence was swallowed.
static BOOL read_split_sequence(wint_t intro, KeyEvent* event)
{
    char seq[16];
    int len = 0;
    seq[len++] = (char)intro;
    for (;;) {
        wint_t wc;
        int r = get_input(&wc, TTY_SPLIT_WAIT_MS);
        if (r == ERR || r == KEY_CODE_YES || wc < 0x20 || wc > 0x7E) {
            if (r == KEY_CODE_YES)
                ungetch((int)wc);
            else if (r == OK)
                unget_wch((wchar_t)wc);
            if (len > 1)
                return FALSE;
            *event = KeyEventForByte((int)intro); // Alt+[ or Alt+O on its own
            event->mods |= KEYMOD_ALT;
            return TRUE;
        }
        seq[len++] = (char)wc;
        if (tty_sequence_complete(seq, len))
            return tty_decode_sequence(seq, len, event);
        if (len == (int)sizeof seq)
            return FALSE;
    }
}

// What follows an ESC: nothing (the Esc key), a key or character typed with
// Alt, or the rest of an escape sequence.
static BOOL escape_event(KeyEvent* event)
{
    wint_t wc;
    int r = get_input(&wc, 0);
    if (r == ERR) {
        *event = KeyEventForByte(ESC);
        return TRUE;
    }
    BOOL ok;
    if (r == KEY_CODE_YES)
        ok = code_event(wc, event);
    else if (wc == '[' || wc == 'O')
        return read_split_sequence(wc, event);
    else
        ok = char_event(wc, event);
    if (ok)
        event->mods |= KEYMOD_ALT;
    return ok;
}

// The next key event that ncurses has, without waiting for more bytes.
static BOOL next_key(KeyEvent* event)
{
    wint_t wc;
    int r;
    while ((r = get_input(&wc, 0)) != ERR) {
        if (r == KEY_CODE_YES) {
            if (code_event(wc, event))
                return TRUE;
        } else if (wc == ESC) {
            if (escape_event(event))
                return TRUE;
        } else if (char_event(wc, event)) {
            return TRUE;
        }
    }
    return FALSE;
}

// 1 when the terminal's input has ended: hung up, or readable with nothing
// to read.
static BOOL input_ended(short revents)
{
    int avail = 0;
    if (revents & (POLLERR | POLLNVAL))
        return TRUE;
    if (revents & POLLIN)
        return ioctl(tty_state.in_fd, FIONREAD, &avail) == 0 && avail == 0;
    return (revents & POLLHUP) != 0;
}

// Milliseconds of a monotonic clock.
static long long now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Reports one noted signal, if any: the hang-up first, then the close
// request, then a resize. Bits not reported yet wait for the next call.
static int signal_input(void)
{
    static int held;
    held |= tty_signals_take();
    if (held & TTY_SIG_HANGUP) {
        held &= ~TTY_SIG_HANGUP;
        tty_state.ended = TRUE;
        return INPUT_END;
    }
    if (held & TTY_SIG_CLOSE) {
        held &= ~TTY_SIG_CLOSE;
        return INPUT_CLOSE;
    }
    if (held & TTY_SIG_RESIZE) {
        held &= ~TTY_SIG_RESIZE;
        take_terminal_size();
        clearok(curscr, TRUE);
        return INPUT_RESIZE;
    }
    return INPUT_NONE;
}

static int tty_read_input(KeyEvent* event, int timeout_ms)
{
    if (!tty_state.open)
        return INPUT_END;
    long long deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    // One look at the terminal even without time left, so that a poll also
    // notices the end of its input.
    BOOL looked = FALSE;
    for (;;) {
        int sig = signal_input();
        if (sig != INPUT_NONE)
            return sig;
        if (tty_state.ended)
            return INPUT_END;
        if (next_key(event))
            return INPUT_KEY;
        int wait = -1;
        if (deadline >= 0) {
            long long left = deadline - now_ms();
            if (left <= 0 && looked)
                return INPUT_NONE;
            wait = left > 0 ? (int)left : 0;
        }
        looked = TRUE;
        struct pollfd fds[2] = {{tty_state.in_fd, POLLIN, 0}, {tty_state.sig_fd, POLLIN, 0}};
        int n = poll(fds, 2, wait);
        if (n > 0 && fds[0].revents && input_ended(fds[0].revents))
            tty_state.ended = TRUE;
    }
}

static void tty_refresh(void)
{
    if (tty_state.open && !tty_state.restored) {
        tty_draw();
        tty_state.drawn_at = now_ms();
    }
}

// A program that looks for input without waiting, computing or writing in
// between: what the terminal has already sent is taken (keys, close requests,
// a hang-up), and the window is shown again once TTY_POLL_DRAW_MS have gone
// since it was last shown, so the screen follows a busy program.
static int tty_poll_input(KeyEvent* event, BOOL)
{
    if (!tty_state.open)
        return INPUT_NONE;
    if (now_ms() - tty_state.drawn_at >= TTY_POLL_DRAW_MS)
        tty_refresh();
    return tty_read_input(event, 0);
}

// The final screen's rows are kept for the normal screen; rows scrolled out
// while the window shows need nothing.
static void tty_rows_scrolled_out(HWND, const char* const* rows, int count)
{
    if (!tty_state.open || !ViewFinalScreenGiven())
        return;
    free(tty_state.last_screen);
    tty_state.last_screen = 0;
    tty_state.last_screen_len = 0;
    for (int i = 0; i < count; i++)
        if (!tty_last_screen_add(&tty_state.last_screen, &tty_state.last_screen_len, rows[i],
                                 tty_state.utf8))
            break;
}
static void tty_message_box_shown(LPCSTR, LPCSTR) {}
static void tty_finish(void)
{
    tty_refresh();
}

const Presenter tty_presenter = {
    "tty",
    tty_open,
    tty_close,
    tty_close_from_signal,
    tty_read_input,
    tty_poll_input,
    tty_refresh,
    tty_rows_scrolled_out,
    tty_message_box_shown,
    tty_finish,
};
