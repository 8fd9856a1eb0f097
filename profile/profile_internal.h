// Inside the profile engine: the node, the engine's one state record, the
// node pool, the failure escape and the helpers shared by the loader, the
// queries, the writer and the locator. Not for callers of the engine; tests,
// profile-tool and the fuzz target use it to look at the tree.
#pragma once

#include "profile/profile.h"

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

enum {
    NODE_SECTION = 0, // a section: name, entries (child), notes
    NODE_ENTRY = 1,   // an entry: key (name), value, notes
    NODE_TEXT = 3,    // a kept line (comment, blank, unrecognised): value
};

enum {
    POOL_BLOCK_SIZE = 65500,  // bytes of one pool block
    POOL_MAX_BLOCKS = 72,     // blocks the pool records at most (see below)
    PROFILE_MAX_SIZE = 65500, // a profile file must be shorter than this
};

// One node of the profile tree: a section, an entry or a kept text line.
struct ProfileNode {
    int16_t kind;          // NODE_SECTION, NODE_ENTRY or NODE_TEXT
    int16_t empty_header;  // sections: 1 when the header was "[]" (name stays null)
    uint16_t name_length;  // bytes of name before its NUL; 0 when null
    uint16_t value_length; // bytes of value before its NUL; 0 when null
    ProfileNode* next;     // following node of the same list; null at its end
    ProfileNode* back;     // previous node, or the owner for a list's first node
    ProfileNode* child;    // sections: first entry
    ProfileNode* notes;    // sections, entries: first text line standing before it
    char* name;            // section name or key; null when unnamed
    char* value;           // entry value or kept line; never null once set
};

// The most node-hungry file the size limit admits is 65,499 bytes of empty
// lines: one text node with its one-byte value per byte. The pool holds that
// with the text's own block, the first section and room for edits.
static const int32_t POOL_LINE_COST = (int32_t)((sizeof(ProfileNode) + alignof(ProfileNode) - 1) /
                                                    alignof(ProfileNode) * alignof(ProfileNode) +
                                                alignof(ProfileNode));
static_assert(PROFILE_MAX_SIZE <= 65536, "a text's length must fit a node's length fields");
static_assert((POOL_MAX_BLOCKS - 4) * ((POOL_BLOCK_SIZE - 1) / POOL_LINE_COST) >= PROFILE_MAX_SIZE,
              "every file shorter than the size limit must fit the pool");

// The engine's state; one instance, profile_engine.
struct ProfileEngine {
    ProfileNode* profile_root;          // first section; null when nothing is loaded
    int16_t profile_modified;           // 1 once an update changed the tree; 0 after a load
    char* pool_blocks[POOL_MAX_BLOCKS]; // blocks obtained since the last release, in order
    int16_t pool_count;                 // entries used in pool_blocks
    char* pool_block;                   // the current block
    int32_t pool_used;                  // bytes handed out of pool_block; -1: no current block
    int16_t pool_limit;                 // blocks allowed (POOL_MAX_BLOCKS unless a test lowers it)
    char* pool_spare[POOL_MAX_BLOCKS];  // released blocks kept for the next load
    int16_t spare_count;                // entries used in pool_spare
    jmp_buf profile_escape;             // resume point of the running public operation
    int16_t profile_status;             // status recorded by the last escape
    char* profile_path;                 // full path of the loaded file (general heap)
    char* profile_text;                 // the loaded text, NUL-terminated (pool)
    int32_t profile_size;               // length of the loaded file in bytes
    char* profile_original;             // the file's bytes as read (general heap); the
                                        // parse changes profile_text
    int profile_handle;                 // open descriptor; -1 when none (0 is a valid one here)
    int profile_errno;                  // the system's reason for the last failed open, lock,
                                        // read or write of a load or close; 0 when none
    int16_t profile_left;               // after a close's failed rewrite, what the file
                                        // holds: PROFILE_LEFT_* below
    int64_t write_offset;               // bytes of the new text gathered in write_text so far
    char* write_text;                   // the new text being built (general heap); null: none
    uintptr_t parse_start;              // the text being parsed, from here...
    uintptr_t parse_limit;              // ...to here (past its NUL); 0: no parse running
};

extern ProfileEngine profile_engine;

// What a failed rewrite left at the profile's name.
enum {
    PROFILE_LEFT_AS_READ = 0, // the bytes read at load
    PROFILE_LEFT_NEW = 1,     // the new text (only making it durable failed)
    PROFILE_LEFT_NEITHER = 2, // neither: the bytes as read are in the backup, if any
};

// Arms the failure escape in the calling public operation's own frame: it
// yields 0 when armed and the recorded status's nonzero jump value after an
// escape. Must be a macro so that setjmp runs in that frame.
#define PROFILE_ARM() setjmp(profile_engine.profile_escape)

// Records STATUS and returns to the armed public operation.
[[noreturn]] void ProfileEscape(int16_t status);

// Pool requests start on this boundary, so that nodes are properly aligned.
static const int32_t POOL_ALIGN = (int32_t)alignof(ProfileNode);

// Pool: N bytes aligned for a node, not cleared (PoolAllocText) or
// zero-filled (PoolAlloc); raises -4 when no block can be had (heap
// exhausted, block table full, or N larger than a block). A request that
// would make the block's use reach POOL_BLOCK_SIZE starts a new block. The
// common case, room in the current block, is inline. Only the bytes handed
// out are cleared: the text read into the pool and the copies of its names
// and values are written whole at once.
void* PoolAllocSlow(size_t n);
static inline void* PoolAllocText(size_t n)
{
    ProfileEngine* e = &profile_engine;
    int32_t start = (e->pool_used + POOL_ALIGN - 1) / POOL_ALIGN * POOL_ALIGN;
    if (e->pool_used < 0 || n >= (size_t)POOL_BLOCK_SIZE || start + (int32_t)n >= POOL_BLOCK_SIZE)
        return PoolAllocSlow(n);
    e->pool_used = start + (int32_t)n;
    return e->pool_block + start;
}
static inline void* PoolAlloc(size_t n)
{
    return memset(PoolAllocText(n), 0, n);
}
// Copies N bytes from FROM to TO; the short names and values of a profile
// are copied with fixed-size moves, which spares a library call for each.
static inline void ProfileCopyText(char* to, const char* from, size_t n)
{
    if (n >= 8 && n <= 16) {
        memcpy(to, from, 8);
        memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        memcpy(to, from, 4);
        memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; i++)
            to[i] = from[i];
    } else {
        memcpy(to, from, n);
    }
}
// Releases every block, newest first, keeping them as spares for the next
// load; the pool is empty afterwards.
void PoolReleaseAll(void);
// Test-only: lets the pool record at most LIMIT blocks (1 to POOL_MAX_BLOCKS;
// anything else restores POOL_MAX_BLOCKS), so that exhaustion can be made real.
void ProfileSetPoolLimit(int16_t limit);

// Tree shape: sections form one list from profile_root through next; each
// section owns its entries (child, then next); each section and entry owns
// the text lines that stood before it (notes, then next). The first node of
// a list points back to its owner; every other node to its predecessor.

// A zero-filled node of KIND from the pool; TEXT becomes the name of a
// section or entry, the value of a text node.
ProfileNode* NodeCreate(const char* text, size_t length, int16_t kind);
// Copies LENGTH bytes as the node's name; length 0 leaves the name null.
void NodeSetName(ProfileNode* node, const char* text, size_t length);
// Copies LENGTH bytes as the node's value; length 0 gives "", never null.
void NodeSetValue(ProfileNode* node, const char* text, size_t length);
// Appends TEXT to OWNER's notes (OWNER a text node: to the chain it starts).
void NodeAppendNote(ProfileNode* owner, ProfileNode* text);
// Links B after A in A's list.
void NodeLinkNext(ProfileNode* a, ProfileNode* b);
// Makes ENTRY the first entry of SECTION.
void NodeLinkChild(ProfileNode* section, ProfileNode* entry);
// Takes NODE out of the list that holds it.
void NodeUnlink(ProfileNode* node);
// The last node of the list starting at FIRST (null for an empty list).
ProfileNode* NodeLast(ProfileNode* first);
// Hands every node of the tree from FIRST to the per-item release; memory
// returns only with PoolReleaseAll.
void ProfileReleaseTree(ProfileNode* first);
// The same for one node taken out of the tree, with all it owns.
void ProfileReleaseNode(ProfileNode* node);

// Returns the engine to empty: path and original text freed, pool released.
void ProfileDiscard(void);

// Parses TEXT of SIZE bytes, a NUL after them and none among them, into the
// tree whose first section goes to *ROOT at once (so that an escape can
// release it); the tree's names, values and kept lines stay in TEXT, each
// ended there by a NUL written over the byte after it. PROFILE_OK, or
// PROFILE_ERROR for a key line before the first header.
int16_t ParseProfile(char* text, size_t size, ProfileNode** root);
// The load's work once the file's bytes are read into the pool (profile_text,
// profile_size, a NUL after them): the bytes kept as read, the text cleaned
// and parsed into profile_root. A status; on failure the engine is emptied.
int16_t ProfileTakeText(void);
// The line scanners: each works on the line at *CURSOR and advances it only
// when it accepts the line. A header gives the bytes between its brackets,
// a key line its trimmed key (the cursor left after the "="), ScanValue the
// value up to the line end, ScanOtherLine a line that is neither key nor
// header, whole. All but ScanKey leave the cursor at the next line.
int ScanSectionHeader(const char** cursor, const char** name, size_t* length);
int ScanKey(const char** cursor, const char** key, size_t* length);
void ScanValue(const char** cursor, const char** value, size_t* length);
int ScanOtherLine(const char** cursor, const char** text, size_t* length);

// 0 when A and B are the same text ignoring blanks and the case of a to z.
int SameText(const char* a, const char* b);
// The first named section from FIRST whose name is the same text as NAME.
ProfileNode* FindSection(ProfileNode* first, const char* name);
// The entry from FIRST with the longest key (at least MIN_LENGTH bytes)
// that begins KEY, letters compared without case; the first of equals.
ProfileNode* FindEntry(ProfileNode* first, const char* key, int16_t min_length);

// The writer: the tree from FIRST in file form, a list of notes, a list of
// entries, each appended to write_text; a text reaching PROFILE_MAX_SIZE
// raises -11, heap exhaustion -4.
void WriteProfile(ProfileNode* first);
void WriteNotes(ProfileNode* first);
void WriteEntries(ProfileNode* first);
// Builds the backup name of PATH into FIELD: the file name's extension (from
// its last ".") replaced by "." and EXTENSION (at most three characters). 1
// when it fits the host's path limit (FIELD holds PATH_MAX bytes).
int ProfileBackupName(const char* path, const char* extension, char* field);
// Writes LENGTH bytes of TEXT as the backup of PATH, named with EXTENSION,
// through the replace operation; PROFILE_FD is the locked profile, whose
// mode, owner and group the backup takes (from PROFILE_STATUS, its status
// under the lock, when given). PROFILE_OK or PROFILE_BACKUP_ERROR.
int16_t WriteBackup(const char* path, const char* extension, const char* text, int32_t length,
                    int profile_fd, const struct stat* profile_status);

// Byte classes of the profile syntax.
static constexpr int ProfileIsLineEnd(unsigned char c)
{
    return c == 0 || c == 10 || c == 13;
}
// Blanks are the bytes 1 to 32; 128 to 255 are letters (code page 437 or
// UTF-8), never blanks.
static constexpr int ProfileIsBlank(unsigned char c)
{
    return c >= 1 && c <= 32;
}
