// The libraries of pictures as the picture writer calls them: libpng writes
// the pictures, zlib reads the (gzip-compressed) console fonts. They are
// loaded when a picture is first asked for (picture_libs_load), not when the
// program starts: a run that takes no picture maps neither. Their headers
// give the types and constants; each function is reached through a table of
// addresses filled when they are loaded, and the names below stand for the
// table's entries, so that the calls read as plain library calls.
#pragma once

#include <stddef.h>

#include <png.h>
#include <zlib.h>

// Every function of the libraries the picture writer uses.
#define PICTURE_LIBS_SYMBOLS(X)                                                                    \
    X(png_image_write_to_stdio) X(png_image_free) X(gzopen) X(gzread) X(gzclose)

typedef struct PictureLibs {
#define PICTURE_LIBS_ENTRY(name) decltype(&::name) name;
    PICTURE_LIBS_SYMBOLS(PICTURE_LIBS_ENTRY)
#undef PICTURE_LIBS_ENTRY
} PictureLibs;

extern PictureLibs picture_libs;

// Loads the libraries named in SONAMES (COUNT of them, by the names the
// system's loader searches) and fills TABLE with the functions' addresses.
// Returns 1, or 0 with TABLE untouched, the libraries closed again and the
// reason in WHY.
int picture_libs_open(const char* const* sonames, int count, PictureLibs* table, char* why,
                      size_t size);
// Loads the libraries the program was built with into picture_libs, once: 1
// when they are there, 0 with the reason in WHY (every call after a failure
// gives the same reason).
int picture_libs_load(char* why, size_t size);

// The names below are the table's entries; the loader itself sees the table.
#ifndef PICTURE_LIBS_TABLE_ONLY
#define png_image_write_to_stdio (*picture_libs.png_image_write_to_stdio)
#define png_image_free (*picture_libs.png_image_free)
#define gzopen (*picture_libs.gzopen)
#define gzread (*picture_libs.gzread)
#define gzclose (*picture_libs.gzclose)
#endif
