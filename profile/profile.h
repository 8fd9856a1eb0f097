// The profile engine: one sectioned key=value file held in memory as a tree,
// queried and updated by section and key, written back with a backup, and
// found along DUXPATH and PATH. Every operation returns one of the statuses
// below; success is PROFILE_OK (-2), never 0.
#pragma once

#include <stdint.h>

enum {
    PROFILE_NOT_FOUND = -1,     // no such section or key
    PROFILE_OK = -2,            // success
    PROFILE_ERROR = -3,         // no such section to update; not a valid profile
    PROFILE_NO_MEMORY = -4,     // memory exhausted
    PROFILE_READ_ERROR = -5,    // fewer bytes read than the file's length
    PROFILE_WRITE_ERROR = -6,   // writing the profile back failed
    PROFILE_OPEN_ERROR = -7,    // the file could not be opened or measured
    PROFILE_NO_FILE = -9,       // the file was not found
    PROFILE_BACKUP_ERROR = -10, // the backup copy could not be written
    PROFILE_TOO_LARGE = -11,    // the file is 65,500 bytes or longer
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

// Directory search with DOS-style wildcards ("*", "?", "*.*" matches every
// name), compared without regard to letter case. Only ordinary files match:
// no directories, and no names beginning with "." (hidden); names longer than
// twelve characters are skipped.
struct FileSearch;

// Starts a search for PATTERN (a directory part up to its last "/" may
// precede the wildcard name). Returns 0 with the first name (at most 12
// characters) in NAME; otherwise frees the search (*HANDLE null), sets *DONE
// to 1 and returns the system's nonzero code. When the search record cannot
// be allocated: *DONE 0, result 1.
int FileFindFirst(const char* pattern, char name[13], FileSearch** handle, int16_t* done);
// Continues a search: 0 and the next name, or at its end the search is freed,
// *DONE is 1 and the result nonzero.
int FileFindNext(FileSearch** handle, char name[13], int16_t* done);
// Frees the search if there is one and sets *HANDLE to null.
void FileFindEnd(FileSearch** handle);
// Starts (*HANDLE null) or continues a search and returns a new string: the
// directory part of PATTERN, or the current directory with "/", followed by
// the matching name. Null when no file is left (search freed, *FLAG 1), or
// when memory ran out or the current directory is longer than 64
// characters (*FLAG 0). The caller frees each string.
char* FileNextMatch(const char* pattern, FileSearch** handle, int16_t* flag);
// 1 when at least one ordinary file matches PATTERN, else 0.
int FileExists(const char* pattern);
// The last-written date and time of NAME in the packed FAT form (local time,
// years 1980 to 2107). 0, or the system's error code.
int FileGetTimestamp(const char* name, uint16_t* date, uint16_t* time);
