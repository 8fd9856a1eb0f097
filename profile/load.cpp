// Loading a profile: locating the file, reading it whole into the pool under
// an exclusive lock, and parsing it into the tree. A failed load leaves the
// engine empty. The bytes as read are kept in profile_original, for the
// check at close and the backup: the parse changes the text (NUL to space,
// the first Ctrl-Z to NUL, a NUL after every name, value and kept line).
#include "profile/profile_internal.h"
#include "platform/hostfile.h"

#include <errno.h>
#ifndef _WIN32
#include <fcntl.h>
#endif
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The line-end bytes (0, LF, CR) among the sixteen bytes V, as a mask.
#if defined(__SSE2__)
static inline __m128i line_ends_in(__m128i v)
{
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                        _mm_cmpeq_epi8(v, _mm_setzero_si128()));
}
#endif

// The first line-end byte at or after P. Inside the text being parsed, whose
// end is known, thirty-two bytes are tested at once where the processor has
// the instructions for it (two groups of sixteen, one test for both), else
// eight as one word; the bytes after the last whole group one by one.
static inline const char* line_end(const char* p)
{
    uintptr_t at = (uintptr_t)p;
    if (at >= profile_engine.parse_start && at < profile_engine.parse_limit) {
        size_t left = profile_engine.parse_limit - at;
#if defined(__SSE2__)
        while (left >= 32) {
            __m128i a = line_ends_in(_mm_loadu_si128((const __m128i*)(const void*)p));
            __m128i b = line_ends_in(_mm_loadu_si128((const __m128i*)(const void*)(p + 16)));
            if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) {
                unsigned mask =
                    (unsigned)_mm_movemask_epi8(a) | ((unsigned)_mm_movemask_epi8(b) << 16);
                return p + __builtin_ctz(mask);
            }
            p += 32;
            left -= 32;
        }
        if (left >= 16) {
            unsigned mask = (unsigned)_mm_movemask_epi8(
                line_ends_in(_mm_loadu_si128((const __m128i*)(const void*)p)));
            if (mask != 0)
                return p + __builtin_ctz(mask);
            p += 16;
            left -= 16;
        }
#endif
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

// One line of the text, measured once: every rule of the syntax looks only
// at these points of it.
struct TextLine {
    const char* start; // its first byte
    const char* first; // its first byte that is no blank (the line end if none)
    const char* end;   // its line-end byte
};

// Measures the line at P.
static inline void measure_line(const char* p, TextLine* line)
{
    line->start = p;
    line->first = skip_blanks(p);
    line->end = line_end(line->first);
}

// 1 when the line is empty, all blank, or a comment.
static inline int is_quiet(const TextLine* line)
{
    return ProfileIsLineEnd((unsigned char)*line->first) || *line->first == ';';
}

// The first byte C from P before END, or null.
static inline const char* find_before(const char* p, const char* end, char c)
{
    while (p < end && *p != c)
        p++;
    return p < end ? p : nullptr;
}

// A key line: the "=" after the key's first byte, or null. The key is the
// bytes before it from the first that is no blank, less the spaces and tabs
// that end them (its first byte always stays).
static inline const char* key_equals(const TextLine* line)
{
    if (is_quiet(line))
        return nullptr;
    return find_before(line->first + 1, line->end, '=');
}

static inline size_t key_length(const TextLine* line, const char* equals)
{
    const char* end = equals;
    while (end > line->first + 1 && (end[-1] == ' ' || end[-1] == '\t'))
        end--;
    return (size_t)(end - line->first);
}

// The value from FROM (just after the "="): blanks at both ends left out.
static inline void value_of(const TextLine* line, const char* from, const char** value,
                            size_t* length)
{
    const char* start = skip_blanks(from);
    const char* last = line->end;
    while (last > start && (class_of(last - 1) & C_BLANK))
        last--;
    *value = start;
    *length = (size_t)(last - start);
}

// A header line: the first "[" of a line that is not quiet, with a "]"
// after it; 1 with the bytes between them (the rest of the line is passed
// over).
static inline int header_name(const TextLine* line, const char** name, size_t* length)
{
    if (is_quiet(line))
        return 0;
    const char* open = find_before(line->start, line->end, '[');
    if (open == nullptr)
        return 0;
    const char* close = find_before(open + 1, line->end, ']');
    if (close == nullptr)
        return 0;
    *name = open + 1;
    *length = (size_t)(close - open - 1);
    return 1;
}

int ScanSectionHeader(const char** cursor, const char** name, size_t* length)
{
    TextLine line;
    measure_line(*cursor, &line);
    if (!header_name(&line, name, length))
        return 0;
    *cursor = skip_break(line.end);
    return 1;
}

int ScanKey(const char** cursor, const char** key, size_t* length)
{
    TextLine line;
    measure_line(*cursor, &line);
    const char* equals = key_equals(&line);
    if (equals == nullptr)
        return 0;
    *key = line.first;
    *length = key_length(&line, equals);
    *cursor = equals + 1;
    return 1;
}

void ScanValue(const char** cursor, const char** value, size_t* length)
{
    TextLine line;
    measure_line(*cursor, &line);
    value_of(&line, *cursor, value, length);
    *cursor = skip_break(line.end);
}

int ScanOtherLine(const char** cursor, const char** text, size_t* length)
{
    TextLine line;
    measure_line(*cursor, &line);
    const char* part;
    size_t part_length;
    if (key_equals(&line) != nullptr || header_name(&line, &part, &part_length))
        return 0;
    *text = line.start;
    *length = (size_t)(line.end - line.start);
    *cursor = skip_break(line.end);
    return 1;
}

// The tree's names, values and kept lines stay where they stand in the text:
// each is ended by a NUL written over the byte after it (a blank, the "=",
// the "]" or the line end), once the parser has read past that byte.
static inline char* take_text(const char* text, size_t length)
{
    char* at = (char*)text;
    at[length] = '\0';
    return at;
}

// A zero-filled node of KIND from the pool, its texts set by the caller.
static inline ProfileNode* new_node(int16_t kind)
{
    ProfileNode* node = (ProfileNode*)PoolAlloc(sizeof(ProfileNode));
    node->kind = kind;
    return node;
}

// Parser state of one section while its lines are read.
struct ParseOwner {
    ProfileNode* owner; // the node whose notes are being gathered
    ProfileNode* tail;  // its last note so far, or null
};

// Keeps LINE, neither key line nor header, as a text note of the owner.
static inline void keep_line(const TextLine* line, ParseOwner* o)
{
    ProfileNode* t = new_node(NODE_TEXT);
    size_t length = (size_t)(line->end - line->start);
    t->value = take_text(line->start, length);
    t->value_length = (uint16_t)length;
    ProfileNode* last = o->tail;
    if (last == nullptr && o->owner->notes != nullptr)
        last = NodeLast(o->owner->notes);
    if (last != nullptr) {
        last->next = t;
        t->back = last;
    } else {
        o->owner->notes = t;
        t->back = o->owner;
    }
    o->tail = t;
}

// Reads the entries of section C up to the next header; E is the section
// created ahead of that header and receives the notes that end C.
static void parse_entries(const char** cursor, ProfileNode* c, ProfileNode* e)
{
    ParseOwner o = {new_node(NODE_ENTRY), nullptr};
    NodeLinkChild(c, o.owner);
    const char* p = *cursor;
    while (*p != '\0') {
        TextLine line;
        measure_line(p, &line);
        const char* next = skip_break(line.end);
        const char* part;
        size_t length;
        const char* equals = key_equals(&line);
        if (equals != nullptr) {
            value_of(&line, equals + 1, &part, &length);
            size_t name_length = key_length(&line, equals);
            o.owner->name = take_text(line.first, name_length);
            o.owner->name_length = (uint16_t)name_length;
            o.owner->value = take_text(part, length);
            o.owner->value_length = (uint16_t)length;
            ProfileNode* m = new_node(NODE_ENTRY);
            NodeLinkNext(o.owner, m);
            o.owner = m;
            o.tail = nullptr;
        } else if (header_name(&line, &part, &length)) {
            break;
        } else {
            keep_line(&line, &o);
        }
        p = next;
    }
    *cursor = p;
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
    ProfileNode* c = new_node(NODE_SECTION);
    *root = c;
    ParseOwner o = {c, nullptr};
    while (*cursor != '\0') {
        TextLine line;
        measure_line(cursor, &line);
        const char* part;
        size_t length;
        if (header_name(&line, &part, &length)) {
            cursor = skip_break(line.end);
            if (length > 0) {
                c->name = take_text(part, length);
                c->name_length = (uint16_t)length;
            }
            c->empty_header = length == 0;
            ProfileNode* e = new_node(NODE_SECTION);
            NodeLinkNext(c, e);
            parse_entries(&cursor, c, e);
            c = e;
            o.owner = e;
            o.tail = NodeLast(e->notes);
        } else if (key_equals(&line) != nullptr) {
            return PROFILE_ERROR;
        } else {
            cursor = skip_break(line.end);
            keep_line(&line, &o);
        }
    }
    return PROFILE_OK;
}

int16_t ParseProfile(char* text, size_t size, ProfileNode** root)
{
    ProfileEngine* e = &profile_engine;
    e->parse_start = (uintptr_t)text;
    e->parse_limit = (uintptr_t)(text + size + 1);
    int16_t status = parse_sections(text, root);
    e->parse_start = 0;
    e->parse_limit = 0;
    return status;
}

// Reads the file locked at profile_handle into the pool and closes it; a
// status. SIZE is its size as the open found it, before the lock: the text
// is read to the file's end, as long as the file is once the lock is held. The
// reads ask for one byte more than SIZE, so that the common case is one
// read: a regular file gives fewer bytes than asked only at its end, and a
// file that filled the buffer has grown, so its size is taken again.
static int16_t read_locked(off_t size)
{
    ProfileEngine* e = &profile_engine;
    int fd = e->profile_handle;
    char* text = nullptr;
    size_t room = 0; // bytes text holds: the size expected and its NUL
    size_t got = 0;
    int blocking = 0;
    for (;;) {
        if (got == room) {
            if (room != 0) {
                struct stat st;
                if (fstat(fd, &st) != 0) {
                    e->profile_errno = errno;
                    return PROFILE_READ_ERROR;
                }
                size = st.st_size > (off_t)got ? st.st_size : (off_t)got;
            }
            if (size >= PROFILE_MAX_SIZE)
                return PROFILE_TOO_LARGE;
            char* grown = (char*)PoolAllocText((size_t)size + 1);
            if (got > 0)
                memcpy(grown, text, got);
            text = grown;
            room = (size_t)size + 1;
        }
        ssize_t n = read(fd, text + got, room - got);
        if (n < 0 && errno == EINTR)
            continue;
#ifndef _WIN32
        // The open left the descriptor non-blocking: a file system that
        // honours that for files is waited for in blocking mode, once.
        if (n < 0 && errno == EAGAIN && !blocking) {
            blocking = 1;
            if (fcntl(fd, F_SETFL, 0) == 0)
                continue;
            errno = EAGAIN;
        }
#else
        (void)blocking;
#endif
        if (n < 0) {
            e->profile_errno = errno;
            return PROFILE_READ_ERROR;
        }
        got += (size_t)n;
        if (got == (size_t)size)
            break; // fewer bytes than asked, at the size expected: the end
        if (n == 0) {
            // The end before the size expected: a file cut meanwhile has
            // that size now; one that reports more than it gives (a device
            // attribute) cannot be read whole.
            struct stat st;
            if (fstat(fd, &st) != 0 || st.st_size != (off_t)got) {
                e->profile_errno = 0;
                return PROFILE_READ_ERROR;
            }
            break;
        }
    }
    text[got] = '\0';
    e->profile_text = text;
    e->profile_size = (int32_t)got;
    close(fd);
    e->profile_handle = -1;
    return PROFILE_OK;
}

// Opens, locks and reads the located file into the pool; a status.
static int16_t read_profile(void)
{
    ProfileEngine* e = &profile_engine;
    // A lock held by another process (a save under way) is waited for.
    struct stat st;
    e->profile_handle =
        host_lock_file_status(e->profile_path, HOST_OPEN_READ_ONCE, 0, &st, nullptr);
    if (e->profile_handle < 0) {
        e->profile_errno = errno;
        return PROFILE_OPEN_ERROR;
    }
    return read_locked(st.st_size);
}

// The common case in one open: NAME opens as given (in the current
// directory, the first place a bare name is looked for, or by its own
// path), so it is the exact name on disk and no directory, which is what
// ProfileLocate would find; its full path is the one the file system gives
// it. 1 with the file read, its path in profile_path and the status in
// *STATUS; 0 when the full search must decide (nothing kept); -1 with the
// status in *STATUS.
static int load_direct(const char* name, int16_t* status)
{
    ProfileEngine* e = &profile_engine;
    struct stat st;
    int is_link = 0;
    int fd = host_lock_file_status(name, HOST_OPEN_EXACT | HOST_OPEN_READ_ONCE, 0, &st, &is_link);
    if (fd < 0) {
        if (errno != EWOULDBLOCK)
            return 0;             // missing here, a directory, refused: the search says what
        e->profile_errno = errno; // the wait for the lock already ran out
        *status = PROFILE_OPEN_ERROR;
        return -1;
    }
    char path[PATH_MAX];
    size_t length = host_opened_path(name, fd, is_link, path, sizeof path);
    if (length == 0) {
        close(fd);
        return 0;
    }
    e->profile_path = (char*)malloc(length + 1);
    if (e->profile_path == nullptr) {
        close(fd);
        *status = PROFILE_NO_MEMORY;
        return -1;
    }
    memcpy(e->profile_path, path, length + 1);
    e->profile_handle = fd;
    *status = read_locked(st.st_size);
    return 1;
}

// Copies the SIZE bytes of TEXT to ORIGINAL as they are, turns every NUL of
// TEXT before the first Ctrl-Z into a space and ends TEXT at that Ctrl-Z (the
// bytes after it are never parsed); the length of the text left. One pass,
// sixty-four bytes at a step where the processor can: a step that holds
// neither byte is copied whole, one that does byte by byte.
static size_t keep_and_clean(char* original, char* text, size_t size)
{
    size_t i = 0;
    for (;;) {
#if defined(__SSE2__)
        const __m128i nul = _mm_setzero_si128();
        const __m128i mark = _mm_set1_epi8(END_MARK);
        while (i + 64 <= size) {
            __m128i hit = nul;
            for (int k = 0; k < 4; k++) {
                __m128i v = _mm_loadu_si128((const __m128i*)(const void*)(text + i + 16 * k));
                _mm_storeu_si128((__m128i*)(void*)(original + i + 16 * k), v);
                hit = _mm_or_si128(hit,
                                   _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, mark)));
            }
            if (_mm_movemask_epi8(hit) != 0)
                break;
            i += 64;
        }
#endif
        size_t stop = size - i > 64 ? i + 64 : size;
        for (; i < stop; i++) {
            char c = text[i];
            original[i] = c;
            if (c == '\0') {
                text[i] = ' ';
            } else if (c == END_MARK) {
                text[i] = '\0';
                memcpy(original + i + 1, text + i + 1, size - i - 1);
                return i;
            }
        }
        if (i == size)
            return size;
    }
}

// Keeps the bytes as read (the parse ends the tree's texts in place), turns
// every NUL into a space and ends the text at the first Ctrl-Z; a status
// (-4 when no copy can be had). *SIZE is the length of the text to parse.
static int16_t prepare_text(size_t* text_size)
{
    ProfileEngine* e = &profile_engine;
    size_t size = (size_t)e->profile_size;
    e->profile_original = (char*)malloc(size > 0 ? size : 1);
    if (e->profile_original == nullptr)
        return PROFILE_NO_MEMORY;
    *text_size = keep_and_clean(e->profile_original, e->profile_text, size);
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
    int16_t status = PROFILE_OK;
    if (load_direct(name, &status) != 0) {
        e->profile_status = status;
    } else {
        unsigned char not_found = 1;
        e->profile_path = ProfileLocate(name, "", &not_found);
        if (e->profile_path == nullptr)
            return PROFILE_NO_MEMORY;
        e->profile_status = not_found ? (int16_t)PROFILE_NO_FILE : read_profile();
    }
    if (e->profile_status == PROFILE_OK)
        return ProfileTakeText();
    load_failed();
    return e->profile_status;
}

int16_t ProfileTakeText(void)
{
    ProfileEngine* e = &profile_engine;
    size_t text_size = 0;
    e->profile_status = prepare_text(&text_size);
    if (e->profile_status == PROFILE_OK)
        e->profile_status = ParseProfile(e->profile_text, text_size, &e->profile_root);
    if (e->profile_status != PROFILE_OK)
        load_failed();
    return e->profile_status;
}
