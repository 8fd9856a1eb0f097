// Libraries a backend part loads when the feature that needs them is first
// asked for, not when the program starts: they are opened by the names
// (sonames) the linker gave them when the program was built, so the system's
// loader finds them where it keeps them. Header-only, so that the parts,
// which may not include each other, share one copy.
#pragma once

#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>

enum { RUNTIME_LIBS_MAX = 8 };

// The libraries one part has opened.
typedef struct RuntimeLibs {
    void* handles[RUNTIME_LIBS_MAX];
    int count;
} RuntimeLibs;

// Opens the COUNT libraries SONAMES into LIBS, every symbol bound now, so
// that a library that lacks one fails here and not in the middle of its
// work. 1; else 0 with nothing left open and in ERROR (of SIZE bytes) what
// the loader says of the library that did not load, or nothing when COUNT
// is out of range. (The loader's words are copied before the others are
// closed, which may free them.)
static inline int runtime_libs_open(const char* const* sonames, int count, RuntimeLibs* libs,
                                    char* error, size_t size)
{
    libs->count = 0;
    error[0] = '\0';
    if (count < 1 || count > RUNTIME_LIBS_MAX)
        return 0;
    for (; libs->count < count; libs->count++) {
        void* handle = dlopen(sonames[libs->count], RTLD_NOW | RTLD_LOCAL);
        if (handle == NULL) {
            const char* said = dlerror();
            snprintf(error, size, "%s", said != NULL ? said : sonames[libs->count]);
            while (libs->count > 0)
                dlclose(libs->handles[--libs->count]);
            return 0;
        }
        libs->handles[libs->count] = handle;
    }
    return 1;
}

// The address of NAME in the first of LIBS that has it; null when none has.
static inline void* runtime_libs_symbol(const RuntimeLibs* libs, const char* name)
{
    for (int i = 0; i < libs->count; i++) {
        void* p = dlsym(libs->handles[i], name);
        if (p != NULL)
            return p;
    }
    return NULL;
}

// Closes the libraries of LIBS.
static inline void runtime_libs_close(RuntimeLibs* libs)
{
    while (libs->count > 0)
        dlclose(libs->handles[--libs->count]);
}

// The COUNT names SONAMES as one list in OUT of SIZE bytes: "a.so.1, b.so.2".
static inline void runtime_libs_names(const char* const* sonames, int count, char* out, size_t size)
{
    size_t used = 0;
    out[0] = '\0';
    for (int i = 0; i < count && used < size; i++)
        used += (size_t)snprintf(out + used, size - used, "%s%s", i ? ", " : "", sonames[i]);
}
