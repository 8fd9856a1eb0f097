// The terminal library as the presenter's files call it. The library is
// loaded when the presenter starts (tty_curses_load), not when the program
// starts: a run that never shows a terminal, headless or asked only for its
// version, maps none of it. Its headers still give the types, constants and
// macros; each function and variable the presenter uses is reached through a
// table of addresses filled when the library is loaded, and the names below
// stand for the table's entries, so that the calls read as plain library
// calls (and the headers' macros that expand to them reach the table too).
#pragma once

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/panel.h>

// Every function and variable of the library the presenter uses, declared
// by the screen headers; then those of the terminal descriptions, whose
// header also names every capability as a macro (lines, buttons, ...), so
// their types are spelt out here and checked against it where the library
// is loaded.
#define TTY_CURSES_SYMBOLS(X)                                                                      \
    X(COLORS)                                                                                      \
    X(COLOR_PAIRS)                                                                                 \
    X(COLS)                                                                                        \
    X(LINES)                                                                                       \
    X(_nc_wacs)                                                                                    \
    X(curscr)                                                                                      \
    X(newscr)                                                                                      \
    X(stdscr)                                                                                      \
    X(clearok)                                                                                     \
    X(curs_set)                                                                                    \
    X(define_key)                                                                                  \
    X(del_panel)                                                                                   \
    X(delscreen)                                                                                   \
    X(delwin)                                                                                      \
    X(doupdate)                                                                                    \
    X(endwin)                                                                                      \
    X(getcchar)                                                                                    \
    X(has_colors)                                                                                  \
    X(init_pair)                                                                                   \
    X(key_defined)                                                                                 \
    X(keypad)                                                                                      \
    X(leaveok)                                                                                     \
    X(meta)                                                                                        \
    X(new_panel)                                                                                   \
    X(newterm)                                                                                     \
    X(newwin)                                                                                      \
    X(noecho)                                                                                      \
    X(nonl)                                                                                        \
    X(putp)                                                                                        \
    X(resizeterm)                                                                                  \
    X(set_escdelay)                                                                                \
    X(set_term)                                                                                    \
    X(setcchar)                                                                                    \
    X(start_color)                                                                                 \
    X(tigetflag)                                                                                   \
    X(tigetstr)                                                                                    \
    X(tiparm)                                                                                      \
    X(typeahead)                                                                                   \
    X(unget_wch)                                                                                   \
    X(ungetch)                                                                                     \
    X(update_panels)                                                                               \
    X(vid_puts)                                                                                    \
    X(wadd_wch)                                                                                    \
    X(wattr_set)                                                                                   \
    X(wbkgrndset)                                                                                  \
    X(wborder_set)                                                                                 \
    X(werase)                                                                                      \
    X(wget_wch)                                                                                    \
    X(whline_set)                                                                                  \
    X(wmove)                                                                                       \
    X(wnoutrefresh)                                                                                \
    X(wtimeout)

// The terminal descriptions' functions and variable the presenter uses.
#define TTY_TERMINFO_SYMBOLS(X) X(cur_term) X(setupterm) X(set_curterm) X(del_curterm)

// The address of each symbol in the loaded library: a function's, or a
// variable's (COLS is an int*, stdscr a WINDOW**).
typedef struct TtyCurses {
    // The screen's part.
#define TTY_CURSES_ENTRY(name) decltype(&::name) name;
    TTY_CURSES_SYMBOLS(TTY_CURSES_ENTRY)
#undef TTY_CURSES_ENTRY
    // The terminal descriptions' part.
    struct term** cur_term;
    int (*setupterm)(const char*, int, int*);
    struct term* (*set_curterm)(struct term*);
    int (*del_curterm)(struct term*);
} TtyCurses;

extern TtyCurses tty_curses;

// Loads the libraries named in SONAMES (COUNT of them, by the names the
// system's loader searches) and fills TABLE with the symbols' addresses.
// Returns 1, or 0 with TABLE untouched, the libraries closed again and the
// reason in WHY.
int tty_curses_open(const char* const* sonames, int count, TtyCurses* table, char* why, int size);
// Loads the terminal library the program was built with into tty_curses,
// once: 1 when it is there, 0 with the reason in WHY (every call after a
// failure gives the same reason).
int tty_curses_load(char* why, int size);

// The names below are the table's entries; the loader itself sees the table.
#ifndef TTY_CURSES_TABLE_ONLY
#define COLORS (*tty_curses.COLORS)
#define COLOR_PAIRS (*tty_curses.COLOR_PAIRS)
#define COLS (*tty_curses.COLS)
#define LINES (*tty_curses.LINES)
#define _nc_wacs (*tty_curses._nc_wacs)
#define cur_term (*tty_curses.cur_term)
#define curscr (*tty_curses.curscr)
#define newscr (*tty_curses.newscr)
#define stdscr (*tty_curses.stdscr)
#define clearok (*tty_curses.clearok)
#define curs_set (*tty_curses.curs_set)
#define define_key (*tty_curses.define_key)
#define del_curterm (*tty_curses.del_curterm)
#define del_panel (*tty_curses.del_panel)
#define delscreen (*tty_curses.delscreen)
#define delwin (*tty_curses.delwin)
#define doupdate (*tty_curses.doupdate)
#define endwin (*tty_curses.endwin)
#define getcchar (*tty_curses.getcchar)
#define has_colors (*tty_curses.has_colors)
#define init_pair (*tty_curses.init_pair)
#define key_defined (*tty_curses.key_defined)
#define keypad (*tty_curses.keypad)
#define leaveok (*tty_curses.leaveok)
#define meta (*tty_curses.meta)
#define new_panel (*tty_curses.new_panel)
#define newterm (*tty_curses.newterm)
#define newwin (*tty_curses.newwin)
#define noecho (*tty_curses.noecho)
#define nonl (*tty_curses.nonl)
#define putp (*tty_curses.putp)
#define resizeterm (*tty_curses.resizeterm)
#define set_curterm (*tty_curses.set_curterm)
#define set_escdelay (*tty_curses.set_escdelay)
#define set_term (*tty_curses.set_term)
#define setcchar (*tty_curses.setcchar)
#define setupterm (*tty_curses.setupterm)
#define start_color (*tty_curses.start_color)
#define tigetflag (*tty_curses.tigetflag)
#define tigetstr (*tty_curses.tigetstr)
#define tiparm (*tty_curses.tiparm)
#define typeahead (*tty_curses.typeahead)
#define unget_wch (*tty_curses.unget_wch)
#define ungetch (*tty_curses.ungetch)
#define update_panels (*tty_curses.update_panels)
#define vid_puts (*tty_curses.vid_puts)
#define wadd_wch (*tty_curses.wadd_wch)
#define wattr_set (*tty_curses.wattr_set)
#define wbkgrndset (*tty_curses.wbkgrndset)
#define wborder_set (*tty_curses.wborder_set)
#define werase (*tty_curses.werase)
#define wget_wch (*tty_curses.wget_wch)
#define whline_set (*tty_curses.whline_set)
#define wmove (*tty_curses.wmove)
#define wnoutrefresh (*tty_curses.wnoutrefresh)
#define wtimeout (*tty_curses.wtimeout)
#endif
