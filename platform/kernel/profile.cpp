// Private profile files: a small reader and writer of "[section]" and
// "key=value" lines of their own (nothing is shared with the profile engine).
// Sections and keys match without regard to case or surrounding blanks. A
// write keeps every other line as it was and goes through the host's locked
// open, so a refused write leaves the file untouched.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/hostfile.h"
#include "platform/kernel/kernel_state.h"

// A piece of a text: [start, end) byte offsets.
typedef struct Span {
    size_t start;
    size_t end;
} Span;

// Where a section and a key lie in a profile text.
typedef struct ProfileSpot {
    int has_section;  // the section exists
    Span section;     // its header line through the line before the next header
    size_t insert_at; // after the section's last non-blank line
    int last_has_eol; // that line ends with a line end
    int has_key;      // the key exists in the section
    Span key_line;    // the key's line, its line end included
    Span value;       // the value as written (after '=' and blanks, to the line end)
} ProfileSpot;

// 1 for the blanks around names and values (a CR before LF counts too).
static int is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// SPAN of TEXT without blanks at either end.
static Span trim(const char* text, Span span)
{
    while (span.start < span.end && is_space(text[span.start]))
        span.start++;
    while (span.end > span.start && is_space(text[span.end - 1]))
        span.end--;
    return span;
}

// 1 when SPAN of TEXT equals NAME (trimmed) without regard to case.
static int same_name(const char* text, Span span, const char* name)
{
    Span want = trim(name, Span{0, strlen(name)});
    size_t n = want.end - want.start;
    return span.end - span.start == n && strncasecmp(text + span.start, name + want.start, n) == 0;
}

// The line at POS: its content (without the line end) in *LINE; returns the
// offset of the next line.
static size_t next_line(const char* text, size_t len, size_t pos, Span* line)
{
    const char* nl = (const char*)memchr(text + pos, '\n', len - pos);
    size_t end = nl != nullptr ? (size_t)(nl - text) : len;
    *line = Span{pos, end};
    return nl != nullptr ? end + 1 : len;
}

// The name of a section header line, or 0 when LINE is not one.
static int header_name(const char* text, Span line, Span* name)
{
    Span t = trim(text, line);
    if (t.start == t.end || text[t.start] != '[')
        return 0;
    const char* close = (const char*)memchr(text + t.start + 1, ']', t.end - t.start - 1);
    size_t end = close != nullptr ? (size_t)(close - text) : t.end;
    *name = trim(text, Span{t.start + 1, end});
    return 1;
}

// The key and value of a "key=value" line; 0 for comments and other lines.
static int key_value(const char* text, Span line, Span* key, Span* value)
{
    Span t = trim(text, line);
    if (t.start == t.end || text[t.start] == ';')
        return 0;
    const char* eq = (const char*)memchr(text + t.start, '=', t.end - t.start);
    if (eq == nullptr)
        return 0;
    size_t at = (size_t)(eq - text);
    *key = trim(text, Span{t.start, at});
    *value = trim(text, Span{at + 1, t.end});
    return 1;
}

// Looks for SECTION, and KEY in it (when KEY is not null), in TEXT. Only the
// first section of that name counts, as on the original platform.
static void find_spot(const char* text, size_t len, const char* section, const char* key,
                      ProfileSpot* spot)
{
    memset(spot, 0, sizeof *spot);
    size_t pos = 0;
    int inside = 0;
    while (pos < len) {
        Span line, name, k, v;
        size_t next = next_line(text, len, pos, &line);
        if (header_name(text, line, &name)) {
            if (inside)
                break;
            if (!spot->has_section && same_name(text, name, section)) {
                inside = 1;
                spot->has_section = 1;
                spot->section.start = pos;
                spot->insert_at = next;
                spot->last_has_eol = next > line.end;
            }
        } else if (inside) {
            Span content = trim(text, line);
            if (content.start < content.end) {
                spot->insert_at = next;
                spot->last_has_eol = next > line.end;
            }
            if (key != nullptr && !spot->has_key && key_value(text, line, &k, &v) &&
                same_name(text, k, key)) {
                spot->has_key = 1;
                spot->key_line = Span{pos, next};
                spot->value = v;
            }
        }
        pos = next;
    }
    spot->section.end = pos;
}

// Reads the whole of descriptor FD from its start into a malloc'd text.
static int read_all(int fd, char** text, size_t* len)
{
    size_t used = 0, size = 4096;
    char* buffer = (char*)malloc(size);
    while (buffer != nullptr) {
        if (used == size) {
            char* grown = (char*)realloc(buffer, size * 2);
            if (grown == nullptr)
                break;
            buffer = grown;
            size *= 2;
        }
        ssize_t n = pread(fd, buffer + used, size - used, (off_t)used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        if (n == 0) {
            *text = buffer;
            *len = used;
            return 1;
        }
        used += (size_t)n;
    }
    free(buffer);
    return 0;
}

// The last private profile read: the file stays open, so that a later call
// for the same name can tell from the descriptor alone whether the text is
// still what the file holds, without looking the name up again.
static struct ProfileCache {
    char name[PATH_MAX]; // the name as the caller gave it
    int fd = -1;         // the file read; -1: nothing kept
    struct stat seen;    // the file when its text was read
    int racy = 0;        // 1: changed too recently for its times to tell a later change
    char* text = nullptr;
    size_t len = 0;
} profile_cache;

// Seconds within which a file's times may not show a change: file systems
// keep them at a coarse tick (up to two seconds on some).
enum { PROFILE_TIME_TICK = 2 };

// Forgets the kept profile text and closes its file.
static void cache_drop(void)
{
    if (profile_cache.fd >= 0)
        close(profile_cache.fd);
    free(profile_cache.text);
    profile_cache.fd = -1;
    profile_cache.text = nullptr;
    profile_cache.len = 0;
    profile_cache.name[0] = '\0';
}

void kernel_profile_reset(void)
{
    cache_drop();
}

// Reads the open profile FD into the cache as the text of FILE; 0 when it
// cannot (the cache is then empty). SEEN, when not null, is the file's
// status as just asked for.
static int cache_fill(const char* file, int fd, const struct stat* seen)
{
    struct stat own;
    char* text = nullptr;
    size_t len = 0;
    struct timespec now;
    if ((seen == nullptr && fstat(fd, &own) != 0) || clock_gettime(CLOCK_REALTIME, &now) != 0 ||
        !read_all(fd, &text, &len)) {
        if (fd != profile_cache.fd)
            close(fd);
        cache_drop();
        return 0;
    }
    if (seen == nullptr)
        seen = &own;
    if (fd != profile_cache.fd) {
        cache_drop();
        profile_cache.fd = fd;
        strcpy(profile_cache.name, file);
    }
    free(profile_cache.text);
    profile_cache.seen = *seen;
    profile_cache.racy = seen->st_mtim.tv_sec + PROFILE_TIME_TICK >= now.tv_sec ||
                         seen->st_ctim.tv_sec + PROFILE_TIME_TICK >= now.tv_sec;
    profile_cache.text = text;
    profile_cache.len = len;
    return 1;
}

// 1 when the kept text is that of FILE as the file holds it now. The file's
// size and times tell a change, except within a tick of its last change:
// then the text is read again through the kept descriptor.
static int cache_holds(const char* file)
{
    if (profile_cache.fd < 0 || strcmp(profile_cache.name, file) != 0)
        return 0;
    struct stat now;
    const struct stat* was = &profile_cache.seen;
    if (fstat(profile_cache.fd, &now) != 0 || now.st_nlink == 0 || now.st_ino != was->st_ino ||
        now.st_size != was->st_size || now.st_mtim.tv_sec != was->st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != was->st_mtim.tv_nsec || now.st_ctim.tv_sec != was->st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != was->st_ctim.tv_nsec) {
        if (now.st_nlink == 0) {
            cache_drop();
            return 0;
        }
        return cache_fill(file, profile_cache.fd, &now);
    }
    return profile_cache.racy ? cache_fill(file, profile_cache.fd, &now) : 1;
}

// Opens the profile FILE for reading: the name as given when it opens and is
// no directory (then it is the exact name on disk), else its letter-case
// variant. The descriptor with its status in *ST, or -1.
static int open_profile(const char* file, struct stat* st)
{
    int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (fstat(fd, st) == 0 && !S_ISDIR(st->st_mode))
            return fd;
        close(fd);
    } else if (errno != ENOENT) {
        return -1;
    }
    char path[PATH_MAX];
    if (!host_resolve_case(file, path, sizeof path) || strcmp(path, file) == 0)
        return -1;
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && fstat(fd, st) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The text of the profile FILE (or its case variant on disk), kept for the
// next call; 0 when it cannot be read.
static int read_profile(const char* file, const char** text, size_t* len)
{
    if (!cache_holds(file)) {
        struct stat st;
        if (strlen(file) >= PATH_MAX)
            return 0;
        int fd = open_profile(file, &st);
        if (fd < 0 || !cache_fill(file, fd, &st))
            return 0;
    }
    *text = profile_cache.text;
    *len = profile_cache.len;
    return 1;
}

// A profile number: an optional minus sign and digits, within the range of
// int. Anything else leaves *OUT alone and returns 0.
static int parse_number(const char* text, Span span, int* out)
{
    size_t i = span.start;
    int negative = i < span.end && text[i] == '-';
    if (negative)
        i++;
    if (i == span.end)
        return 0;
    long long value = 0;
    for (; i < span.end; i++) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
        if (value > (long long)INT_MAX + 1)
            return 0;
    }
    value = negative ? -value : value;
    if (value > INT_MAX)
        return 0;
    *out = (int)value;
    return 1;
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file)
{
    if (section == nullptr || key == nullptr || file == nullptr)
        return (UINT)def;
    const char* text = nullptr;
    size_t len = 0;
    if (!read_profile(file, &text, &len))
        return (UINT)def;
    ProfileSpot spot;
    find_spot(text, len, section, key, &spot);
    int result = def;
    if (spot.has_key && !parse_number(text, spot.value, &result))
        result = def;
    return (UINT)result;
}

// ---- Writing ---------------------------------------------------------------

// A growing output text.
typedef struct Output {
    char* text;  // malloc'd; null after a failed growth
    size_t len;  // bytes used
    size_t size; // bytes allocated
} Output;

// Appends N bytes of S to OUT; a failure leaves OUT->text null.
static void put(Output* out, const char* s, size_t n)
{
    if (out->text == nullptr)
        return;
    if (out->len + n > out->size) {
        size_t size = (out->len + n) * 2 + 64;
        char* grown = (char*)realloc(out->text, size);
        if (grown == nullptr) {
            free(out->text);
            out->text = nullptr;
            return;
        }
        out->text = grown;
        out->size = size;
    }
    memcpy(out->text + out->len, s, n);
    out->len += n;
}

// Appends the C string S.
static void puts_out(Output* out, const char* s)
{
    put(out, s, strlen(s));
}

// The line end the file already uses: CR LF when its first line has one.
static const char* line_end_of(const char* text, size_t len)
{
    const char* nl = (const char*)memchr(text, '\n', len);
    return nl != nullptr && nl > text && nl[-1] == '\r' ? "\r\n" : "\n";
}

// Appends "key=value" and a line end.
static void put_entry(Output* out, const char* key, const char* value, const char* eol)
{
    puts_out(out, key);
    puts_out(out, "=");
    puts_out(out, value);
    puts_out(out, eol);
}

// Builds in OUT the text OLD with the change made: KEY null deletes the
// section, VALUE null deletes the key, otherwise the key is set.
static void edit_profile(const char* old, size_t len, const char* section, const char* key,
                         const char* value, Output* out)
{
    ProfileSpot spot;
    find_spot(old, len, section, key, &spot);
    const char* eol = line_end_of(old, len);
    if (key == nullptr || value == nullptr) {
        Span cut = key == nullptr ? spot.section : spot.key_line;
        int found = key == nullptr ? spot.has_section : spot.has_key;
        if (!found)
            cut = Span{len, len};
        put(out, old, cut.start);
        put(out, old + cut.end, len - cut.end);
    } else if (spot.has_key) {
        put(out, old, spot.value.start);
        puts_out(out, value);
        put(out, old + spot.value.end, len - spot.value.end);
    } else if (spot.has_section) {
        put(out, old, spot.insert_at);
        if (!spot.last_has_eol)
            puts_out(out, eol);
        put_entry(out, key, value, eol);
        put(out, old + spot.insert_at, len - spot.insert_at);
    } else {
        put(out, old, len);
        if (len > 0 && old[len - 1] != '\n')
            puts_out(out, eol);
        if (len > 0)
            puts_out(out, eol);
        puts_out(out, "[");
        puts_out(out, section);
        puts_out(out, "]");
        puts_out(out, eol);
        put_entry(out, key, value, eol);
    }
}

// 1 when NAME holds none of the characters in BAD.
static int clean(const char* name, const char* bad)
{
    return name == nullptr || strpbrk(name, bad) == nullptr;
}

// 1 when the arguments can be written without breaking the file's lines:
// no line ends anywhere, no "]" in the section, no "=" in the key, and a key
// that would not read back as a header or a comment.
static int writable(const char* section, const char* key, const char* value)
{
    if (!clean(section, "\r\n]") || !clean(key, "\r\n=") || !clean(value, "\r\n"))
        return 0;
    if (key != nullptr) {
        Span k = trim(key, Span{0, strlen(key)});
        if (k.start == k.end || key[k.start] == '[' || key[k.start] == ';')
            return 0;
    }
    return 1;
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (section == nullptr && key == nullptr && value == nullptr)
        return TRUE; // nothing is cached, so there is nothing to flush
    if (section == nullptr || file == nullptr || file[0] == '\0' || strlen(file) >= PATH_MAX ||
        !writable(section, key, value))
        return FALSE;
    if (cache_holds(file)) {
        // A change that leaves the text as the file holds it needs no write.
        Output same = {(char*)malloc(64), 0, 64};
        edit_profile(profile_cache.text, profile_cache.len, section, key, value, &same);
        int unchanged = same.text != nullptr && same.len == profile_cache.len &&
                        memcmp(same.text, profile_cache.text, same.len) == 0;
        free(same.text);
        if (unchanged)
            return TRUE;
    }
    cache_drop();
    char path[PATH_MAX];
    int existed = host_resolve_case(file, path, sizeof path);
    if (!existed && (key == nullptr || value == nullptr))
        return TRUE; // nothing to delete
    // The file is locked while it is read and edited, and the edited text
    // replaces it whole; a new file is made only where none appeared
    // meanwhile, else the one that did is edited.
    int ok = 0;
    for (int attempt = 0; attempt < 2 && !ok; attempt++) {
        int fd = -1;
        char* old = nullptr;
        size_t len = 0;
        if (existed) {
            fd = host_lock_file(path, 0, 0);
            if (fd < 0)
                return FALSE;
            ok = read_all(fd, &old, &len);
        } else {
            old = (char*)malloc(1);
            ok = old != nullptr;
        }
        Output out = {(char*)malloc(64), 0, 64};
        if (ok) {
            edit_profile(old, len, section, key, value, &out);
            ok = out.text != nullptr;
        }
        int again = 0;
        if (ok && !(existed && out.len == len && memcmp(out.text, old, len) == 0)) {
            HostReplace how = {0, fd, -1, nullptr};
            ok = host_replace_file_with(path, out.text, out.len, 0666, &how) == 0;
            again = !ok && !existed && errno == EEXIST;
        }
        if (fd >= 0)
            close(fd);
        free(old);
        free(out.text);
        if (!again)
            break;
        existed = 1;
    }
    return ok ? TRUE : FALSE;
}
