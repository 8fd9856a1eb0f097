// Writing the profile back: the backup copy of the file as it was read, then
// the file rebuilt from the tree with CR LF line ends and a closing Ctrl-Z.
// Output is gathered in the engine's write buffer; a failed write raises the
// escape with -6. Every open for writing goes through host_open_write.
#include "profile/profile_internal.h"
#include "platform/hostfile.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Limits of the backup's name.
enum {
    BACKUP_PATH_MAX = 251,    // longest profile path that gets a backup
    BACKUP_EXTENSION_MAX = 3, // longest backup extension
    BACKUP_NAME_FIELD = 256,  // the field the backup name is built in
};

static const char LINE_BREAK[] = "\r\n";
static const char END_OF_FILE[] = "\x1a";

// Writes LENGTH bytes of DATA to FD, continuing after short writes; the
// number of bytes written (less than LENGTH on a failure).
static size_t write_count(int fd, const char* data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    return done;
}

// Sends the gathered output to the profile file. On a failure the file is
// cut where the writing stopped and the escape raises -6.
void WriteFlush(void)
{
    ProfileEngine* e = &profile_engine;
    size_t used = (size_t)e->write_used;
    e->write_used = 0;
    size_t done = write_count(e->profile_handle, e->write_buffer, used);
    e->write_offset += (int64_t)done;
    if (done != used) {
        if (ftruncate(e->profile_handle, (off_t)e->write_offset) != 0) {
            // The write failure is what gets reported.
        }
        ProfileEscape(PROFILE_WRITE_ERROR);
    }
}

// Appends LENGTH bytes to the output, flushing whenever the buffer fills.
static void write_bytes(const char* data, size_t length)
{
    ProfileEngine* e = &profile_engine;
    while (length > 0) {
        size_t room = (size_t)(PROFILE_WRITE_BUFFER - e->write_used);
        size_t n = length < room ? length : room;
        memcpy(e->write_buffer + e->write_used, data, n);
        e->write_used += (int32_t)n;
        data += n;
        length -= n;
        if (e->write_used == PROFILE_WRITE_BUFFER)
            WriteFlush();
    }
}

// Appends the NUL-terminated TEXT, copying byte by byte while it fits: the
// strings of a profile are short, and this spares measuring them first.
static void write_text(const char* text)
{
    ProfileEngine* e = &profile_engine;
    char* out = e->write_buffer + e->write_used;
    char* limit = e->write_buffer + PROFILE_WRITE_BUFFER;
    while (*text != '\0' && out < limit)
        *out++ = *text++;
    e->write_used = (int32_t)(out - e->write_buffer);
    if (*text != '\0')
        write_bytes(text, strlen(text));
}

void WriteString(const char* text)
{
    if (text != nullptr)
        write_text(text);
}

void WriteNotes(ProfileNode* first)
{
    for (ProfileNode* t = first; t != nullptr; t = t->next) {
        WriteString(t->value);
        WriteString(LINE_BREAK);
    }
}

void WriteEntries(ProfileNode* first)
{
    for (ProfileNode* entry = first; entry != nullptr; entry = entry->next) {
        WriteNotes(entry->notes);
        if (entry->name == nullptr)
            continue;
        WriteString(entry->name);
        WriteString("=");
        WriteString(entry->value);
        WriteString(LINE_BREAK);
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
        WriteString("[");
        WriteString(s->name);
        WriteString("]");
        WriteString(LINE_BREAK);
        WriteEntries(s->child);
    }
    WriteString(END_OF_FILE);
}

// Builds the backup name of PATH into FIELD: the file name's extension (from
// its last ".") replaced by "." and EXTENSION. 1 when it fits.
static int backup_name(const char* path, const char* extension, char field[BACKUP_NAME_FIELD])
{
    size_t length = strlen(path);
    if (length > BACKUP_PATH_MAX || strlen(extension) > BACKUP_EXTENSION_MAX)
        return 0;
    memcpy(field, path, length + 1);
    char* file = strrchr(field, '/');
    file = file ? file + 1 : field;
    char* dot = strrchr(file, '.');
    if (dot != nullptr)
        *dot = '\0';
    strcat(field, ".");
    strcat(field, extension);
    return 1;
}

int16_t WriteBackup(const char* path, const char* extension, const char* text, int32_t length)
{
    char name[BACKUP_NAME_FIELD];
    if (!backup_name(path, extension, name))
        return PROFILE_BACKUP_ERROR;
    struct stat st;
    mode_t mode = stat(path, &st) == 0 ? (st.st_mode & 07777) : 0644;
    // The old content is overwritten and then cut to the new length: the
    // same file as emptying it first, without freeing and taking its blocks.
    int fd = host_open_write(name, HOST_OPEN_CREATE, mode);
    if (fd < 0)
        return PROFILE_BACKUP_ERROR;
    fchmod(fd, mode); // the mode bits of the file it copies, whatever the umask
    size_t done = write_count(fd, text, (size_t)length);
    int cut = ftruncate(fd, (off_t)done);
    close(fd);
    return (done == (size_t)length && cut == 0) ? PROFILE_OK : PROFILE_BACKUP_ERROR;
}

// Closes the profile file if it is open and empties the engine.
static void close_discard(void)
{
    ProfileEngine* e = &profile_engine;
    if (e->profile_handle >= 0)
        close(e->profile_handle);
    e->profile_handle = -1;
    ProfileDiscard();
}

int16_t ProfileClose(int16_t save, const char* backup_extension)
{
    ProfileEngine* e = &profile_engine;
    e->profile_handle = -1;
    e->write_used = 0;
    e->write_offset = 0;
    e->profile_status = PROFILE_ERROR;
    if (PROFILE_ARM() != 0) {
        close_discard();
        return profile_engine.profile_status;
    }
    int16_t status = PROFILE_OK;
    if (e->profile_modified && save && backup_extension != nullptr && backup_extension[0]) {
        const char* original = e->profile_original ? e->profile_original : e->profile_text;
        status = WriteBackup(e->profile_path, backup_extension, original, e->profile_size);
    }
    if (e->profile_modified && save && status == PROFILE_OK) {
        // Written over the old content from its start and cut to the new
        // length at the end: the same bytes as emptying the file first.
        e->profile_handle = host_open_write(e->profile_path, HOST_OPEN_READ, 0);
        if (e->profile_handle < 0)
            status = PROFILE_OPEN_ERROR;
        else {
            WriteProfile(e->profile_root);
            WriteFlush();
            if (ftruncate(e->profile_handle, (off_t)e->write_offset) != 0)
                ProfileEscape(PROFILE_WRITE_ERROR);
        }
    }
    close_discard();
    return status;
}
