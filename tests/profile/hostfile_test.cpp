// The host file rules: names that differ only in letter case, read-only
// files refused for writing also as root, and locked opens that change
// nothing when they are refused.
#include "platform/hostfile.h"
#include "tests/profile/support.h"

#include <errno.h>

namespace
{

class HostFileTest : public ProfileTest
{
};

// The same answers in a directory of a few names, which is read, and in one
// of a great many, where each spelling of the name is asked for instead.
TEST_F(HostFileTest, ResolveCase)
{
    for (int fillers : {0, 1500}) {
        SCOPED_TRACE(std::to_string(fillers) + " fillers");
        std::string cmd = "rm -rf '" + dir + "'/*";
        ASSERT_EQ(system(cmd.c_str()), 0);
        for (int i = 0; i < fillers; i++)
            put_file(at("filler-" + std::to_string(i) + ".dat"), "");
        put_file(at("b.INI"), "");
        put_file(at("B.ini"), "");
        char out[4096];
        EXPECT_EQ(host_resolve_case(at("B.ini").c_str(), out, sizeof out), 1);
        EXPECT_EQ(std::string(out), at("B.ini")); // the exact name first
        EXPECT_EQ(host_resolve_case(at("b.ini").c_str(), out, sizeof out), 1);
        EXPECT_EQ(std::string(out), at("B.ini")); // else the first variant in byte order
        EXPECT_EQ(host_resolve_case("b.ini", out, sizeof out), 1);
        EXPECT_STREQ(out, "B.ini");
        EXPECT_EQ(host_resolve_case(at("c.ini").c_str(), out, sizeof out), 0);
        EXPECT_EQ(std::string(out), at("c.ini"));
        char tiny[4];
        EXPECT_EQ(host_resolve_case(at("b.ini").c_str(), tiny, sizeof tiny), 0);
        // Beside a directory of the exact name, only a variant that is no
        // directory; without one, the directory itself.
        ASSERT_EQ(mkdir(at("D.INI").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(at("D.ini").c_str(), 0755), 0);
        EXPECT_EQ(host_resolve_case(at("D.INI").c_str(), out, sizeof out), 1);
        EXPECT_EQ(std::string(out), at("D.INI"));
        put_file(at("d.ini"), "");
        EXPECT_EQ(host_resolve_case(at("D.INI").c_str(), out, sizeof out), 1);
        EXPECT_EQ(std::string(out), at("d.ini"));
    }
}

TEST_F(HostFileTest, ReadOnlyRefusedForEveryWritingOpen)
{
    put_file(at("RO.INI"), "keep");
    ASSERT_EQ(chmod(at("RO.INI").c_str(), 0444), 0);
    EXPECT_EQ(host_is_read_only(at("RO.INI").c_str()), 1);
    for (int flags :
         {0, (int)HOST_OPEN_READ, HOST_OPEN_CREATE | HOST_OPEN_TRUNCATE, (int)HOST_OPEN_APPEND}) {
        errno = 0;
        EXPECT_EQ(host_open_write(at("RO.INI").c_str(), flags, 0644), -1) << flags;
        EXPECT_EQ(errno, EACCES) << flags;
    }
    EXPECT_EQ(host_open_write(at("ro.ini").c_str(), HOST_OPEN_TRUNCATE, 0644), -1); // its variant
    for (const char* mode : {"w", "a", "r+", "w+b"})
        EXPECT_EQ(host_fopen_write(at("RO.INI").c_str(), mode), nullptr) << mode;
    EXPECT_EQ(get_file(at("RO.INI")), "keep");
}

TEST_F(HostFileTest, LockedFileIsNeitherOpenedNorTruncated)
{
    put_file(at("L.INI"), "keep");
    LockHolder holder;
    ASSERT_TRUE(holder.hold(at("L.INI")));
    errno = 0;
    EXPECT_EQ(host_open_write(at("L.INI").c_str(), HOST_OPEN_TRUNCATE, 0644), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(host_fopen_write(at("L.INI").c_str(), "w"), nullptr);
    EXPECT_EQ(get_file(at("L.INI")), "keep");
    holder.release();
    int fd = host_open_write(at("L.INI").c_str(), HOST_OPEN_TRUNCATE, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(get_file(at("L.INI")), "");
    // While we hold it, a second open of our own is refused too.
    EXPECT_EQ(host_open_write(at("L.INI").c_str(), 0, 0644), -1);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
}

TEST_F(HostFileTest, CreateUsesAnExistingCaseVariant)
{
    put_file(at("Dux.Bak"), "old");
    FILE* f = host_fopen_write(at("DUX.BAK").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    fclose(f);
    EXPECT_EQ(get_file(at("Dux.Bak")), "new");
    EXPECT_FALSE(file_exists(at("DUX.BAK")) && get_file(at("DUX.BAK")) != "new");

    int fd = host_open_write(at("FRESH").c_str(), HOST_OPEN_CREATE, 0400);
    EXPECT_GE(fd, 0) << "a file created read-only by its mode is still written";
    close(fd);
    f = host_fopen_write(at("LOG").c_str(), "a");
    ASSERT_NE(f, nullptr);
    fputs("1", f);
    fclose(f);
    f = host_fopen_write(at("LOG").c_str(), "a");
    ASSERT_NE(f, nullptr);
    fputs("2", f);
    fclose(f);
    EXPECT_EQ(get_file(at("LOG")), "12");
    EXPECT_EQ(host_fopen_write(at("LOG").c_str(), "x"), nullptr);
}

TEST_F(HostFileTest, OverlongPathIsRefused)
{
    std::string path = "/tmp/" + std::string(5000, 'x');
    errno = 0;
    EXPECT_EQ(host_open_write(path.c_str(), HOST_OPEN_CREATE, 0644), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(HostFileTest, MissingFileWithoutCreate)
{
    errno = 0;
    EXPECT_EQ(host_open_write(at("NONE").c_str(), HOST_OPEN_READ, 0644), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(file_exists(at("NONE")));
}

// A device named as an output file (a redirection to /dev/null, say) opens
// for a fresh write: it has no length to cut, and nothing else is refused.
TEST_F(HostFileTest, DeviceOpensForATruncatingWrite)
{
    int fd = host_open_write("/dev/null", HOST_OPEN_CREATE | HOST_OPEN_TRUNCATE, 0644);
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
}

// The replace operation's outcomes, one row per kind of target.
enum ReplaceSetup {
    TARGET_MISSING,
    TARGET_PLAIN,
    TARGET_READ_ONLY,
    TARGET_SYMLINK,
    TARGET_DANGLING,
    TARGET_OTHER_OWNER,
};

struct ReplaceCase {
    const char* label;
    ReplaceSetup setup;
    int flags;   // HOST_REPLACE_*
    int result;  // 0, or the errno of the failure
    mode_t mode; // the replaced file's mode bits afterwards (when it succeeded)
};

static const ReplaceCase REPLACE_CASES[] = {
    {"a new file takes MODE less the umask", TARGET_MISSING, 0, 0, 0640},
    {"a rewrite keeps the file's own mode", TARGET_PLAIN, 0, 0, 0604},
    {"a file of its own is not put over an existing one", TARGET_PLAIN, HOST_REPLACE_NEW, EEXIST,
     0},
    {"a read-only target is refused", TARGET_READ_ONLY, 0, EACCES, 0},
    {"a link is replaced at the file it points to", TARGET_SYMLINK, 0, 0, 0604},
    {"a dangling link has no file to replace", TARGET_DANGLING, 0, ENOENT, 0},
    {"a rewrite keeps the file's owner and group", TARGET_OTHER_OWNER, 0, 0, 0604},
};

TEST_F(HostFileTest, ReplaceOutcomes)
{
    const std::string fresh = "new bytes\r\n";
    const std::string old = "old bytes\r\n";
    mode_t mask = umask(027);
    for (const ReplaceCase& c : REPLACE_CASES) {
        std::string cmd = "rm -rf '" + dir + "'/* '" + dir + "'/.??*";
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::string name = at("T.INI"), file = name;
        if (c.setup != TARGET_MISSING && c.setup != TARGET_DANGLING) {
            if (c.setup == TARGET_SYMLINK) {
                file = make_dir("real") + "/T.INI";
                ASSERT_EQ(symlink(file.c_str(), name.c_str()), 0);
            }
            put_file(file, old);
            ASSERT_EQ(chmod(file.c_str(), c.setup == TARGET_READ_ONLY ? 0444 : 0604), 0);
            if (c.setup == TARGET_OTHER_OWNER) {
                ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
            }
        }
        if (c.setup == TARGET_DANGLING) {
            ASSERT_EQ(symlink(at("nowhere").c_str(), name.c_str()), 0);
        }
        HostReplace how = {c.flags, -1, -1, nullptr};
        errno = 0;
        int got =
            host_replace_file_with(name.c_str(), fresh.data(), fresh.size(), 0666 & 0647, &how);
        EXPECT_EQ(got == 0 ? 0 : errno, c.result) << c.label;
        struct stat st;
        if (c.result == 0) {
            EXPECT_EQ(get_file(name), fresh) << c.label;
            ASSERT_EQ(stat(file.c_str(), &st), 0) << c.label;
            EXPECT_EQ(st.st_mode & 07777, c.mode) << c.label;
            EXPECT_EQ(st.st_uid, c.setup == TARGET_OTHER_OWNER ? 65534u : getuid()) << c.label;
            EXPECT_EQ(st.st_nlink, 1u) << c.label;
        } else if (c.setup == TARGET_DANGLING) {
            EXPECT_FALSE(file_exists(at("nowhere"))) << c.label;
        } else {
            EXPECT_EQ(get_file(file), old) << c.label;
        }
        if (c.setup == TARGET_SYMLINK) {
            ASSERT_EQ(lstat(name.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.label;
        }
        // Nothing but the target (and the link's directory) is left.
        std::string listing = "ls -A '" + dir + "' '" + dir +
                              "/real' 2>/dev/null | grep -v -e '^T.INI$' -e '^real$' -e "
                              "'^nowhere$' -e '^$' -e ':$' | wc -l";
        FILE* p = popen(listing.c_str(), "r");
        int extra = -1;
        ASSERT_EQ(fscanf(p, "%d", &extra), 1);
        pclose(p);
        EXPECT_EQ(extra, 0) << c.label;
    }
    umask(mask);
}

// The lock of a file that another writer replaced while this one waited is
// the lock of the old file: the name is opened and locked again.
// The locked open: the name as given when it opens, else (unless asked for
// the exact name) its letter-case variant; a created file only where there
// is neither; whether the name itself is a link; the status once locked.
TEST_F(HostFileTest, LockedOpenByExactNameOrVariant)
{
    put_file(at("lower.ini"), "variant");
    put_file(at("EXACT.INI"), "exact");
    put_file(at("exact.ini"), "other");
    ASSERT_EQ(symlink(at("EXACT.INI").c_str(), at("LINK.INI").c_str()), 0);
    ASSERT_EQ(mkdir(at("DIR.INI").c_str(), 0755), 0);
    put_file(at("dir.ini"), "beside");
    struct Case {
        const char* name;
        int flags;
        const char* bytes; // what the descriptor reads; null: refused
        int error;         // errno when refused
        int is_link;
    };
    const Case cases[] = {
        {"EXACT.INI", 0, "exact", 0, 0},
        {"EXACT.INI", HOST_OPEN_EXACT, "exact", 0, 0},
        {"LINK.INI", HOST_OPEN_EXACT, "exact", 0, 1},
        {"LOWER.INI", 0, "variant", 0, 0},
        {"LOWER.INI", HOST_OPEN_EXACT, nullptr, ENOENT, 0},
        {"LOWER.INI", HOST_OPEN_CREATE, "variant", 0, 0},
        {"DIR.INI", 0, "beside", 0, 0},
        {"DIR.INI", HOST_OPEN_EXACT, nullptr, EINVAL, 0},
        {"NONE.INI", 0, nullptr, ENOENT, 0},
        {"NEW.INI", HOST_OPEN_CREATE, "", 0, 0},
        {"EXACT.INI", HOST_OPEN_EXACT | HOST_OPEN_READ_ONCE, "exact", 0, 0},
        {"LOWER.INI", HOST_OPEN_READ_ONCE, "variant", 0, 0},
        {"LINK.INI", HOST_OPEN_READ_ONCE, "exact", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat st;
        int is_link = -1;
        errno = 0;
        int fd = host_lock_file_status(c.name, c.flags, 0644, &st, &is_link);
        if (c.bytes == nullptr) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            continue;
        }
        ASSERT_GE(fd, 0);
        EXPECT_EQ(is_link, c.is_link);
        EXPECT_EQ(st.st_size, (off_t)strlen(c.bytes));
#ifndef _WIN32
        // A descriptor that may be written to waits like any other: only
        // one that is read once may stay non-blocking.
        if (!(c.flags & HOST_OPEN_READ_ONCE)) {
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        }
#endif
        char* text = nullptr;
        size_t size = 0;
        ASSERT_EQ(host_read_all(fd, 100, &text, &size), 1);
        EXPECT_EQ(std::string(text, size), c.bytes);
        free(text);
        close(fd);
    }
    EXPECT_FALSE(file_exists(at("LOWER.INI"))); // the variant was taken, not created beside
    EXPECT_TRUE(file_exists(at("NEW.INI")));
}

TEST_F(HostFileTest, LockFollowsAFileRenamedOverTheName)
{
    put_file(at("P.INI"), "old");
    LockHolder writer;
    ASSERT_TRUE(writer.hold_while(at("P.INI"), O_RDONLY, [this](int) {
        usleep(100 * 1000);
        put_file(at("P.new"), "new");
        rename(at("P.new").c_str(), at("P.INI").c_str());
        usleep(200 * 1000);
        return 0;
    }));
    int fd = host_lock_file(at("P.INI").c_str(), 0, 0);
    ASSERT_GE(fd, 0);
    struct stat held, named;
    ASSERT_EQ(fstat(fd, &held), 0);
    ASSERT_EQ(stat(at("P.INI").c_str(), &named), 0);
    EXPECT_EQ(held.st_ino, named.st_ino);
    char* text = nullptr;
    size_t size = 0;
    ASSERT_EQ(host_read_all(fd, 100, &text, &size), 1);
    EXPECT_EQ(std::string(text, size), "new");
    free(text);
    close(fd);
    writer.finish();

    // A lock held past the wait fails as locked.
    LockHolder holder;
    ASSERT_TRUE(holder.hold(at("P.INI")));
    errno = 0;
    EXPECT_EQ(host_lock_file(at("P.INI").c_str(), 0, 0), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
}

// What is no regular file is refused for the lock without being opened:
// a terminal named like the profile (through a link) does not become the
// controlling terminal of a process that has none, and a FIFO or a
// directory gives EINVAL.
enum NotAFile { NOT_A_FILE_TERMINAL, NOT_A_FILE_FIFO, NOT_A_FILE_DIRECTORY };

struct NotAFileCase {
    const char* label;
    NotAFile what;
};

static const NotAFileCase NOT_A_FILE_CASES[] = {
    {"a terminal behind a link", NOT_A_FILE_TERMINAL},
    {"a FIFO", NOT_A_FILE_FIFO},
    {"a directory", NOT_A_FILE_DIRECTORY},
};

TEST_F(HostFileTest, WhatIsNoRegularFileIsNeverOpenedForTheLock)
{
    for (const NotAFileCase& c : NOT_A_FILE_CASES) {
        std::string cmd = "rm -rf '" + at("P.INI") + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        int master = -1;
        switch (c.what) {
        case NOT_A_FILE_TERMINAL:
            master = posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(master, 0);
            ASSERT_EQ(grantpt(master), 0);
            ASSERT_EQ(unlockpt(master), 0);
            ASSERT_EQ(symlink(ptsname(master), at("P.INI").c_str()), 0);
            break;
        case NOT_A_FILE_FIFO:
            ASSERT_EQ(mkfifo(at("P.INI").c_str(), 0644), 0);
            break;
        case NOT_A_FILE_DIRECTORY:
            make_dir("P.INI");
            break;
        }
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            // A new session: no controlling terminal until one is opened.
            if (setsid() < 0)
                _exit(10);
            errno = 0;
            int fd = host_lock_file(at("P.INI").c_str(), 0, 0);
            if (fd >= 0 || errno != EINVAL)
                _exit(11);
            int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
            _exit(tty >= 0 ? 12 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.label << ": " << WEXITSTATUS(status);
        if (master >= 0)
            close(master);
    }
}

} // namespace
