// Inside the terminal presenter: its one state record and the pieces its
// files share (code page 437 glyphs, key decoding, signals, the output
// buffer, drawing). The pure parts (tables, decoders, checks) need no
// terminal, so the tests call them directly.
#pragma once

#include <termios.h>

#include "platform/presenter.h"

// ---- Sizes and timings ------------------------------------------------------

enum {
    TTY_MAX_COLS = 256,      // widest text grid shown
    TTY_MAX_ROWS = 128,      // tallest text grid shown
    TTY_ESC_DELAY_MS = 40,   // a lone Esc waits this long for the rest of a key
    TTY_SPLIT_WAIT_MS = 300, // ESC [ or ESC O waits this long for the rest
    TTY_POLL_DRAW_MS = 30,   // a program that polls is shown at least this often
    TTY_RESTORE_SIZE = 512,  // reset sequences kept for a fatal signal
    TTY_MAX_BINDINGS = 640,  // key strings bound to key events
    TTY_MAX_PANELS = 8,      // boxes over the window
};

// ---- Code page 437 ----------------------------------------------------------

// The Unicode code point that shows code page 437 character CH (0 is a
// blank; 1-31 and 127 are the glyphs of the control range).
int tty_cp437_unicode(unsigned char ch);
// The code page 437 character for code point CP, or -1 when it has none.
// Printable ASCII is itself; the control glyphs are not typed, so -1.
int tty_unicode_cp437(int cp);

// ---- Keys -------------------------------------------------------------------

// The keys decoded from terminal sequences.
enum TtyKey {
    TTY_KEY_F1 = 0, // F1-F12 are TTY_KEY_F1 + 0 .. 11
    TTY_KEY_F12 = 11,
    TTY_KEY_HOME,
    TTY_KEY_UP,
    TTY_KEY_PGUP,
    TTY_KEY_LEFT,
    TTY_KEY_CLEAR, // the keypad's centre key
    TTY_KEY_RIGHT,
    TTY_KEY_END,
    TTY_KEY_DOWN,
    TTY_KEY_PGDN,
    TTY_KEY_INSERT,
    TTY_KEY_DELETE,
    TTY_KEY_BACKTAB,  // Shift+Tab
    TTY_KEY_KP_ENTER, // keypad keys in application mode
    TTY_KEY_KP_MUL,
    TTY_KEY_KP_ADD,
    TTY_KEY_KP_SUB,
    TTY_KEY_KP_DIV,
    TTY_KEY_COUNT
};

// The key event of KEY with MODS (KEYMOD_*) held. 0 for an unknown key.
BOOL tty_key_event(int key, UINT mods, KeyEvent* event);
// The KEYMOD_* bits of an xterm modifier parameter (2 Shift, 3 Alt, 5 Ctrl, ...).
UINT tty_xterm_mods(int param);
// The xterm modifier parameter of KEYMOD_* bits (1 for none).
int tty_xterm_param(UINT mods);
// Decodes an escape sequence whose ESC is already taken: SEQ holds "[1;5D",
// "OP", "[15~" and the like, LEN bytes. 1 and *EVENT for a known key, 0 for
// an unknown (complete) sequence.
BOOL tty_decode_sequence(const char* seq, int len, KeyEvent* event);
// 1 when SEQ (LEN bytes after ESC) is complete: "[" or "O" and their
// parameters followed by a final byte.
BOOL tty_sequence_complete(const char* seq, int len);

// The terminfo capability name of KEY with MODS, or null when terminfo has
// no name for the combination; BUF holds built names.
const char* tty_key_capname(int key, UINT mods, char* buf, int size);
// The xterm-style sequences of KEY with MODS (up to MAX of them, in BUFS of
// SIZE bytes each). Returns how many.
int tty_key_xterm_strings(int key, UINT mods, char bufs[][16], int max);

// Binds every key string of the terminal (terminfo first, then the xterm
// forms the terminal does not define) to ncurses key codes. Needs an open
// screen.
void tty_keys_bind(void);
// The key event of the ncurses key CODE; 0 when the code is not bound.
BOOL tty_keys_lookup(int code, KeyEvent* event);

// ---- Terminal checks -----------------------------------------------------------

// Why the terminal TERM (may be null) cannot show the window: writes a
// message naming the problem into WHY and returns 0; returns 1 when usable.
// FD is the terminal (for terminfo's look-up).
int tty_terminal_usable(const char* term, int fd, char* why, int size);
// 1 when the terminal named TERM takes a title by OSC 2 (xterm's family,
// tmux, screen and their kin).
int tty_term_has_osc_title(const char* term);

// The wait for the rest of a key sequence after Esc: ESCDELAY (may be null)
// in milliseconds when it is a number from 0 to 10000, else the default.
int tty_esc_delay(const char* escdelay);

// The note shown on the last row when the terminal is smaller than the
// window, fitted to WIDTH cells: rows FIRST_ROW-LAST_ROW and columns
// FIRST_COL-LAST_COL (from 1) of a window of COLS x ROWS cells are shown.
// The longest of its forms that fits goes into OUT; returns its length.
int tty_small_note(char* out, int size, int width, int first_row, int last_row, int first_col,
                   int last_col, int cols, int rows);

// Appends text row ROW (UTF-8) and a line end to the text left on the
// normal screen at the end, OUT of *LEN bytes (grown with realloc); a
// terminal without UTF-8 (UTF8 0) gets '?' for each character beyond ASCII,
// and control bytes become '?'. 0 when memory runs out.
int tty_last_screen_add(char** out, size_t* len, const char* row, int utf8);

// ---- Signals ----------------------------------------------------------------

enum {
    TTY_SIG_CLOSE = 1,  // SIGTERM or SIGINT arrived
    TTY_SIG_HANGUP = 2, // SIGHUP arrived
    TTY_SIG_RESIZE = 4, // SIGWINCH arrived
};

// Installs the handlers: close and hang-up requests and resizes are noted
// (flag and self-pipe); fatal signals restore the terminal and re-raise.
// Returns the read end of the self-pipe, or -1.
int tty_signals_install(void);
// Puts the previous handlers back and closes the self-pipe.
void tty_signals_remove(void);
// The TTY_SIG_* bits noted since the last call; drains the self-pipe.
int tty_signals_take(void);
// Gives the terminal back with async-signal-safe calls only: writes the
// saved reset sequences and puts the saved modes back. Runs once.
void tty_restore_from_signal(void);

// ---- The state record ---------------------------------------------------------

struct screen;
struct _win_st;
struct panel;

typedef struct TtyState {
    BOOL open;                      // between a successful open and close
    BOOL modes_set;                 // the terminal is in raw mode
    int tty_fd;                     // the terminal, written to (-1: none)
    int in_fd;                      // the terminal's input (standard input)
    int out_fd;                     // memory file that ncurses writes a frame into
    int sig_fd;                     // read end of the signal self-pipe
    struct screen* screen;          // the ncurses screen
    void* in_file;                  // FILE of IN_FD for ncurses
    void* out_file;                 // FILE of OUT_FD for ncurses
    struct termios saved;           // the terminal's modes before open
    char restore[TTY_RESTORE_SIZE]; // sequences that give the terminal back
    int restore_len;
    int restore_tail;                     // RESTORE from here on: what endwin leaves out
    volatile int restored;                // 1 once the terminal was given back
    BOOL ended;                           // input has ended (sticky)
    BOOL utf8;                            // the locale writes UTF-8
    BOOL osc_title;                       // the terminal takes OSC 2 titles
    BOOL shape_ok;                        // the terminal takes DECSCUSR cursor shapes
    BOOL erase_in_colour;                 // erases in the current background, undescribed
    char title[256];                      // title last sent (UTF-8)
    int shape;                            // DECSCUSR shape last sent (-1: none yet)
    int view_top, view_left;              // first window cell shown on a small terminal
    int term_rows, term_cols;             // terminal size in use
    short pairs[16][16];                  // colour pair per palette fg and bg (0: none)
    int next_pair;                        // next free colour pair
    int ansi[16];                         // terminal colour of each palette index
    int beeps_seen;                       // beeps already rung (-1: none counted yet)
    long long bytes_sent;                 // bytes written to the terminal
    long long drawn_at;                   // monotonic ms of the last refresh
    struct panel* panels[TTY_MAX_PANELS]; // boxes over the window
    struct _win_st* boxes[TTY_MAX_PANELS];
    int panel_count;
    char* last_screen;      // the window's final screen as text for the normal screen
    size_t last_screen_len; // its bytes (0: nothing to leave)
} TtyState;

extern TtyState tty_state;

// ---- Output and drawing ---------------------------------------------------------

// Writes LEN bytes to the terminal, all of them unless it has gone.
void tty_write_all(const char* data, int len);
// Sends what ncurses has composed (and EXTRA after it) in one write.
void tty_flush_frame(const char* extra, int extra_len);
// Sets the terminal's colours to ATTRS and PAIR and sends S after them, in
// order with what ncurses has sent before; FALSE when they could not be sent.
BOOL tty_put_in_order(unsigned long attrs, short pair, const char* s);

// Takes the runs of SGR sequences (and SI/SO shifts) that leave the
// terminal's attributes as they were out of the LEN bytes at BYTES, which go
// to the terminal next; returns the length left. It follows the attributes
// from one call to the next: tty_sgr_forget starts again from not knowing
// them (when the terminal is opened, or something else wrote to it).
int tty_sgr_trim(char* bytes, int len);
void tty_sgr_forget(void);
// Composes the desktop's state and sends the changes.
void tty_draw(void);
// Forgets the boxes drawn over the window.
void tty_draw_free(void);
