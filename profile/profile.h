// The profile engine: one sectioned key=value file held in memory as a tree,
// queried and updated by section and key, written back with a backup, and
// found along DUXPATH and PATH. Every operation returns one of the statuses
// below; success is PROFILE_OK (-2), never 0.
#pragma once

#include <stdint.h>

enum {
    PROFILE_NOT_FOUND = -1,    // no such section or key
    PROFILE_OK = -2,           // success
    PROFILE_ERROR = -3,        // no such section to update; not a valid profile
    PROFILE_NO_MEMORY = -4,    // memory exhausted
    PROFILE_READ_ERROR = -5,   // fewer bytes read than the file's length
    PROFILE_WRITE_ERROR = -6,  // writing the profile back failed
    PROFILE_OPEN_ERROR = -7,   // the file could not be opened or measured
    PROFILE_NO_FILE = -9,      // the file was not found
    PROFILE_BACKUP_ERROR = -10,// the backup copy could not be written
    PROFILE_TOO_LARGE = -11,   // the file is 65,500 bytes or longer
};

int16_t ProfileLoad(const char* name);
int16_t ProfileGetValue(const char* section, const char* key, int16_t min_length,
                        const char** value);
int16_t ProfileSetValue(const char* section, const char* key, int16_t min_length,
                        const char* value);
int16_t ProfileDeleteKey(const char* section, const char* key, int16_t min_length);
int16_t ProfileHasSection(const char* section);
int16_t ProfileHasKey(const char* section, const char* key, int16_t min_length);
int16_t ProfileAddSection(const char* section);
int16_t ProfileDeleteSection(const char* section);
int16_t ProfileClose(int16_t save, const char* backup_extension);

// Finds NAME (a bare name in the current directory, then along DUXPATH and
// PATH; a name with a directory only there), appending DEFAULT_EXTENSION
// (".exe"; null or empty for none) to a name without one. Returns a new
// string on the general heap that the caller frees (null when memory ran
// out); *NOT_FOUND (when given) is 1 when no such file exists, else 0.
char* ProfileLocate(const char* name, const char* default_extension, unsigned char* not_found);
