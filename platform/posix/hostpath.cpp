// How a POSIX host spells paths, lists and commands: "/" alone separates
// directories, DUXPATH and PATH lists take ";" and ":", and the command
// interpreter is /bin/sh, which receives the whole command as one argument.
// Nothing here keeps state.
#include "platform/hostfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

const char HOST_DIR_SEPARATOR = '/';
const char HOST_LIST_SEPARATORS[] = ";:";

// The command interpreter and its option for one command, up to its quote.
static const char shell_prefix[] = "/bin/sh -c \"";

int host_is_separator(int c)
{
    return c == '/';
}

size_t host_root_length(const char* path)
{
    return path[0] == '/' ? 1 : 0;
}

const char* host_last_separator(const char* path)
{
    return strrchr(path, '/');
}

int host_directory_id(const char* path, HostFileId* id)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    id->volume = (uint64_t)st.st_dev;
    id->index = (uint64_t)st.st_ino;
    return 1;
}

int host_open_read(const char* path)
{
    return open(path, O_RDONLY | O_CLOEXEC);
}

int host_local_time(time_t when, struct tm* out)
{
    return localtime_r(&when, out) != NULL;
}

int host_set_mode(int fd, mode_t mode)
{
    return fchmod(fd, mode);
}

char* host_real_path(const char* path)
{
    return realpath(path, NULL);
}

int host_is_program_file(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// Appends COMMAND to LINE (at LENGTH, of SIZE bytes) so that the command
// interpreter receives it as one argument between double quotes, under the
// run-time's splitting rules: a quote becomes \", and a run of backslashes
// that ends at a quote or at the closing quote is doubled. Returns the new
// length, or 0 when it does not fit.
static size_t append_quoted(char* line, size_t length, size_t size, const char* command)
{
    for (const char* p = command; *p != '\0'; p++) {
        size_t run = strspn(p, "\\");
        if (run > 0) {
            size_t copies = (p[run] == '"' || p[run] == '\0') ? 2 * run : run;
            if (length + copies >= size)
                return 0;
            memset(line + length, '\\', copies);
            length += copies;
            p += run - 1;
            continue;
        }
        if (*p == '"') {
            if (length + 1 >= size)
                return 0;
            line[length++] = '\\';
        }
        if (length + 1 >= size)
            return 0;
        line[length++] = *p;
    }
    if (length + 2 > size)
        return 0;
    line[length++] = '"';
    line[length] = '\0';
    return length;
}

size_t host_command_line(char* line, size_t size, const char* command)
{
    size_t length = sizeof shell_prefix - 1;
    if (length + 1 > size)
        return 0;
    memcpy(line, shell_prefix, length + 1);
    return append_quoted(line, length, size, command);
}
