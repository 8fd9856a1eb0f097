// Loading the libraries of pictures when a picture is first asked for: their
// files are opened by the names the linker gave them when the program was
// built, so the system's loader finds them where it keeps them.
#define PICTURE_LIBS_TABLE_ONLY 1
#include "platform/headless/picture_libs.h"

#include <dlfcn.h>
#include <stdio.h>

#ifndef PICTURE_LIBS_SONAMES
#error "PICTURE_LIBS_SONAMES names the picture libraries' files"
#endif

PictureLibs picture_libs;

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

int picture_libs_open(const char* const* sonames, int count, PictureLibs* table, char* why,
                      size_t size)
{
    if (count < 1 || count > MAX_LIBRARIES) {
        snprintf(why, size, "the picture libraries are not named");
        return 0;
    }
    void* handles[MAX_LIBRARIES];
    int opened = 0;
    for (; opened < count; opened++) {
        handles[opened] = dlopen(sonames[opened], RTLD_NOW | RTLD_LOCAL);
        if (!handles[opened])
            break;
    }
    const char* missing = nullptr;
    PictureLibs found = {};
    if (opened == count) {
#define PICTURE_LIBS_FIND(name)                                                                    \
    if (!missing && !(found.name = reinterpret_cast<decltype(found.name)>(                         \
                          find_symbol(handles, count, #name))))                                    \
        missing = #name;
        PICTURE_LIBS_SYMBOLS(PICTURE_LIBS_FIND)
#undef PICTURE_LIBS_FIND
        if (!missing) {
            *table = found;
            return 1;
        }
        char names[256];
        join_names(sonames, count, names, sizeof names);
        snprintf(why, size, "the picture libraries (%s) lack %s", names, missing);
    } else {
        const char* error = dlerror();
        snprintf(why, size, "the picture libraries cannot be loaded: %s",
                 error ? error : sonames[opened]);
    }
    while (opened > 0)
        dlclose(handles[--opened]);
    return 0;
}

int picture_libs_load(char* why, size_t size)
{
    static const char* const sonames[] = {PICTURE_LIBS_SONAMES};
    static int loaded; // 1 loaded, -1 failed, 0 not tried yet
    static char reason[512];
    if (loaded == 0)
        loaded = picture_libs_open(sonames, (int)(sizeof sonames / sizeof sonames[0]),
                                   &picture_libs, reason, sizeof reason)
                     ? 1
                     : -1;
    if (loaded < 0)
        snprintf(why, size, "%s", reason);
    return loaded > 0;
}
