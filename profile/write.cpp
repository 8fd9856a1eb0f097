// Writing the profile back: the new text is built from the tree in memory
// (CR LF line ends and a closing Ctrl-Z), the file is locked and compared with
// the bytes read at load, then the backup copy of the file as it was read and
// the file itself go through the host's replace operation, which leaves each
// either whole and old or whole and new.
#include "profile/profile_internal.h"
#include "platform/hostfile.h"

#include <assert.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Limits of the backup's name.
enum {
    BACKUP_EXTENSION_MAX = 3, // longest backup extension
};

static const char LINE_BREAK[] = "\r\n";
static const char END_OF_FILE[] = "\x1a";

// Room for LENGTH more bytes at the end of the new text, which is built in
// one heap block of PROFILE_MAX_SIZE bytes, taken at the first write. A text
// that reaches PROFILE_MAX_SIZE could not be loaded again: -11 before
// anything is written.
static inline char* write_room(size_t length)
{
    ProfileEngine* e = &profile_engine;
    if (e->write_offset + (int64_t)length >= PROFILE_MAX_SIZE)
        ProfileEscape(PROFILE_TOO_LARGE);
    if (e->write_text == nullptr) {
        e->write_text = (char*)malloc(PROFILE_MAX_SIZE);
        if (e->write_text == nullptr)
            ProfileEscape(PROFILE_NO_MEMORY);
    }
    char* at = e->write_text + e->write_offset;
    e->write_offset += (int64_t)length;
    return at;
}

// Appends LENGTH bytes of DATA.
static inline void write_known(const char* data, size_t length)
{
    ProfileCopyText(write_room(length), data, length);
}

// The fixed pieces of the file form, whose lengths are known here.
#define WRITE_PIECE(piece) write_known(piece, sizeof piece - 1)

// The texts of the tree come with their lengths (checked against the texts
// themselves in builds with assertions).
static inline void write_name(const ProfileNode* node)
{
    assert(node->name == nullptr || strlen(node->name) == node->name_length);
    if (node->name != nullptr)
        write_known(node->name, node->name_length);
}

static inline void write_value(const ProfileNode* node)
{
    assert(node->value == nullptr || strlen(node->value) == node->value_length);
    if (node->value != nullptr)
        write_known(node->value, node->value_length);
}

void WriteNotes(ProfileNode* first)
{
    for (ProfileNode* t = first; t != nullptr; t = t->next) {
        write_value(t);
        WRITE_PIECE(LINE_BREAK);
    }
}

void WriteEntries(ProfileNode* first)
{
    for (ProfileNode* entry = first; entry != nullptr; entry = entry->next) {
        WriteNotes(entry->notes);
        if (entry->name == nullptr)
            continue;
        write_name(entry);
        WRITE_PIECE("=");
        write_value(entry);
        WRITE_PIECE(LINE_BREAK);
    }
}

// Sections with a name, and those whose header was "[]", get a header line
// and their entries; other unnamed sections give only their notes.
void WriteProfile(ProfileNode* first)
{
    for (ProfileNode* s = first; s != nullptr; s = s->next) {
        WriteNotes(s->notes);
        if (s->name == nullptr && !s->empty_header)
            continue;
        WRITE_PIECE("[");
        write_name(s);
        WRITE_PIECE("]");
        WRITE_PIECE(LINE_BREAK);
        WriteEntries(s->child);
    }
    WRITE_PIECE(END_OF_FILE);
}

int ProfileBackupName(const char* path, const char* extension, char* field)
{
    size_t extension_length = strlen(extension);
    if (extension_length > BACKUP_EXTENSION_MAX)
        return 0;
    const char* file = host_last_separator(path);
    file = file ? file + 1 : path;
    const char* dot = strrchr(file, '.');
    size_t stem = dot ? (size_t)(dot - path) : strlen(path);
    if (stem + 1 + extension_length >= PATH_MAX)
        return 0;
    memcpy(field, path, stem);
    field[stem] = '.';
    memcpy(field + stem + 1, extension, extension_length + 1);
    return 1;
}

int16_t WriteBackup(const char* path, const char* extension, const char* text, int32_t length,
                    int profile_fd, const struct stat* profile_status)
{
    char name[PATH_MAX];
    if (!ProfileBackupName(path, extension, name)) {
        profile_engine.profile_errno = ENAMETOOLONG;
        return PROFILE_BACKUP_ERROR;
    }
    HostReplace how = {HOST_REPLACE_BACKUP, -1, profile_fd, profile_status};
    if (host_replace_file_with(name, text, (size_t)length, 0, &how) != 0) {
        profile_engine.profile_errno = errno;
        return PROFILE_BACKUP_ERROR;
    }
    return PROFILE_OK;
}

// Closes the profile file if it is open (releasing its lock) and empties the
// engine.
static void close_discard(void)
{
    ProfileEngine* e = &profile_engine;
    if (e->profile_handle >= 0)
        close(e->profile_handle);
    e->profile_handle = -1;
    ProfileDiscard();
}

// Locks the loaded file and checks that it still holds the bytes read at
// load; a status. The lock stays held in profile_handle; the file's status
// under it goes to *ST.
static int16_t lock_unchanged(struct stat* st)
{
    ProfileEngine* e = &profile_engine;
    e->profile_handle = host_lock_file_status(e->profile_path, 0, 0, st, nullptr);
    if (e->profile_handle < 0) {
        e->profile_errno = errno;
        return PROFILE_OPEN_ERROR;
    }
    // Under the lock the size is the file's own: another size is a change
    // without a byte read. One byte more than expected is asked for, so that
    // a file grown meanwhile by a writer that takes no lock shows too.
    size_t size = (size_t)e->profile_size;
    if (st->st_size != (off_t)size)
        return PROFILE_CHANGED;
    char* now = (char*)malloc(size + 1);
    if (now == nullptr)
        return PROFILE_NO_MEMORY;
    size_t got = 0;
    if (host_read_start(e->profile_handle, now, size + 1, &got) != 0) {
        e->profile_errno = errno;
        free(now);
        return PROFILE_READ_ERROR;
    }
    const char* read = e->profile_original ? e->profile_original : e->profile_text;
    int same = got == size && memcmp(now, read, size) == 0;
    free(now);
    return same ? (int16_t)PROFILE_OK : (int16_t)PROFILE_CHANGED;
}

// What the file at the profile's name holds after a failed rewrite of
// TEXT (SIZE bytes): a failed write in place puts the old bytes back, and
// a rename can be done when only the directory's sync failed; nobody is to
// be told the file is as it was when it is not.
static int16_t what_is_left(const char* text, size_t size)
{
    ProfileEngine* e = &profile_engine;
    int fd = host_open_read(e->profile_path);
    char* now = nullptr;
    size_t now_size = 0;
    int got = fd >= 0 && host_read_all(fd, PROFILE_MAX_SIZE, &now, &now_size);
    if (fd >= 0)
        close(fd);
    const char* read = e->profile_original ? e->profile_original : e->profile_text;
    int16_t left = PROFILE_LEFT_NEITHER;
    if (got && now_size == (size_t)e->profile_size && memcmp(now, read, now_size) == 0)
        left = PROFILE_LEFT_AS_READ;
    else if (got && now_size == size && memcmp(now, text, size) == 0)
        left = PROFILE_LEFT_NEW;
    free(now);
    return left;
}

int16_t ProfileClose(int16_t save, const char* backup_extension)
{
    ProfileEngine* e = &profile_engine;
    e->profile_handle = -1;
    e->profile_left = PROFILE_LEFT_AS_READ;
    e->write_offset = 0;
    e->profile_errno = 0;
    e->profile_status = PROFILE_ERROR;
    if (PROFILE_ARM() != 0) {
        close_discard();
        return profile_engine.profile_status;
    }
    if (!e->profile_modified || !save) {
        close_discard();
        return PROFILE_OK;
    }
    // The whole new text first: a text too long to load again is refused
    // before the file is touched.
    WriteProfile(e->profile_root);
    struct stat st;
    int16_t status = lock_unchanged(&st);
    if (status == PROFILE_OK && backup_extension != nullptr && backup_extension[0]) {
        const char* original = e->profile_original ? e->profile_original : e->profile_text;
        status = WriteBackup(e->profile_path, backup_extension, original, e->profile_size,
                             e->profile_handle, &st);
    }
    if (status == PROFILE_OK) {
        HostReplace how = {HOST_REPLACE_IN_PLACE, e->profile_handle, -1, &st};
        const char* text = e->write_text ? e->write_text : "";
        if (host_replace_file_with(e->profile_path, text, (size_t)e->write_offset, 0, &how) != 0) {
            e->profile_errno = errno;
            status = PROFILE_WRITE_ERROR;
            e->profile_left = what_is_left(text, (size_t)e->write_offset);
        }
    }
    // The close of a file written in place can be the first to report that
    // its bytes did not reach the disk.
    int handle = e->profile_handle;
    e->profile_handle = -1;
    if (handle >= 0 && close(handle) != 0 && status == PROFILE_OK) {
        e->profile_errno = errno;
        status = PROFILE_WRITE_ERROR;
    }
    close_discard();
    return status;
}
