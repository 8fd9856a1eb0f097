// Loading the terminal library when the presenter starts: its files are
// opened by the names the linker gave them when the program was built, so
// the system's loader finds them where it keeps them, and the table the
// presenter's calls go through is filled from them.
#define TTY_CURSES_TABLE_ONLY 1
#include "platform/terminal/tty_curses.h"

#include "platform/runtime_libs.h"

#include <stdio.h>

#include <type_traits>

#include <ncursesw/term.h>

#ifndef TTY_CURSES_SONAMES
#error "TTY_CURSES_SONAMES names the terminal library's files"
#endif

// The entries whose types tty_curses.h spells out are those of the header.
#define TTY_CURSES_SAME_TYPE(name)                                                                 \
    static_assert(std::is_same<decltype(TtyCurses::name), decltype(&::name)>::value,               \
                  "the table's entry for " #name " has the library's type");
TTY_TERMINFO_SYMBOLS(TTY_CURSES_SAME_TYPE)

TtyCurses tty_curses;

int tty_curses_open(const char* const* sonames, int count, TtyCurses* table, char* why, int size)
{
    RuntimeLibs libs;
    char error[400];
    if (!runtime_libs_open(sonames, count, &libs, error, sizeof error)) {
        if (error[0] != '\0')
            snprintf(why, (size_t)size, "the terminal library cannot be loaded: %s", error);
        else
            snprintf(why, (size_t)size, "the terminal library is not named");
        return 0;
    }
    const char* missing = nullptr;
    TtyCurses found = {};
#define TTY_CURSES_FIND(name)                                                                      \
    if (!missing &&                                                                                \
        !(found.name = reinterpret_cast<decltype(found.name)>(runtime_libs_symbol(&libs, #name)))) \
        missing = #name;
    TTY_CURSES_SYMBOLS(TTY_CURSES_FIND)
    TTY_TERMINFO_SYMBOLS(TTY_CURSES_FIND)
#undef TTY_CURSES_FIND
    if (!missing) {
        *table = found;
        return 1;
    }
    char names[256];
    runtime_libs_names(sonames, count, names, sizeof names);
    snprintf(why, (size_t)size, "the terminal library (%s) lacks %s", names, missing);
    runtime_libs_close(&libs);
    return 0;
}

int tty_curses_load(char* why, int size)
{
    static const char* const sonames[] = {TTY_CURSES_SONAMES};
    static int loaded; // 1 loaded, -1 failed, 0 not tried yet
    static char reason[512];
    if (loaded == 0)
        loaded = tty_curses_open(sonames, (int)(sizeof sonames / sizeof sonames[0]), &tty_curses,
                                 reason, sizeof reason)
                     ? 1
                     : -1;
    if (loaded < 0)
        snprintf(why, (size_t)size, "%s", reason);
    return loaded > 0;
}
