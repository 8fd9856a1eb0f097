// Font resources: the platform's own console fonts are built in; any other
// name is accepted only for an existing readable file. Each name keeps a count
// of additions, and a removal succeeds only while that count is above zero.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/hostfile.h"
#include "platform/kernel/kernel_state.h"

enum {
    FONTS_PER_FILE = 1, // fonts one resource file adds
};

// The console fonts every desktop has.
static const char* const builtin_fonts[] = {
    "dosapp.fon",
    "cga80woa.fon",
    "ega80woa.fon",
    "app850.fon",
};

// 1 when NAME is one of the built-in fonts.
static int is_builtin(const char* name)
{
    for (size_t i = 0; i < sizeof builtin_fonts / sizeof builtin_fonts[0]; i++)
        if (strcasecmp(name, builtin_fonts[i]) == 0)
            return 1;
    return 0;
}

// 1 when NAME (or its case variant on disk) is a regular file we can read.
static int is_font_file(const char* name)
{
    char path[PATH_MAX];
    if (!host_resolve_case(name, path, sizeof path))
        return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    int ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return ok;
}

// The entry of NAME in the table, or null.
static KernelFont* find_font(const char* name)
{
    for (int i = 0; i < kernel_state.font_count; i++)
        if (strcasecmp(kernel_state.fonts[i].name, name) == 0)
            return &kernel_state.fonts[i];
    return nullptr;
}

int AddFontResource(LPCSTR file)
{
    if (file == nullptr || IS_INTRESOURCE(file) || file[0] == '\0')
        return 0;
    if (!is_builtin(file) && !is_font_file(file))
        return 0;
    KernelFont* font = find_font(file);
    if (font == nullptr) {
        KernelFont* table =
            (KernelFont*)realloc(kernel_state.fonts, (kernel_state.font_count + 1) * sizeof *table);
        if (table == nullptr)
            return 0;
        kernel_state.fonts = table;
        char* copy = strdup(file);
        if (copy == nullptr)
            return 0;
        font = &table[kernel_state.font_count++];
        font->name = copy;
        font->count = 0;
    }
    font->count++;
    return FONTS_PER_FILE;
}

BOOL RemoveFontResource(LPCSTR file)
{
    if (file == nullptr || IS_INTRESOURCE(file))
        return FALSE;
    KernelFont* font = find_font(file);
    if (font == nullptr || font->count == 0)
        return FALSE;
    font->count--;
    return TRUE;
}

void kernel_fonts_reset(void)
{
    for (int i = 0; i < kernel_state.font_count; i++)
        free(kernel_state.fonts[i].name);
    free(kernel_state.fonts);
    kernel_state.fonts = nullptr;
    kernel_state.font_count = 0;
}
