// Loading the terminal library when the presenter starts: its files are
// opened by the names the linker gave them when the program was built, so
// the system's loader finds them where it keeps them, and the table the
// presenter's calls go through is filled from them.
#define TTY_CURSES_TABLE_ONLY 1
#include "platform/terminal/tty_curses.h"

#include <dlfcn.h>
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

enum { MAX_LIBRARIES = 8 };

// The address of NAME in the first of the COUNT libraries HANDLES that has it.
static void* find_symbol(void* const* handles, int count, const char* name)
{
    for (int i = 0; i < count; i++) {
        void* p = dlsym(handles[i], name);
        if (p)
            return p;
    }
    return nullptr;
}

// The COUNT names SONAMES as one list in OUT: "a.so.1, b.so.2".
static void join_names(const char* const* sonames, int count, char* out, size_t size)
{
    size_t used = 0;
    out[0] = 0;
    for (int i = 0; i < count && used < size; i++)
        used += (size_t)snprintf(out + used, size - used, "%s%s", i ? ", " : "", sonames[i]);
}

int tty_curses_open(const char* const* sonames, int count, TtyCurses* table, char* why, int size)
{
    if (count < 1 || count > MAX_LIBRARIES) {
        snprintf(why, (size_t)size, "the terminal library is not named");
        return 0;
    }
    void* handles[MAX_LIBRARIES];
    int opened = 0;
    for (; opened < count; opened++) {
        // Every symbol bound now: a library that lacks one fails here, not
        // in the middle of drawing.
        handles[opened] = dlopen(sonames[opened], RTLD_NOW | RTLD_LOCAL);
        if (!handles[opened])
            break;
    }
    const char* missing = nullptr;
    TtyCurses found = {};
    if (opened == count) {
#define TTY_CURSES_FIND(name)                                                                      \
    if (!missing && !(found.name = reinterpret_cast<decltype(found.name)>(                         \
                          find_symbol(handles, count, #name))))                                    \
        missing = #name;
        TTY_CURSES_SYMBOLS(TTY_CURSES_FIND)
        TTY_TERMINFO_SYMBOLS(TTY_CURSES_FIND)
#undef TTY_CURSES_FIND
        if (!missing) {
            *table = found;
            return 1;
        }
        char names[256];
        join_names(sonames, count, names, sizeof names);
        snprintf(why, (size_t)size, "the terminal library (%s) lacks %s", names, missing);
    } else {
        const char* error = dlerror();
        snprintf(why, (size_t)size, "the terminal library cannot be loaded: %s",
                 error ? error : sonames[opened]);
    }
    while (opened > 0)
        dlclose(handles[--opened]);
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
