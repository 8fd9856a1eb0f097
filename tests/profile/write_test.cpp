// Writing back: the exact bytes of the rewritten file, the backup's name,
// content and mode, and every status of ProfileClose with its failures made
// real (a read-only or vanished file, a path too long for a backup, a file
// size limit that makes writes fail).
#include "tests/profile/support.h"

#include <sys/resource.h>

namespace
{

class WriteTest : public ProfileTest
{
  protected:
    void load(const std::string& name, const std::string& text)
    {
        put_file(at(name), text);
        ASSERT_EQ(ProfileLoad(name.c_str()), PROFILE_OK);
    }

    // Loads TEXT, marks the tree changed without changing it, and saves.
    std::string rewrite(const std::string& text)
    {
        put_file(at("DUX.INI"), text);
        EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
        profile_engine.profile_modified = 1;
        EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_OK);
        return get_file(at("DUX.INI"));
    }
};

struct RewriteCase {
    const char* label;
    std::string text;
    std::string written;
};

static const RewriteCase REWRITE_CASES[] = {
    {"blanks around = and before the key vanish", "[A]\r\n   Key  =  some value \t\r\n",
     "[A]\r\nKey=some value\r\n\x1a"},
    {"LF line ends become CR LF; comments come back byte for byte",
     "; c  \n\n[A]\n  ; indented\nk=v\n", "; c  \r\n\r\n[A]\r\n  ; indented\r\nk=v\r\n\x1a"},
    {"a header loses what stands around its brackets", "x=[ A ] tail\n[B] more\n",
     "[ A ]\r\n[B]\r\n\x1a"},
    {"nothing after Ctrl-Z is written", "[A]\r\nk=v\r\n\x1a[B]\r\nj=1\r\n", "[A]\r\nk=v\r\n\x1a"},
    {"notes between sections stand before the next header", "[A]\nk=1\n; about B\n\n[B]\n; end\n",
     "[A]\r\nk=1\r\n; about B\r\n\r\n[B]\r\n; end\r\n\x1a"},
    {"an empty header comes back with its entries", "[]\nk=v\n[A]\n", "[]\r\nk=v\r\n[A]\r\n\x1a"},
    {"a file without headers keeps every line", "just\ntext", "just\r\ntext\r\n\x1a"},
    {"a NUL byte is written as a space", bytes("[A]\nk=a\0b\n"), "[A]\r\nk=a b\r\n\x1a"},
};

TEST_F(WriteTest, ExactBytesWrittenBack)
{
    for (const RewriteCase& c : REWRITE_CASES)
        EXPECT_EQ(rewrite(c.text), c.written) << c.label;
}

TEST_F(WriteTest, UpdatesLandWhereTheyBelong)
{
    load("DUX.INI", "[A]\nk=1\n; end of A\n[B]\nj=2\n; end\n");
    ASSERT_EQ(ProfileSetValue("A", "new", 0, "n"), PROFILE_OK);
    ASSERT_EQ(ProfileAddSection("C"), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("C", "c", 0, "3"), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("B", "J", 0, "two"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_OK);
    EXPECT_EQ(get_file(at("DUX.INI")),
              "[A]\r\nk=1\r\nnew=n\r\n; end of A\r\n[B]\r\nj=two\r\n; end\r\n[C]\r\nc=3\r\n\x1a");
}

TEST_F(WriteTest, NothingWrittenWithoutChangeOrWithoutSaving)
{
    load("DUX.INI", SAMPLE_PROFILE);
    ASSERT_EQ(ProfileSetValue("PLOTTERCOMMUNICATION", "PARITY", 0, "Even"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OK);
    EXPECT_EQ(get_file(at("DUX.INI")), SAMPLE_PROFILE);
    EXPECT_FALSE(file_exists(at("DUX.bak")));
    EXPECT_EQ(profile_engine.profile_root, nullptr);

    load("DUX.INI", SAMPLE_PROFILE);
    ASSERT_EQ(ProfileSetValue("PLOTTERCOMMUNICATION", "PARITY", 0, "ODD"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(0, "bak"), PROFILE_OK);
    EXPECT_EQ(get_file(at("DUX.INI")), SAMPLE_PROFILE);
    EXPECT_FALSE(file_exists(at("DUX.bak")));
    EXPECT_EQ(profile_engine.profile_path, nullptr);
    EXPECT_EQ(profile_engine.pool_count, 0);
}

TEST_F(WriteTest, BackupHoldsTheFileExactlyAsRead)
{
    std::string text = bytes("; zero \0 here\r\n[A]\r\nk=v\r\n\x1atail after the mark\r\n");
    load("DUX.INI", text);
    ASSERT_EQ(ProfileSetValue("A", "k", 0, "w"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OK);
    EXPECT_EQ(get_file(at("DUX.bak")), text);
    EXPECT_EQ(get_file(at("DUX.INI")), "; zero   here\r\n[A]\r\nk=w\r\n\x1a");
}

struct BackupNameCase {
    const char* dir;
    const char* file;
    const char* extension;
    const char* backup;
};

static const BackupNameCase BACKUP_NAME_CASES[] = {
    {"", "DUX.INI", "bak", "DUX.bak"},
    {"tools.d/", "DUX.INI", "bak", "tools.d/DUX.bak"}, // a "." in the directory counts not
    {"tools.d/", "DUX", "bak", "tools.d/DUX.bak"},     // no extension: one is appended
    {"", "a.b.ini", "old", "a.b.old"},                 // the last "." of the file name
    {"", "x.ini", "b", "x.b"},
};

TEST_F(WriteTest, BackupNames)
{
    for (const BackupNameCase& c : BACKUP_NAME_CASES) {
        if (c.dir[0])
            make_dir(c.dir);
        std::string name = std::string(c.dir) + c.file;
        put_file(at(name), SAMPLE_PROFILE);
        std::string path = c.dir[0] ? at(name) : name; // bare names are found in the cwd
        ASSERT_EQ(ProfileLoad(path.c_str()), PROFILE_OK) << name;
        ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
        EXPECT_EQ(ProfileClose(1, c.extension), PROFILE_OK) << name;
        EXPECT_EQ(get_file(at(c.backup)), SAMPLE_PROFILE) << c.backup;
    }
}

TEST_F(WriteTest, BackupUsesAnExistingCaseVariantAndTheFileMode)
{
    load("DUX.INI", SAMPLE_PROFILE);
    ASSERT_EQ(chmod(at("DUX.INI").c_str(), 0640), 0);
    put_file(at("dux.BAK"), "old backup");
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OK);
    EXPECT_EQ(get_file(at("dux.BAK")), SAMPLE_PROFILE);
    EXPECT_FALSE(file_exists(at("DUX.bak")));
    struct stat st;
    ASSERT_EQ(stat(at("dux.BAK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    put_file(at("NEW.INI"), SAMPLE_PROFILE);
    ASSERT_EQ(chmod(at("NEW.INI").c_str(), 0604), 0);
    ASSERT_EQ(ProfileLoad("NEW.INI"), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OK);
    ASSERT_EQ(stat(at("NEW.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
}

TEST_F(WriteTest, BackupFailuresLeaveTheFileUntouched)
{
    // A read-only backup that exists cannot be replaced.
    load("DUX.INI", SAMPLE_PROFILE);
    put_file(at("DUX.bak"), "keep");
    ASSERT_EQ(chmod(at("DUX.bak").c_str(), 0444), 0);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_BACKUP_ERROR);
    EXPECT_EQ(get_file(at("DUX.bak")), "keep");
    EXPECT_EQ(get_file(at("DUX.INI")), SAMPLE_PROFILE);
    EXPECT_EQ(profile_engine.profile_root, nullptr);

    // An extension too long for the backup name's field.
    load("DUX.INI", SAMPLE_PROFILE);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "back"), PROFILE_BACKUP_ERROR);
    EXPECT_EQ(get_file(at("DUX.INI")), SAMPLE_PROFILE);
}

// The host's path limit holds for backups: long paths get theirs too, up to
// a profile whose path is the longest the host can open, whose temporary
// files must still find room. A backup name longer than the profile's that
// passes the limit fails the save before anything is written.
struct PathLengthCase {
    size_t length;    // of the profile's path
    const char* name; // the profile's file name
    const char* backup;
    int16_t status;
};

static const PathLengthCase PATH_LENGTH_CASES[] = {
    {251, "DUX.INI", "DUX.bak", PROFILE_OK},
    {252, "DUX.INI", "DUX.bak", PROFILE_OK},
    {1000, "DUX.INI", "DUX.bak", PROFILE_OK},
    {PATH_MAX - 1, "DUX.INI", "DUX.bak", PROFILE_OK},
    {PATH_MAX - 5, "DUX", "DUX.bak", PROFILE_OK},
    {PATH_MAX - 4, "DUX", "DUX.bak", PROFILE_BACKUP_ERROR},
};

TEST_F(WriteTest, PathLengthLimitOfTheBackup)
{
    for (const PathLengthCase& c : PATH_LENGTH_CASES) {
        std::string cmd = "rm -rf '" + dir + "'/d*";
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::string sub; // directories of up to 49 characters, then "/"
        size_t n = c.length - dir.size() - strlen("/") - strlen("/") - strlen(c.name);
        for (size_t i = 0; i < n; i++)
            sub += (i % 50 == 49 && i + 1 < n) ? '/' : 'd';
        sub += "/";
        make_dir(sub);
        std::string path = at(sub + c.name);
        ASSERT_EQ(path.size(), c.length);
        put_file(path, SAMPLE_PROFILE);
        ASSERT_EQ(ProfileLoad(path.c_str()), PROFILE_OK) << c.length;
        ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
        EXPECT_EQ(ProfileClose(1, "bak"), c.status) << c.length;
        if (c.status == PROFILE_OK) {
            EXPECT_EQ(get_file(at(sub + c.backup)), SAMPLE_PROFILE) << c.length;
            EXPECT_NE(get_file(path).find("OnErrorDo=Stop"), std::string::npos) << c.length;
        } else {
            EXPECT_EQ(get_file(path), SAMPLE_PROFILE) << c.length;
        }
    }
}

TEST_F(WriteTest, ProfileFileMadeReadOnlyOrRemovedAfterLoading)
{
    load("DUX.INI", SAMPLE_PROFILE);
    ASSERT_EQ(chmod(at("DUX.INI").c_str(), 0444), 0);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OPEN_ERROR);
    EXPECT_EQ(get_file(at("DUX.INI")), SAMPLE_PROFILE);
    EXPECT_FALSE(file_exists(at("DUX.bak"))); // the profile is checked before the backup

    ASSERT_EQ(chmod(at("DUX.INI").c_str(), 0644), 0);
    load("DUX.INI", SAMPLE_PROFILE);
    ASSERT_EQ(unlink(at("DUX.INI").c_str()), 0);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_OPEN_ERROR);
    EXPECT_FALSE(file_exists(at("DUX.INI"))); // not created again
}

TEST_F(WriteTest, ProfileFileHeldByAnotherProcessAtRewrite)
{
    load("DUX.INI", SAMPLE_PROFILE);
    LockHolder holder;
    ASSERT_TRUE(holder.hold(at("DUX.INI")));
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_OPEN_ERROR);
    EXPECT_EQ(get_file(at("DUX.INI")), SAMPLE_PROFILE); // a refused open truncates nothing
}

// Loads DUX.INI, changes it and closes it with saving in a child whose files
// may grow to LIMIT bytes; the close's status.
static int close_under_size_limit(rlim_t limit, const char* extension)
{
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {limit, limit};
        if (ProfileLoad("DUX.INI") != PROFILE_OK || setrlimit(RLIMIT_FSIZE, &rl) != 0)
            _exit(100);
        ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop");
        _exit(-ProfileClose(1, extension));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? -WEXITSTATUS(status) : 1000;
}

TEST_F(WriteTest, WriteErrorsAreReported)
{
    // A large profile: the writer's buffer fills and flushes more than once.
    std::string big = "[GENERAL]\r\nOnErrorDo=Ask\r\n";
    while (big.size() < 60000)
        big += "; a comment line of the kind that fills a settings file\r\n";
    put_file(at("DUX.INI"), big);
    EXPECT_EQ(close_under_size_limit(40000, nullptr), PROFILE_WRITE_ERROR);
    EXPECT_EQ(get_file(at("DUX.INI")), big); // the new text never took its place

    put_file(at("DUX.INI"), big);
    EXPECT_EQ(close_under_size_limit(40000, "bak"), PROFILE_BACKUP_ERROR);
    EXPECT_EQ(get_file(at("DUX.INI")), big);

    put_file(at("DUX.INI"), big);
    EXPECT_EQ(close_under_size_limit(1000000, "bak"), PROFILE_OK);
    EXPECT_EQ(get_file(at("DUX.bak")), big);
}

TEST_F(WriteTest, ClosingTheEmptyEngine)
{
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OK);
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_NO_FILE);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OK);
    EXPECT_FALSE(file_exists(at("DUX.INI")));
}

} // namespace
