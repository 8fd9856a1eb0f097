// Loading the libraries of pictures when a picture is first asked for: their
// files are opened by the names the linker gave them when the program was
// built, so the system's loader finds them where it keeps them.
#define PICTURE_LIBS_TABLE_ONLY 1
#include "platform/headless/picture_libs.h"

#include "platform/runtime_libs.h"

#include <stdio.h>

#ifndef PICTURE_LIBS_SONAMES
#error "PICTURE_LIBS_SONAMES names the picture libraries' files"
#endif

PictureLibs picture_libs;

int picture_libs_open(const char* const* sonames, int count, PictureLibs* table, char* why,
                      size_t size)
{
    RuntimeLibs libs;
    char error[400];
    if (!runtime_libs_open(sonames, count, &libs, error, sizeof error)) {
        if (error[0] != '\0')
            snprintf(why, size, "the picture libraries cannot be loaded: %s", error);
        else
            snprintf(why, size, "the picture libraries are not named");
        return 0;
    }
    const char* missing = nullptr;
    PictureLibs found = {};
#define PICTURE_LIBS_FIND(name)                                                                    \
    if (!missing &&                                                                                \
        !(found.name = reinterpret_cast<decltype(found.name)>(runtime_libs_symbol(&libs, #name)))) \
        missing = #name;
    PICTURE_LIBS_SYMBOLS(PICTURE_LIBS_FIND)
#undef PICTURE_LIBS_FIND
    if (!missing) {
        *table = found;
        return 1;
    }
    char names[256];
    runtime_libs_names(sonames, count, names, sizeof names);
    snprintf(why, size, "the picture libraries (%s) lack %s", names, missing);
    runtime_libs_close(&libs);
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
