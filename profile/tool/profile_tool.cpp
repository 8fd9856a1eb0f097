// profile-tool: one profile engine operation per run, for scripts and tests.
// FILE is found the way ProfileLoad finds it; updates close with saving and
// the backup "bak". When another program changed the file between the load
// and the save, the operation starts again from a fresh load, for up to about
// two seconds. Exit 0 on success, 1 for status -1 ("no such section or key"),
// 2 for every other status and for wrong arguments. Failures are said on
// standard error with the file and the cause.
#include "platform/hostfile.h"
#include "profile/profile_internal.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Exit statuses.
enum { EXIT_DONE = 0, EXIT_MISSING = 1, EXIT_FAILED = 2 };

// The extension of the backup an update writes first.
static const char BACKUP_EXTENSION[] = "bak";

static const char USAGE[] =
    "usage: profile-tool get FILE SECTION KEY | set FILE SECTION KEY VALUE | "
    "delete-key FILE SECTION KEY | add-section FILE SECTION | delete-section FILE SECTION | "
    "has-section FILE SECTION | has-key FILE SECTION KEY | sections FILE | "
    "keys FILE SECTION | dump FILE | --help | --version\n";

// The answer to --help, on standard output.
static const char HELP[] =
    "usage: profile-tool OPERATION FILE [SECTION [KEY [VALUE]]]\n"
    "       profile-tool --help | --version\n"
    "\n"
    "One operation on the sectioned key=value file FILE, found in the current\n"
    "directory, then along DUXPATH and PATH (directories separated by ; or :):\n"
    "  get FILE SECTION KEY          print the value\n"
    "  set FILE SECTION KEY VALUE    set the value and save, after a backup (.bak)\n"
    "  delete-key FILE SECTION KEY   delete the entry and save\n"
    "  add-section FILE SECTION      add the section and save\n"
    "  delete-section FILE SECTION   delete the section and save\n"
    "  has-section FILE SECTION      exit status 0 when it exists, 1 when not\n"
    "  has-key FILE SECTION KEY      exit status 0 when it exists, 1 when not\n"
    "  sections FILE                 the section names, one a line, in file order\n"
    "  keys FILE SECTION             the section's keys, one a line, in file order\n"
    "  dump FILE                     the tree, one line per node\n"
    "Section names match ignoring case and blanks, keys ignoring case.\n"
    "\n"
    "Exit status: 0 success; 1 exactly for status -1 (no such section or key);\n"
    "2 any other status, or wrong arguments. See profile-tool(1).\n";

// What each status is called and means, for the messages on standard error.
struct StatusText {
    int16_t status;
    const char* name;
    const char* meaning;
};

static const StatusText STATUS_TEXTS[] = {
    {PROFILE_NOT_FOUND, "PROFILE_NOT_FOUND", "no such section or key"},
    {PROFILE_OK, "PROFILE_OK", "success"},
    {PROFILE_ERROR, "PROFILE_ERROR", "no such section to update, or not a valid profile"},
    {PROFILE_NO_MEMORY, "PROFILE_NO_MEMORY", "memory exhausted"},
    {PROFILE_READ_ERROR, "PROFILE_READ_ERROR", "fewer bytes read than the file's length"},
    {PROFILE_WRITE_ERROR, "PROFILE_WRITE_ERROR", "writing the profile back failed"},
    {PROFILE_OPEN_ERROR, "PROFILE_OPEN_ERROR", "the file could not be opened or measured"},
    {PROFILE_NO_FILE, "PROFILE_NO_FILE", "the file was not found"},
    {PROFILE_BACKUP_ERROR, "PROFILE_BACKUP_ERROR", "the backup copy could not be written"},
    {PROFILE_TOO_LARGE, "PROFILE_TOO_LARGE",
     "the file, or the text to be saved, is 65,500 bytes or longer"},
    {PROFILE_CHANGED, "PROFILE_CHANGED",
     "the file was changed by another program; nothing was written"},
};

// How long a run keeps starting its operation again while other programs
// change the file, in milliseconds.
enum { RETRY_FOR_MS = 2000 };

// The operations: name, arguments after FILE, whether it closes with saving.
enum Operation {
    OP_GET,
    OP_SET,
    OP_DELETE_KEY,
    OP_ADD_SECTION,
    OP_DELETE_SECTION,
    OP_HAS_SECTION,
    OP_HAS_KEY,
    OP_DUMP,
    OP_SECTIONS,
    OP_KEYS,
    OP_COUNT
};

struct OperationRow {
    Operation op;
    const char* name;
    int arguments;
    int saves;
};

static const OperationRow OPERATIONS[] = {
    {OP_GET, "get", 2, 0},
    {OP_SET, "set", 3, 1},
    {OP_DELETE_KEY, "delete-key", 2, 1},
    {OP_ADD_SECTION, "add-section", 1, 1},
    {OP_DELETE_SECTION, "delete-section", 1, 1},
    {OP_HAS_SECTION, "has-section", 1, 0},
    {OP_HAS_KEY, "has-key", 2, 0},
    {OP_DUMP, "dump", 0, 0},
    {OP_SECTIONS, "sections", 0, 0},
    {OP_KEYS, "keys", 1, 0},
};
static_assert(sizeof OPERATIONS / sizeof OPERATIONS[0] == OP_COUNT, "one row per operation");

// Where a status came from, for the cause said with it.
enum Stage { STAGE_LOAD, STAGE_RUN, STAGE_CLOSE };

// The exit status for STATUS: 0 for success, 1 for "not found", else 2.
static int exit_status(int16_t status)
{
    if (status == PROFILE_OK)
        return EXIT_DONE;
    return status == PROFILE_NOT_FOUND ? EXIT_MISSING : EXIT_FAILED;
}

// Says on standard error what failed: the file, the status's name and
// meaning, and the cause where it tells more (CAUSE, or the system's reason).
static void say(const char* file, int16_t status, const char* cause)
{
    const char* name = "status";
    const char* meaning = "";
    for (const StatusText& t : STATUS_TEXTS) {
        if (t.status == status) {
            name = t.name;
            meaning = t.meaning;
        }
    }
    fprintf(stderr, "profile-tool: %s: %s (%d): %s", file, name, status, meaning);
    if (cause != nullptr && cause[0] != '\0')
        fprintf(stderr, " (%s)", cause);
    fputc('\n', stderr);
}

// The cause of a failed open, lock, read or write: a lock held by another
// program, a read-only file and a file that is no regular file in words of
// their own, else the system's.
static const char* system_cause(int err)
{
    if (err == EWOULDBLOCK)
        return "locked by another program";
    if (err == EACCES)
        return "read-only or not accessible";
    if (err == EINVAL)
        return "not a regular file";
    return err != 0 ? strerror(err) : "";
}

// TEXT for a message, into OUT of SIZE bytes: a control byte (0 to 31, 127)
// is written \xNN, so that it is seen; every other byte stands for itself.
static const char* shown(const char* text, char* out, size_t size)
{
    size_t used = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p != 0 && used + 5 < size; p++) {
        if (*p < 0x20 || *p == 0x7f)
            used += (size_t)snprintf(out + used, size - used, "\\x%02x", *p);
        else
            out[used++] = (char)*p;
    }
    out[used] = '\0';
    return out;
}

// Writes TEXT in quotes: printable ASCII stands for itself except '"' and
// '\', which are escaped; every other byte is \xNN.
static void dump_quoted(const char* text)
{
    putchar('"');
    for (const unsigned char* p = (const unsigned char*)text; *p != 0; p++) {
        if (*p == '"' || *p == '\\')
            printf("\\%c", *p);
        else if (*p >= 0x20 && *p <= 0x7e)
            putchar(*p);
        else
            printf("\\x%02x", *p);
    }
    putchar('"');
}

// One "note" line per kept line of the list starting at NOTE.
static void dump_notes(const ProfileNode* note)
{
    for (; note != nullptr; note = note->next) {
        fputs("note ", stdout);
        dump_quoted(note->value);
        putchar('\n');
    }
}

// The tree in file order, one line per node.
static void dump_tree(void)
{
    for (const ProfileNode* s = profile_engine.profile_root; s != nullptr; s = s->next) {
        dump_notes(s->notes);
        fputs("section ", stdout);
        if (s->name != nullptr || s->empty_header)
            dump_quoted(s->name ? s->name : "");
        else
            putchar('-');
        putchar('\n');
        for (const ProfileNode* e = s->child; e != nullptr; e = e->next) {
            dump_notes(e->notes);
            fputs("entry ", stdout);
            if (e->name != nullptr) {
                dump_quoted(e->name);
                putchar(' ');
                dump_quoted(e->value);
            } else
                putchar('-');
            putchar('\n');
        }
    }
}

// The name of every named section, one a line, in file order. A "[]" header
// and the lines after the last entry make sections without a name, which no
// lookup can reach, so they are left out.
static void list_sections(void)
{
    for (const ProfileNode* s = profile_engine.profile_root; s != nullptr; s = s->next) {
        if (s->name != nullptr)
            printf("%s\n", s->name);
    }
}

// The keys of the section the lookups would use for SECTION, one a line, in
// file order; PROFILE_NOT_FOUND when there is no such section.
static int16_t list_keys(const char* section)
{
    const ProfileNode* s = FindSection(profile_engine.profile_root, section);
    if (s == nullptr)
        return PROFILE_NOT_FOUND;
    for (const ProfileNode* e = s->child; e != nullptr; e = e->next) {
        if (e->name != nullptr)
            printf("%s\n", e->name);
    }
    return PROFILE_OK;
}

// Says on standard error which file is used when it is not in the current
// directory.
static void show_path_if_elsewhere(void)
{
    const char* path = profile_engine.profile_path;
    char cwd[4096];
    const char* slash = host_last_separator(path);
    if (slash == nullptr || getcwd(cwd, sizeof cwd) == nullptr)
        return;
    size_t dir_length = slash == path ? 1 : (size_t)(slash - path);
    if (strlen(cwd) != dir_length || strncmp(cwd, path, dir_length) != 0)
        fprintf(stderr, "%s\n", path);
}

// Runs operation ROW on the loaded profile with ARGS (section, key, value).
static int16_t run(const OperationRow* row, char** args)
{
    const char* value = nullptr;
    int16_t status = PROFILE_OK;
    switch (row->op) {
    case OP_GET:
        status = ProfileGetValue(args[0], args[1], 0, &value);
        if (status == PROFILE_OK)
            printf("%s\n", value);
        break;
    case OP_SET:
        status = ProfileSetValue(args[0], args[1], 0, args[2]);
        break;
    case OP_DELETE_KEY:
        status = ProfileDeleteKey(args[0], args[1], 0);
        break;
    case OP_ADD_SECTION:
        status = ProfileAddSection(args[0]);
        break;
    case OP_DELETE_SECTION:
        status = ProfileDeleteSection(args[0]);
        break;
    case OP_HAS_SECTION:
        status = ProfileHasSection(args[0]);
        break;
    case OP_HAS_KEY:
        status = ProfileHasKey(args[0], args[1], 0);
        break;
    case OP_DUMP:
        dump_tree();
        break;
    case OP_SECTIONS:
        list_sections();
        break;
    case OP_KEYS:
        status = list_keys(args[0]);
        break;
    case OP_COUNT:
        break;
    }
    return status;
}

// Reports STATUS of STAGE for FILE (after the operation ROW with ARGS) on
// standard error unless it is success or a plain "not found" of a query; the
// exit status.
static int report(int16_t status, Stage stage, const char* file, const OperationRow* row,
                  char** args, int err, int section_exists)
{
    if (status == PROFILE_OK)
        return EXIT_DONE;
    char cause[PATH_MAX + 512] = "";
    char section[256], key[256];
    shown(args[0] ? args[0] : "", section, sizeof section);
    if (row->arguments >= 2)
        shown(args[1], key, sizeof key);
    if (status == PROFILE_NOT_FOUND) {
        // Questions answer "no" by their exit status alone.
        if (row->op == OP_HAS_SECTION || row->op == OP_HAS_KEY || row->op == OP_KEYS)
            return EXIT_MISSING;
        if (!section_exists)
            snprintf(cause, sizeof cause, "no section [%s]", section);
        else
            snprintf(cause, sizeof cause, "no key %s in section [%s]", key, section);
    } else if (status == PROFILE_ERROR && stage == STAGE_LOAD) {
        snprintf(cause, sizeof cause, "a key line stands before the first section header");
    } else if (status == PROFILE_ERROR && row->op == OP_SET) {
        if (!section_exists)
            snprintf(cause, sizeof cause, "no section [%s]", section);
        else if (strpbrk(args[2], "\r\n\x1a") != nullptr)
            snprintf(cause, sizeof cause, "the value holds a line-end byte");
        else
            snprintf(cause, sizeof cause, "the key \"%s\" could not be read back as a key", key);
    } else if (status == PROFILE_ERROR && row->op == OP_ADD_SECTION) {
        snprintf(cause, sizeof cause, "the name \"%s\" could not be read back as a header",
                 section);
    } else if (status == PROFILE_TOO_LARGE && stage == STAGE_CLOSE) {
        snprintf(cause, sizeof cause,
                 "the text to be saved would be 65,500 bytes or longer; "
                 "nothing was written");
    } else if (status == PROFILE_BACKUP_ERROR) {
        // The backup is named: its failure is a matter of that name.
        char backup[PATH_MAX];
        if (!ProfileBackupName(file, BACKUP_EXTENSION, backup))
            snprintf(cause, sizeof cause, "its name would be too long; nothing was written");
        else
            snprintf(cause, sizeof cause, "%s: %s; nothing was written", backup,
                     err == EINVAL ? "that is the file itself" : system_cause(err));
    } else if (status == PROFILE_WRITE_ERROR && stage == STAGE_CLOSE) {
        char backup[PATH_MAX];
        const char* left = "the file is as it was";
        if (profile_engine.profile_left == PROFILE_LEFT_NEW)
            left = "the new text is in place, but may not be on the disk";
        else if (profile_engine.profile_left == PROFILE_LEFT_NEITHER)
            left = "the file could not be put back as it was";
        snprintf(cause, sizeof cause, "%s; %s", system_cause(err), left);
        if (profile_engine.profile_left == PROFILE_LEFT_NEITHER &&
            ProfileBackupName(file, BACKUP_EXTENSION, backup)) {
            size_t used = strlen(cause);
            snprintf(cause + used, sizeof cause - used, "; its bytes as read are in %s", backup);
        }
    } else if (status == PROFILE_OPEN_ERROR || status == PROFILE_READ_ERROR ||
               status == PROFILE_WRITE_ERROR) {
        snprintf(cause, sizeof cause, "%s", system_cause(err));
    }
    say(file, status, cause);
    return exit_status(status);
}

// Sleeps a few milliseconds, a different few for each process, so that
// writers that met once do not meet again.
static void pause_before_retry(void)
{
    struct timespec pause = {0, (long)(1 + (getpid() + rand()) % 20) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Milliseconds on a clock that only goes forward.
static long long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Flushes standard output; when that fails, says so on standard error with
// the system's reason and gives 0.
static int output_written(void)
{
    if (fflush(stdout) == 0 && !ferror(stdout))
        return 1;
    fprintf(stderr, "profile-tool: standard output: %s\n", strerror(errno));
    return 0;
}

// Loads FILE, runs the one operation and closes, saving after updates.
int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(HELP, stdout);
        return output_written() ? EXIT_DONE : EXIT_FAILED;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        puts("profile-tool " VUDEVOR_VERSION);
        return output_written() ? EXIT_DONE : EXIT_FAILED;
    }
    const OperationRow* row = nullptr;
    for (const OperationRow& r : OPERATIONS) {
        if (argc >= 2 && strcmp(argv[1], r.name) == 0)
            row = &r;
    }
    if (row == nullptr || argc != 3 + row->arguments) {
        fputs(USAGE, stderr);
        return EXIT_FAILED;
    }
    srand((unsigned)getpid());
    long long start = now_ms();
    for (int round = 0;; round++) {
        int16_t status = ProfileLoad(argv[2]);
        if (status != PROFILE_OK) {
            // Named as the search found it (or, when missing, where it was
            // looked for first).
            int err = profile_engine.profile_errno;
            char* located = ProfileLocate(argv[2], "", nullptr);
            int code =
                report(status, STAGE_LOAD, located ? located : argv[2], row, argv + 3, err, 0);
            free(located);
            return code;
        }
        if (round == 0)
            show_path_if_elsewhere();
        char* path = strdup(profile_engine.profile_path);
        const char* file = path ? path : argv[2];
        int section_exists = row->arguments > 0 && ProfileHasSection(argv[3]) == PROFILE_OK;
        status = run(row, argv + 3);
        if (!output_written()) {
            // What was asked for did not reach its reader; the operations
            // that print change nothing.
            ProfileClose(0, nullptr);
            free(path);
            return EXIT_FAILED;
        }
        Stage stage = STAGE_RUN;
        int err = 0;
        if (status == PROFILE_OK) {
            status = ProfileClose(row->saves, BACKUP_EXTENSION);
            stage = STAGE_CLOSE;
            err = profile_engine.profile_errno;
        } else {
            ProfileClose(0, nullptr);
        }
        if (status == PROFILE_CHANGED && now_ms() - start < RETRY_FOR_MS) {
            free(path);
            pause_before_retry();
            continue;
        }
        int code = report(status, stage, file, row, argv + 3, err, section_exists);
        free(path);
        return code;
    }
}
