// Quoting for command lines split by the run-time's rules (the rules the
// virtual kernel and the Windows run-time both apply to a child's line).
// Header-only, so that the console and every backend share one copy.
#pragma once

#include <stddef.h>
#include <string.h>

// Appends TEXT to LINE (at LENGTH, of SIZE bytes) so that the splitting
// gives it back as one argument between double quotes (the opening quote is
// the caller's): a quote becomes \", and a run of backslashes that ends at a
// quote or at the closing quote is doubled. Returns the new length, or 0
// when it does not fit.
static inline size_t host_append_quoted(char* line, size_t length, size_t size, const char* text)
{
    for (const char* p = text; *p != '\0'; p++) {
        size_t run = strspn(p, "\\");
        if (run > 0) {
            size_t copies = (p[run] == '"' || p[run] == '\0') ? 2 * run : run;
            if (length + copies >= size)
                return 0;
            memset(line + length, '\\', copies);
            length += copies;
            p += run - 1;
            continue;
        }
        if (*p == '"') {
            if (length + 1 >= size)
                return 0;
            line[length++] = '\\';
        }
        if (length + 1 >= size)
            return 0;
        line[length++] = *p;
    }
    if (length + 2 > size)
        return 0;
    line[length++] = '"';
    line[length] = '\0';
    return length;
}
