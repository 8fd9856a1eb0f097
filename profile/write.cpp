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

// Writes LENGTH bytes of DATA to FD, continuing after short writes; 1 when
// all were written.
static int write_all(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        data += n;
        length -= (size_t)n;
    }
    return 1;
}

// Sends the gathered output to the profile file; -6 by escape on failure.
void WriteFlush(void)
{
    ProfileEngine* e = &profile_engine;
    int32_t used = e->write_used;
    e->write_used = 0;
    if (used > 0 && !write_all(e->profile_handle, e->write_buffer, (size_t)used))
        ProfileEscape(PROFILE_WRITE_ERROR);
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

void WriteString(const char* text)
{
    if (text != nullptr)
        write_bytes(text, strlen(text));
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
    int fd = host_open_write(name, HOST_OPEN_CREATE | HOST_OPEN_TRUNCATE, mode);
    if (fd < 0)
        return PROFILE_BACKUP_ERROR;
    fchmod(fd, mode); // the mode bits of the file it copies, whatever the umask
    int ok = write_all(fd, text, (size_t)length);
    close(fd);
    return ok ? PROFILE_OK : PROFILE_BACKUP_ERROR;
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
        e->profile_handle =
            host_open_write(e->profile_path, HOST_OPEN_READ | HOST_OPEN_TRUNCATE, 0);
        if (e->profile_handle < 0)
            status = PROFILE_OPEN_ERROR;
        else {
            WriteProfile(e->profile_root);
            WriteFlush();
        }
    }
    close_discard();
    return status;
}
