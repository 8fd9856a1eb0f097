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
    PROFILE_TOO_LARGE = -11,    // the file (or the text to be saved) is 65,500 bytes or longer
    PROFILE_CHANGED = -12,      // another program changed the file since it was loaded
};

// The engine holds one profile at a time: empty until ProfileLoad succeeds,
// loaded until ProfileClose. Lookups ignore blanks and letter case in section
// names and letter case in keys; a key matches an entry whose key (of at
// least MIN_LENGTH bytes) begins it, the longest such key winning.

// Finds NAME as ProfileLocate does and loads it under an exclusive lock (a
// lock held by another process, a save under way, is waited for about a
// second); the bytes read are kept for the check at close. PROFILE_OK; PROFILE_NO_FILE,
// PROFILE_NO_MEMORY, PROFILE_OPEN_ERROR (also a read-only or locked file), PROFILE_TOO_LARGE,
// PROFILE_READ_ERROR, or PROFILE_ERROR (a key line before the first section header), each leaving
// the engine empty.
int16_t ProfileLoad(const char* name);
// Points *VALUE at the entry's value (valid until the close, never null).
// PROFILE_OK or PROFILE_NOT_FOUND.
int16_t ProfileGetValue(const char* section, const char* key, int16_t min_length,
                        const char** value);
// Replaces the entry's value (nothing changes when it is the same text) or
// appends the key, spelled as given, to the section. PROFILE_OK;
// PROFILE_ERROR when there is no such section, or the key could not be read
// back (empty, all blanks, beginning with ";" or a blank, or holding "="
// after its first byte), or the key or value holds a line-end byte;
// PROFILE_NO_MEMORY.
int16_t ProfileSetValue(const char* section, const char* key, int16_t min_length,
                        const char* value);
// Removes the entry with the lines before it. PROFILE_OK (also when there is
// no such key) or PROFILE_NOT_FOUND (no such section).
int16_t ProfileDeleteKey(const char* section, const char* key, int16_t min_length);
// PROFILE_OK when the section exists, else PROFILE_NOT_FOUND.
int16_t ProfileHasSection(const char* section);
// PROFILE_OK when the key exists in the section, else PROFILE_NOT_FOUND.
int16_t ProfileHasKey(const char* section, const char* key, int16_t min_length);
// Appends an empty section at the end of the file unless it exists.
// PROFILE_OK; PROFILE_ERROR when nothing is loaded or the name could not be
// read back as a header (empty, or holding "]", "=" or a line-end byte);
// PROFILE_NO_MEMORY.
int16_t ProfileAddSection(const char* section);
// Removes the section with its entries and the lines before it; PROFILE_OK.
int16_t ProfileDeleteSection(const char* section);
// Ends the loaded state. With SAVE and a changed tree: builds the new text
// (PROFILE_TOO_LARGE when it would reach 65,500 bytes), locks the file
// (waiting about a second for another holder), compares it byte for byte
// with the bytes read at load (PROFILE_CHANGED when another program changed
// it), writes the backup (the file as it was read, its extension replaced by
// BACKUP_EXTENSION, at most three characters; null or "" for none), then the
// file from the tree; both through the host's replace operation, so that
// either file is whole, old or new, whatever fails. PROFILE_OK;
// PROFILE_TOO_LARGE, PROFILE_CHANGED, PROFILE_OPEN_ERROR (missing, locked or
// read-only) and PROFILE_BACKUP_ERROR write nothing; PROFILE_WRITE_ERROR
// leaves the old file (a failed write in place puts the old bytes back,
// and should even that fail, the backup holds them); PROFILE_NO_MEMORY. The engine is empty
// afterwards in every case.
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
