// Loading a profile: locating the file, reading it whole into the pool under
// an exclusive lock, and parsing it into the tree. A failed load leaves the
// engine empty. The bytes the parse changes (NUL to space, the first Ctrl-Z
// to NUL) are kept as read in profile_original, for the backup.
#include "profile/profile_internal.h"
#include "platform/hostfile.h"

#include <assert.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// The byte that ends the text (Ctrl-Z).
static const char END_MARK = 26;

// Byte classes of the syntax, one table lookup per byte while scanning.
enum {
    C_END = 1,   // line end: 0, LF, CR
    C_BLANK = 2, // blank that is no line end (1 to 32)
    C_EQUALS = 4,
    C_OPEN = 8,  // "["
    C_CLOSE = 16 // "]"
};

// The class of every byte value.
struct ByteClasses {
    unsigned char of[256];
    constexpr ByteClasses() : of()
    {
        for (int c = 0; c < 256; c++) {
            if (ProfileIsLineEnd((unsigned char)c))
                of[c] = C_END;
            else if (ProfileIsBlank((unsigned char)c))
                of[c] = C_BLANK;
        }
        of[(unsigned char)'='] = C_EQUALS;
        of[(unsigned char)'['] = C_OPEN;
        of[(unsigned char)']'] = C_CLOSE;
    }
};
static constexpr ByteClasses BYTE_CLASSES;

// The class of the byte at P.
static inline unsigned char class_of(const char* p)
{
    return BYTE_CLASSES.of[(unsigned char)*p];
}

// The first byte at or after P whose class is in CLASSES.
static inline const char* find_class(const char* p, unsigned char classes)
{
    while ((class_of(p) & classes) == 0)
        p++;
    return p;
}

// Skips blanks up to the line end.
static inline const char* skip_blanks(const char* p)
{
    while (class_of(p) & C_BLANK)
        p++;
    return p;
}

// Word-at-a-time test for a line-end byte (0, LF, CR) among eight bytes.
static const uint64_t ONES = 0x0101010101010101ull;
static const uint64_t HIGHS = 0x8080808080808080ull;
static inline uint64_t has_zero_byte(uint64_t w)
{
    return (w - ONES) & ~w & HIGHS;
}
static inline bool has_line_end(uint64_t w)
{
    return (has_zero_byte(w) | has_zero_byte(w ^ (ONES * '\n')) |
            has_zero_byte(w ^ (ONES * '\r'))) != 0;
}

// The first line-end byte at or after P. Inside the text being parsed, whose
// end is known, whole words are skipped while they hold none.
static inline const char* line_end(const char* p)
{
    uintptr_t at = (uintptr_t)p;
    if (at >= profile_engine.parse_start && at < profile_engine.parse_limit) {
        size_t left = profile_engine.parse_limit - at;
        while (left >= sizeof(uint64_t)) {
            uint64_t w;
            memcpy(&w, p, sizeof w);
            if (has_line_end(w))
                break;
            p += sizeof w;
            left -= sizeof w;
        }
    }
    return find_class(p, C_END);
}

// Consumes one line break at P (CR LF and LF CR count as one); a NUL stays.
static const char* skip_break(const char* p)
{
    if (*p == '\r')
        return p + (p[1] == '\n' ? 2 : 1);
    if (*p == '\n')
        return p + (p[1] == '\r' ? 2 : 1);
    return p;
}

// 1 when the line at P is empty, all blank, or a comment.
static int is_quiet_line(const char* p)
{
    p = skip_blanks(p);
    return ProfileIsLineEnd((unsigned char)*p) || *p == ';';
}

int ScanSectionHeader(const char** cursor, const char** name, size_t* length)
{
    const char* p = *cursor;
    if (is_quiet_line(p))
        return 0;
    p = find_class(p, C_END | C_OPEN);
    if (*p != '[')
        return 0;
    const char* start = p + 1;
    const char* q = find_class(start, C_END | C_CLOSE);
    if (*q != ']')
        return 0;
    *name = start;
    *length = (size_t)(q - start);
    *cursor = skip_break(line_end(q));
    return 1;
}

int ScanKey(const char** cursor, const char** key, size_t* length)
{
    const char* start = skip_blanks(*cursor);
    if (ProfileIsLineEnd((unsigned char)*start) || *start == ';')
        return 0;
    const char* q = find_class(start + 1, C_END | C_EQUALS);
    if (*q != '=')
        return 0;
    const char* end = q;
    while (end > start + 1 && (end[-1] == ' ' || end[-1] == '\t'))
        end--;
    *key = start;
    *length = (size_t)(end - start);
    *cursor = q + 1;
    return 1;
}

void ScanValue(const char** cursor, const char** value, size_t* length)
{
    const char* start = skip_blanks(*cursor);
    const char* end = line_end(start);
    const char* last = end;
    while (last > start && (class_of(last - 1) & C_BLANK))
        last--;
    *value = start;
    *length = (size_t)(last - start);
    *cursor = skip_break(end);
}

int ScanOtherLine(const char** cursor, const char** text, size_t* length)
{
    const char* p = *cursor;
    if (!is_quiet_line(p)) {
        const char* probe = p;
        const char* part;
        size_t part_length;
        if (ScanKey(&probe, &part, &part_length))
            return 0;
        probe = p;
        if (ScanSectionHeader(&probe, &part, &part_length))
            return 0;
    }
    const char* end = line_end(p);
    *text = p;
    *length = (size_t)(end - p);
    *cursor = skip_break(end);
    return 1;
}

// Parser state of one section while its lines are read.
struct ParseOwner {
    ProfileNode* owner; // the node whose notes are being gathered
    ProfileNode* tail;  // its last note so far, or null
};

// Keeps the line at *CURSOR as a text note of the owner.
static void keep_line(const char** cursor, ParseOwner* o)
{
    const char* text;
    size_t length;
    int kept = ScanOtherLine(cursor, &text, &length);
    assert(kept); // the callers tried the key and header rules first
    (void)kept;
    ProfileNode* t = NodeCreate(text, length, NODE_TEXT);
    NodeAppendNote(o->tail ? o->tail : o->owner, t);
    o->tail = t;
}

// Reads the entries of section C up to the next header; E is the section
// created ahead of that header and receives the notes that end C.
static void parse_entries(const char** cursor, ProfileNode* c, ProfileNode* e)
{
    ParseOwner o = {NodeCreate(nullptr, 0, NODE_ENTRY), nullptr};
    NodeLinkChild(c, o.owner);
    while (**cursor != '\0') {
        const char* part;
        size_t length;
        const char* probe = *cursor;
        if (is_quiet_line(*cursor)) {
            keep_line(cursor, &o); // neither key line nor header: no need to try them
        } else if (ScanKey(cursor, &part, &length)) {
            NodeSetName(o.owner, part, length);
            ScanValue(cursor, &part, &length);
            NodeSetValue(o.owner, part, length);
            ProfileNode* m = NodeCreate(nullptr, 0, NODE_ENTRY);
            NodeLinkNext(o.owner, m);
            o.owner = m;
            o.tail = nullptr;
        } else if (ScanSectionHeader(&probe, &part, &length)) {
            break;
        } else {
            keep_line(cursor, &o);
        }
    }
    if (o.owner->notes != nullptr) {
        e->notes = o.owner->notes;
        e->notes->back = e;
        o.owner->notes = nullptr;
    }
}

// Parses TEXT, header phase first; parse_entries reads each section's entries.
static int16_t parse_sections(const char* text, ProfileNode** root)
{
    const char* cursor = text;
    ProfileNode* c = NodeCreate(nullptr, 0, NODE_SECTION);
    *root = c;
    ParseOwner o = {c, nullptr};
    while (*cursor != '\0') {
        const char* part;
        size_t length;
        const char* probe = cursor;
        if (ScanSectionHeader(&cursor, &part, &length)) {
            NodeSetName(c, part, length);
            c->empty_header = length == 0;
            ProfileNode* e = NodeCreate(nullptr, 0, NODE_SECTION);
            NodeLinkNext(c, e);
            parse_entries(&cursor, c, e);
            c = e;
            o.owner = e;
            o.tail = NodeLast(e->notes);
        } else if (ScanKey(&probe, &part, &length)) {
            return PROFILE_ERROR;
        } else {
            keep_line(&cursor, &o);
        }
    }
    return PROFILE_OK;
}

int16_t ParseProfile(char* text, ProfileNode** root)
{
    char* mark = strchr(text, END_MARK);
    if (mark != nullptr)
        *mark = '\0';
    ProfileEngine* e = &profile_engine;
    e->parse_start = (uintptr_t)text;
    e->parse_limit = (uintptr_t)(text + strlen(text) + 1);
    int16_t status = parse_sections(text, root);
    e->parse_start = 0;
    e->parse_limit = 0;
    return status;
}

// Opens, measures and reads the located file into the pool; a status.
static int16_t read_profile(void)
{
    ProfileEngine* e = &profile_engine;
    // A lock held by another process (a save under way) is waited for.
    e->profile_handle = host_lock_file(e->profile_path, 0, 0);
    if (e->profile_handle < 0) {
        e->profile_errno = errno;
        return PROFILE_OPEN_ERROR;
    }
    struct stat st;
    if (fstat(e->profile_handle, &st) != 0)
        return PROFILE_OPEN_ERROR;
    if (st.st_size >= PROFILE_MAX_SIZE)
        return PROFILE_TOO_LARGE;
    e->profile_size = (int32_t)st.st_size;
    e->profile_text = (char*)PoolAlloc((size_t)e->profile_size + 1);
    size_t got = 0;
    while (got < (size_t)e->profile_size) {
        ssize_t n = read(e->profile_handle, e->profile_text + got, (size_t)e->profile_size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            e->profile_errno = n < 0 ? errno : 0;
            return PROFILE_READ_ERROR;
        }
        got += (size_t)n;
    }
    close(e->profile_handle);
    e->profile_handle = -1;
    return PROFILE_OK;
}

// Keeps the bytes as read when the parse is going to change some of them,
// then turns every NUL into a space; a status (-4 when no copy can be had).
static int16_t prepare_text(void)
{
    ProfileEngine* e = &profile_engine;
    size_t size = (size_t)e->profile_size;
    char* zero = (char*)memchr(e->profile_text, 0, size);
    if (zero == nullptr && memchr(e->profile_text, END_MARK, size) == nullptr)
        return PROFILE_OK;
    e->profile_original = (char*)malloc(size);
    if (e->profile_original == nullptr)
        return PROFILE_NO_MEMORY;
    memcpy(e->profile_original, e->profile_text, size);
    for (; zero != nullptr; zero = (char*)memchr(zero, 0, size - (size_t)(zero - e->profile_text)))
        *zero = ' ';
    return PROFILE_OK;
}

// Closes the file if it is open and empties the engine.
static void load_failed(void)
{
    ProfileEngine* e = &profile_engine;
    if (e->profile_handle >= 0)
        close(e->profile_handle);
    e->profile_handle = -1;
    ProfileDiscard();
}

int16_t ProfileLoad(const char* name)
{
    ProfileEngine* e = &profile_engine;
    ProfileDiscard(); // a profile still loaded is dropped unsaved, never leaked
    e->profile_handle = -1;
    e->profile_errno = 0;
    e->profile_status = PROFILE_ERROR;
    if (PROFILE_ARM() != 0) {
        load_failed();
        return e->profile_status;
    }
    unsigned char not_found = 1;
    e->profile_path = ProfileLocate(name, "", &not_found);
    if (e->profile_path == nullptr)
        return PROFILE_NO_MEMORY;
    e->profile_status = not_found ? (int16_t)PROFILE_NO_FILE : read_profile();
    if (e->profile_status == PROFILE_OK)
        e->profile_status = prepare_text();
    if (e->profile_status == PROFILE_OK)
        e->profile_status = ParseProfile(e->profile_text, &e->profile_root);
    if (e->profile_status != PROFILE_OK) {
        load_failed();
        return e->profile_status;
    }
    return PROFILE_OK;
}
