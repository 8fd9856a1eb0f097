// Saves under real faults: locks held by other processes, a second writer
// between load and close, planted backup names, a directory the program may
// not create files in, writes that fail halfway through a file size limit,
// texts too long to load again, letters above 127, paths through links, and
// profile-tool runs at the same moment. After each fault the profile and the
// earlier backup are either as they were or wholly new, and no temporary
// file is left.
#include "platform/hostfile.h"
#include "tests/profile/support.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <stdlib.h>
#include <fcntl.h>

#include <functional>

namespace
{

// The user and group an unprivileged child drops to.
const uid_t NOBODY = 65534;
const gid_t NOGROUP = 65534;

// Runs BODY in a forked child and gives its exit status (1000 when it did
// not exit normally).
int in_child(const std::function<int()>& body)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
}

// The names in DIR, sorted, without "." and "..".
std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Takes PATH's lock in OTHER's child, which keeps it for MS milliseconds;
// returns once the lock is held.
static bool hold_for(LockHolder* other, const std::string& path, int ms)
{
    return other->hold_while(path, O_RDONLY, [ms](int) {
        usleep((useconds_t)ms * 1000);
        return 0;
    });
}

class SafeSaveTest : public ProfileTest
{
  protected:
    // Loads DUX.INI holding TEXT and changes one value.
    void load_and_change(const std::string& text)
    {
        put_file(at("DUX.INI"), text);
        ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
        ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    }
};

// A lock held by another process is waited for about a second, at load and
// at close alike; held longer, the operation fails and changes nothing.
struct LockCase {
    const char* label;
    int hold_ms;  // how long the other process keeps the lock
    bool at_load; // held during the load (else during the close)
    int16_t status;
};

static const LockCase LOCK_CASES[] = {
    {"short lock during load", 300, true, PROFILE_OK},
    {"long lock during load", 3000, true, PROFILE_OPEN_ERROR},
    {"short lock during close", 300, false, PROFILE_OK},
    {"long lock during close", 3000, false, PROFILE_OPEN_ERROR},
};

TEST_F(SafeSaveTest, LocksHeldElsewhereAreWaitedForBriefly)
{
    for (const LockCase& c : LOCK_CASES) {
        put_file(at("DUX.INI"), SAMPLE_PROFILE);
        unlink(at("DUX.bak").c_str());
        LockHolder other;
        int16_t status;
        if (c.at_load) {
            ASSERT_TRUE(hold_for(&other, at("DUX.INI"), c.hold_ms)) << c.label;
            status = ProfileLoad("DUX.INI");
            if (status == PROFILE_OK) {
                ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
                status = ProfileClose(1, "bak");
            }
        } else {
            load_and_change(SAMPLE_PROFILE);
            ASSERT_TRUE(hold_for(&other, at("DUX.INI"), c.hold_ms)) << c.label;
            status = ProfileClose(1, "bak");
        }
        EXPECT_EQ(status, c.status) << c.label;
        std::string now = get_file(at("DUX.INI"));
        if (c.status == PROFILE_OK) {
            EXPECT_NE(now.find("OnErrorDo=Stop"), std::string::npos) << c.label;
            EXPECT_EQ(get_file(at("DUX.bak")), SAMPLE_PROFILE) << c.label;
        } else {
            EXPECT_EQ(now, SAMPLE_PROFILE) << c.label;
            EXPECT_FALSE(file_exists(at("DUX.bak"))) << c.label;
        }
        EXPECT_EQ(names_in(dir).size(), c.status == PROFILE_OK ? 2u : 1u) << c.label;
    }
}

// Another program writes the file between load and close: the save writes
// nothing, neither file nor backup, and says so.
struct ChangeCase {
    const char* label;
    std::string written_meanwhile;
};

static const ChangeCase CHANGE_CASES[] = {
    {"another value", "; settings\r\n[GENERAL]\r\nOnErrorDo = Ask\r\n"},
    {"one byte more", std::string(SAMPLE_PROFILE) + " "},
    {"emptied", ""},
    {"the same length, one byte changed",
     [] {
         std::string t = SAMPLE_PROFILE;
         t[2] = 'S';
         return t;
     }()},
};

TEST_F(SafeSaveTest, ASecondWriterBetweenLoadAndCloseIsNotReverted)
{
    for (const ChangeCase& c : CHANGE_CASES) {
        unlink(at("DUX.bak").c_str());
        load_and_change(SAMPLE_PROFILE);
        // Written by a child process, through a new file renamed into place
        // as an editor would.
        ASSERT_EQ(in_child([&] {
                      put_file(at("other.tmp"), c.written_meanwhile);
                      return rename(at("other.tmp").c_str(), at("DUX.INI").c_str()) == 0 ? 0 : 1;
                  }),
                  0);
        EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_CHANGED) << c.label;
        EXPECT_EQ(get_file(at("DUX.INI")), c.written_meanwhile) << c.label;
        EXPECT_FALSE(file_exists(at("DUX.bak"))) << c.label;
    }
    // Written in place, too.
    load_and_change(SAMPLE_PROFILE);
    put_file(at("DUX.INI"), "[GENERAL]\r\nOnErrorDo=Retry\r\n");
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_CHANGED);
    EXPECT_EQ(get_file(at("DUX.INI")), "[GENERAL]\r\nOnErrorDo=Retry\r\n");
}

// Whatever stands under the backup's name is replaced, never opened or
// followed; a directory there fails the save before the profile changes.
enum BackupPlant { PLANT_SYMLINK, PLANT_HARD_LINK, PLANT_FIFO, PLANT_DIRECTORY, PLANT_SELF };

struct PlantCase {
    const char* label;
    BackupPlant plant;
    int16_t status;
};

static const PlantCase PLANT_CASES[] = {
    {"symbolic link to another file", PLANT_SYMLINK, PROFILE_OK},
    {"hard link to another file", PLANT_HARD_LINK, PROFILE_OK},
    {"FIFO", PLANT_FIFO, PROFILE_OK},
    {"directory", PLANT_DIRECTORY, PROFILE_BACKUP_ERROR},
    {"hard link to the profile itself", PLANT_SELF, PROFILE_BACKUP_ERROR},
};

TEST_F(SafeSaveTest, PlantedBackupNamesAreReplacedNotWrittenThrough)
{
    const std::string victim_text = "# someone else's start-up file\n";
    for (const PlantCase& c : PLANT_CASES) {
        std::string cmd = "rm -rf '" + at("DUX.bak") + "' '" + at("victim") + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        put_file(at("victim"), victim_text);
        ASSERT_EQ(chmod(at("victim").c_str(), 0600), 0);
        put_file(at("DUX.INI"), SAMPLE_PROFILE);
        ASSERT_EQ(chmod(at("DUX.INI").c_str(), 0664), 0);
        switch (c.plant) {
        case PLANT_SYMLINK:
            ASSERT_EQ(symlink(at("victim").c_str(), at("DUX.bak").c_str()), 0);
            break;
        case PLANT_HARD_LINK:
            ASSERT_EQ(link(at("victim").c_str(), at("DUX.bak").c_str()), 0);
            break;
        case PLANT_FIFO:
            ASSERT_EQ(mkfifo(at("DUX.bak").c_str(), 0666), 0);
            break;
        case PLANT_DIRECTORY:
            make_dir("DUX.bak");
            break;
        case PLANT_SELF:
            ASSERT_EQ(link(at("DUX.INI").c_str(), at("DUX.bak").c_str()), 0);
            break;
        }
        ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK) << c.label;
        ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
        EXPECT_EQ(ProfileClose(1, "bak"), c.status) << c.label;

        struct stat st;
        EXPECT_EQ(get_file(at("victim")), victim_text) << c.label;
        ASSERT_EQ(stat(at("victim").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << c.label;
        if (c.status == PROFILE_OK) {
            ASSERT_EQ(lstat(at("DUX.bak").c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.label;
            EXPECT_EQ(st.st_nlink, 1u) << c.label;
            EXPECT_EQ(st.st_mode & 07777, 0664u) << c.label;
            EXPECT_EQ(get_file(at("DUX.bak")), SAMPLE_PROFILE) << c.label;
            EXPECT_NE(get_file(at("DUX.INI")).find("OnErrorDo=Stop"), std::string::npos);
        } else {
            EXPECT_EQ(get_file(at("DUX.INI")), SAMPLE_PROFILE) << c.label;
        }
        for (const std::string& n : names_in(dir))
            EXPECT_TRUE(n == "DUX.INI" || n == "DUX.bak" || n == "victim") << c.label << ": " << n;
    }
}

// A profile whose name is its own backup name fails before anything is
// written; the backup never copies setuid, setgid or sticky bits.
TEST_F(SafeSaveTest, BackupNamesAndModes)
{
    put_file(at("SET.bak"), SAMPLE_PROFILE);
    ASSERT_EQ(ProfileLoad("SET.bak"), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_BACKUP_ERROR);
    EXPECT_EQ(get_file(at("SET.bak")), SAMPLE_PROFILE);

    // Another backup extension for the same file works.
    ASSERT_EQ(ProfileLoad("SET.bak"), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "old"), PROFILE_OK);
    EXPECT_EQ(get_file(at("SET.old")), SAMPLE_PROFILE);

    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    ASSERT_EQ(chmod(at("DUX.INI").c_str(), 07754), 0);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OK);
    struct stat st;
    ASSERT_EQ(stat(at("DUX.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0754u);
    ASSERT_EQ(stat(at("DUX.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 07754u); // the rewrite keeps its own
}

// The profile reached through a symbolic link is replaced at the file it
// points to; the link stays and the backup goes beside that file. A path with
// ".." after a link is the file the kernel opens, not the text's tidy form.
TEST_F(SafeSaveTest, PathsThroughLinks)
{
    std::string real_dir = make_dir("real/deep");
    put_file(real_dir + "/DUX.INI", SAMPLE_PROFILE);
    ASSERT_EQ(symlink((real_dir + "/DUX.INI").c_str(), at("DUX.INI").c_str()), 0);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    EXPECT_EQ(std::string(profile_engine.profile_path), real_dir + "/DUX.INI");
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OK);
    struct stat st;
    ASSERT_EQ(lstat(at("DUX.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(get_file(real_dir + "/DUX.INI").find("OnErrorDo=Stop"), std::string::npos);
    EXPECT_EQ(get_file(real_dir + "/DUX.bak"), SAMPLE_PROFILE);
    EXPECT_FALSE(file_exists(at("DUX.bak")));

    // "hop/../X.INI" with hop a link to real/deep names real/X.INI.
    put_file(at("real/X.INI"), "[GENERAL]\r\nOnErrorDo=Ask\r\n");
    put_file(at("X.INI"), "[GENERAL]\r\nOnErrorDo=Decoy\r\n");
    ASSERT_EQ(symlink(real_dir.c_str(), at("hop").c_str()), 0);
    ASSERT_EQ(ProfileLoad("hop/../X.INI"), PROFILE_OK);
    const char* value = nullptr;
    ASSERT_EQ(ProfileGetValue("GENERAL", "OnErrorDo", 0, &value), PROFILE_OK);
    EXPECT_STREQ(value, "Ask");
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_OK);
    EXPECT_EQ(get_file(at("real/X.INI")), "[GENERAL]\r\nOnErrorDo=Stop\r\n\x1a");
    EXPECT_EQ(get_file(at("X.INI")), "[GENERAL]\r\nOnErrorDo=Decoy\r\n");
}

// Where the search looks: a removed current directory is not "/", a
// dangling link or a directory does not end the search early, and absolute
// DUXPATH entries come back tidy.
TEST_F(SafeSaveTest, SearchPastWhatIsNoFile)
{
    std::string a = make_dir("a");
    put_file(a + "/DUX.INI", SAMPLE_PROFILE);
    setenv("DUXPATH", (dir + "/./a/../a/").c_str(), 1);
    unsigned char missing = 7;

    ASSERT_EQ(symlink(at("nowhere").c_str(), at("DUX.INI").c_str()), 0);
    char* path = ProfileLocate("DUX.INI", "", &missing);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), a + "/DUX.INI") << "a dangling link is passed over";
    EXPECT_EQ(missing, 0);
    free(path);
    ASSERT_EQ(unlink(at("DUX.INI").c_str()), 0);

    make_dir("DUX.INI");
    put_file(at("dux.ini"), SAMPLE_PROFILE);
    path = ProfileLocate("DUX.INI", "", &missing);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), at("dux.ini")) << "a directory hides no letter-case variant";
    free(path);

    std::string gone = make_dir("gone");
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    path = ProfileLocate("DUX.INI", "", &missing);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), a + "/DUX.INI") << "a removed directory is not searched as /";
    free(path);
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

// A write that fails halfway (a file size limit in a child, SIGXFSZ
// ignored) leaves the target and the earlier backup byte for byte as they
// were, and no temporary file.
enum FailedWrite { FAIL_NEW_FILE, FAIL_BACKUP, FAIL_REWRITE, FAIL_IN_PLACE };

struct FailedWriteCase {
    const char* label;
    FailedWrite what;
};

static const FailedWriteCase FAILED_WRITE_CASES[] = {
    {"a new file such as the default DUX.INI", FAIL_NEW_FILE},
    {"the backup", FAIL_BACKUP},
    {"the rewrite", FAIL_REWRITE},
    {"the rewrite in place of a file with a second hard link", FAIL_IN_PLACE},
};

TEST_F(SafeSaveTest, WritesFailingHalfwayLeaveOldFilesWhole)
{
    std::string big = "[GENERAL]\r\nOnErrorDo=Ask\r\n";
    while (big.size() < 40000)
        big += "; a comment line of the kind that fills a settings file\r\n";
    const std::string earlier_backup = "the backup of an earlier save\r\n";
    for (const FailedWriteCase& c : FAILED_WRITE_CASES) {
        std::string cmd = "rm -f '" + dir + "'/* '" + dir + "'/.??*";
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::vector<std::string> before;
        int status;
        if (c.what == FAIL_NEW_FILE) {
            status = in_child([&] {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit rl = {20000, 20000};
                setrlimit(RLIMIT_FSIZE, &rl);
                return host_replace_file(at("NEW.INI").c_str(), big.data(), big.size(), 0666) == 0
                           ? 0
                       : errno == EFBIG ? 3
                                        : 4;
            });
            EXPECT_EQ(status, 3) << c.label;
            EXPECT_FALSE(file_exists(at("NEW.INI"))) << c.label;
            EXPECT_TRUE(names_in(dir).empty()) << c.label;
            continue;
        }
        // The backup is the old text (40 KB); the rewrite the new one. A limit
        // of 20,000 bytes fails the backup halfway; for the rewrite the old
        // text is short and its backup fits.
        std::string old_text = c.what == FAIL_BACKUP ? big : SAMPLE_PROFILE;
        put_file(at("DUX.INI"), old_text);
        put_file(at("DUX.bak"), earlier_backup);
        if (c.what == FAIL_IN_PLACE) {
            ASSERT_EQ(link(at("DUX.INI").c_str(), at("OTHER.INI").c_str()), 0);
        }
        before = names_in(dir);
        status = in_child([&] {
            signal(SIGXFSZ, SIG_IGN);
            if (ProfileLoad("DUX.INI") != PROFILE_OK)
                return 100;
            if (c.what == FAIL_REWRITE || c.what == FAIL_IN_PLACE) {
                std::string value(30000, 'v');
                ProfileSetValue("GENERAL", "Long", 0, value.c_str());
            } else {
                ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop");
            }
            struct rlimit rl = {20000, 20000};
            setrlimit(RLIMIT_FSIZE, &rl);
            int16_t closed = ProfileClose(1, "bak");
            // The file is said to be as it was only when it is.
            if (closed == PROFILE_WRITE_ERROR &&
                profile_engine.profile_left != PROFILE_LEFT_AS_READ)
                return 200;
            return -closed;
        });
        if (c.what == FAIL_BACKUP) {
            EXPECT_EQ(-status, PROFILE_BACKUP_ERROR) << c.label;
            EXPECT_TRUE(get_file(at("DUX.bak")) == earlier_backup) << c.label;
        } else {
            EXPECT_EQ(-status, PROFILE_WRITE_ERROR) << c.label;
            EXPECT_EQ(get_file(at("DUX.bak")), old_text) << c.label; // written before
        }
        EXPECT_TRUE(get_file(at("DUX.INI")) == old_text) << c.label;
        if (c.what == FAIL_IN_PLACE) {
            EXPECT_TRUE(get_file(at("OTHER.INI")) == old_text) << c.label;
        }
        EXPECT_EQ(names_in(dir), before) << c.label;
    }
}

// A file size limit whose signal ends the program (SIGXFSZ left as it is)
// ends it only after the write: the profile is whole and old, and no
// temporary file is left, for a rewrite renamed into place and for one in
// place.
struct EndedWriteCase {
    const char* label;
    bool second_link; // a second hard link makes the rewrite go in place
};

static const EndedWriteCase ENDED_WRITE_CASES[] = {
    {"a rewrite renamed into place", false},
    {"a rewrite in place", true},
};

TEST_F(SafeSaveTest, WritesEndedByTheFileSizeSignalLeaveOldFilesWhole)
{
    for (const EndedWriteCase& c : ENDED_WRITE_CASES) {
        std::string cmd = "rm -f '" + dir + "'/* '" + dir + "'/.??*";
        ASSERT_EQ(system(cmd.c_str()), 0);
        put_file(at("DUX.INI"), SAMPLE_PROFILE);
        if (c.second_link) {
            ASSERT_EQ(link(at("DUX.INI").c_str(), at("OTHER.INI").c_str()), 0);
        }
        std::vector<std::string> before = names_in(dir);
        int status = in_child([&] {
            if (ProfileLoad("DUX.INI") != PROFILE_OK)
                return 100;
            std::string value(30000, 'v');
            ProfileSetValue("GENERAL", "Long", 0, value.c_str());
            struct rlimit rl = {20000, 20000};
            setrlimit(RLIMIT_FSIZE, &rl);
            return -ProfileClose(1, nullptr);
        });
        EXPECT_EQ(status, 1000) << c.label; // ended by the signal, after the write
        EXPECT_EQ(get_file(at("DUX.INI")), SAMPLE_PROFILE) << c.label;
        EXPECT_EQ(names_in(dir), before) << c.label;
    }
}

// The in-place path, where a rename cannot keep the profile whole: a
// directory that does not let the program create a file (a child dropped to
// an unprivileged user) with a DUX.INI it may write, a DUX.INI owned by
// another user that this one may write through its group, and a DUX.INI with
// a second hard link. The rewrite goes in place; a backup is always renamed
// into place, so where it cannot be, the save fails and changes nothing.
enum InPlaceSetup { READ_ONLY_DIRECTORY, OTHER_OWNER, SECOND_LINK };

struct InPlaceCase {
    const char* label;
    InPlaceSetup setup;
    const char* extension;
    int16_t status;
};

static const InPlaceCase IN_PLACE_CASES[] = {
    {"read-only directory, with a backup", READ_ONLY_DIRECTORY, "bak", PROFILE_BACKUP_ERROR},
    {"read-only directory, no backup", READ_ONLY_DIRECTORY, nullptr, PROFILE_OK},
    {"another user's file, written through the group", OTHER_OWNER, "bak", PROFILE_OK},
    {"a second hard link", SECOND_LINK, "bak", PROFILE_OK},
};

TEST_F(SafeSaveTest, InPlaceWhereARenameCannotKeepTheFile)
{
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    for (const InPlaceCase& c : IN_PLACE_CASES) {
        std::string cmd = "rm -rf '" + at("place") + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::string place = make_dir("place");
        std::string file = place + "/DUX.INI";
        put_file(file, SAMPLE_PROFILE);
        uid_t owner = 0;
        bool drop = true;
        std::vector<std::string> names = {"DUX.INI"};
        switch (c.setup) {
        case READ_ONLY_DIRECTORY:
            ASSERT_EQ(chmod(place.c_str(), 0755), 0);
            ASSERT_EQ(chown(file.c_str(), NOBODY, NOGROUP), 0);
            owner = NOBODY;
            break;
        case OTHER_OWNER:
            ASSERT_EQ(chown(place.c_str(), NOBODY, NOGROUP), 0);
            ASSERT_EQ(chown(file.c_str(), 0, NOGROUP), 0);
            ASSERT_EQ(chmod(file.c_str(), 0664), 0);
            names.push_back("DUX.bak");
            break;
        case SECOND_LINK:
            ASSERT_EQ(link(file.c_str(), (place + "/OTHER.INI").c_str()), 0);
            names = {"DUX.INI", "DUX.bak", "OTHER.INI"};
            drop = false;
            break;
        }
        struct stat before;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        int status = in_child([&] {
            if (drop && (setgid(NOGROUP) != 0 || setuid(NOBODY) != 0))
                return 100;
            if (ProfileLoad(file.c_str()) != PROFILE_OK)
                return 101;
            ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop");
            return -ProfileClose(1, c.extension);
        });
        EXPECT_EQ(-status, c.status) << c.label;
        std::string now = get_file(file);
        if (c.status == PROFILE_OK) {
            EXPECT_NE(now.find("OnErrorDo=Stop"), std::string::npos) << c.label;
        } else {
            EXPECT_EQ(now, SAMPLE_PROFILE) << c.label;
            names = {"DUX.INI"};
        }
        EXPECT_EQ(names_in(place), names) << c.label;
        struct stat after;
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.label; // the same file, written in place
        EXPECT_EQ(after.st_uid, owner) << c.label;
        if (c.setup == SECOND_LINK) {
            EXPECT_EQ(get_file(place + "/OTHER.INI"), now);
        }
        if (c.extension != nullptr && c.status == PROFILE_OK) {
            EXPECT_EQ(get_file(place + "/DUX.bak"), SAMPLE_PROFILE) << c.label;
        }
    }
}

// Saves never write a text the next load would refuse, and letters above
// 127 survive rewrites and count as changes.
TEST_F(SafeSaveTest, WhatASaveWritesLoadsAgain)
{
    // LF lines become CR LF: 33,000 empty lines grow past the limit.
    std::string lf = "[GENERAL]\nOnErrorDo=Ask\n" + std::string(33000, '\n');
    load_and_change(lf);
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_TOO_LARGE);
    EXPECT_TRUE(get_file(at("DUX.INI")) == lf);
    EXPECT_FALSE(file_exists(at("DUX.bak")));

    // A long value does the same; one byte shorter is saved and loads.
    std::string base = "[GENERAL]\r\nOnErrorDo=Ask\r\n";
    put_file(at("DUX.INI"), base);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    size_t room = PROFILE_MAX_SIZE - 1 - base.size() - strlen("Long=\r\n\x1a");
    ASSERT_EQ(ProfileSetValue("GENERAL", "Long", 0, std::string(room + 1, 'x').c_str()),
              PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_TOO_LARGE);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("GENERAL", "Long", 0, std::string(room, 'x').c_str()), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_OK);
    EXPECT_EQ(get_file(at("DUX.INI")).size(), (size_t)PROFILE_MAX_SIZE - 1);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    ProfileClose(0, nullptr);

    // "José" is kept when another key is set, and a change of only such a
    // letter is a change.
    put_file(at("DUX.INI"), "[GENERAL]\r\nName=Jos\xc3\xa9\r\nOnErrorDo=Ask\r\n");
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_OK);
    EXPECT_EQ(get_file(at("DUX.INI")), "[GENERAL]\r\nName=Jos\xc3\xa9\r\nOnErrorDo=Stop\r\n\x1a");
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("GENERAL", "Name", 0, "Jos\xc3\xa8"), PROFILE_OK);
    EXPECT_EQ(profile_engine.profile_modified, 1);
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_OK);
    EXPECT_NE(get_file(at("DUX.INI")).find("Name=Jos\xc3\xa8\r\n"), std::string::npos);
}

// Keys that the file could not give back are refused, and nothing changes.
TEST_F(SafeSaveTest, KeysThatCannotBeReadBackAreRefused)
{
    const char* refused[] = {";c", " k", "\tk", "   ", "a=b", "k=", "\xa0=x"};
    const char* accepted[] = {"=", "k", "K\xa0", "a b", "[x]"};
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    for (const char* key : refused)
        EXPECT_EQ(ProfileSetValue("GENERAL", key, 0, "1"), PROFILE_ERROR) << quoted(key);
    EXPECT_EQ(profile_engine.profile_modified, 0);
    for (const char* key : accepted) {
        EXPECT_EQ(ProfileSetValue("GENERAL", key, 0, "1"), PROFILE_OK) << quoted(key);
    }
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_OK);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    for (const char* key : accepted) {
        const char* value = nullptr;
        EXPECT_EQ(ProfileGetValue("GENERAL", key, 0, &value), PROFILE_OK) << quoted(key);
    }
}

// Several profile-tool runs at once, each setting a key of its own: every
// run that exited 0 is in the file at the end; any other exited non-zero
// saying the file was changed by another program.
TEST_F(SafeSaveTest, ConcurrentToolRunsLoseNoUpdate)
{
    const int rounds = 4, runs = 8;
    for (int round = 0; round < rounds; round++) {
        put_file(at("DUX.INI"), SAMPLE_PROFILE);
        std::vector<pid_t> pids;
        for (int i = 0; i < runs; i++) {
            pid_t pid = fork();
            if (pid == 0) {
                std::string key = "Key" + std::to_string(i);
                std::string err = at(".err" + std::to_string(i));
                int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, 2);
                execl(PROFILE_TOOL_PATH, PROFILE_TOOL_PATH, "set", "DUX.INI", "GENERAL",
                      key.c_str(), "1", (char*)nullptr);
                _exit(127);
            }
            pids.push_back(pid);
        }
        std::vector<int> exits;
        for (pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            exits.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        std::string final_text = get_file(at("DUX.INI"));
        int landed = 0;
        for (int i = 0; i < runs; i++) {
            std::string line = "Key" + std::to_string(i) + "=1\r\n";
            std::string err = get_file(at(".err" + std::to_string(i)));
            if (exits[i] == 0) {
                landed++;
                EXPECT_NE(final_text.find(line), std::string::npos)
                    << "round " << round << ": run " << i << " lost";
            } else {
                EXPECT_EQ(exits[i], 2) << round << "/" << i;
                EXPECT_NE(err.find("changed by another program"), std::string::npos) << err;
            }
        }
        EXPECT_GT(landed, 0) << round;
        ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK) << round; // the result loads
        ProfileClose(0, nullptr);
    }
}

// The load by the name as given, beside the search it stands in for: links,
// letter case, directories and a file renamed over the name while the load
// waits for its lock.
class LoadPathTest : public ProfileTest
{
};

// Every way a name can reach a file: the file read is the one ProfileLocate
// finds, and the path kept is the file system's own name of it (links and
// ".." resolved, as realpath gives it).
TEST_F(LoadPathTest, NameReachesTheFileLocateFindsByItsRealPath)
{
    make_dir("real/deep");
    make_dir("sub");
    make_dir("along");
    make_dir("DIR.INI");
    put_file(at("real/deep/LINKED.INI"), "[A]\nk=linked\n");
    ASSERT_EQ(symlink(at("real/deep/LINKED.INI").c_str(), at("LINKED.INI").c_str()), 0);
    ASSERT_EQ(symlink(at("real/deep").c_str(), at("hop").c_str()), 0);
    put_file(at("PLAIN.INI"), "[A]\nk=plain\n");
    put_file(at("lower.ini"), "[A]\nk=variant\n");
    put_file(at("dir.ini"), "[A]\nk=beside a directory\n");
    put_file(at("along/FAR.INI"), "[A]\nk=far\n");
    ASSERT_EQ(symlink("nowhere", at("GONE.INI").c_str()), 0);
    put_file(at("along/GONE.INI"), "[A]\nk=past a dangling link\n");
    setenv("DUXPATH", at("along").c_str(), 1);
    struct Case {
        std::string name;  // as given to the load
        std::string file;  // the file it must reach
        const char* value; // its value of k
    };
    const Case cases[] = {
        {"PLAIN.INI", "PLAIN.INI", "plain"},
        {at("PLAIN.INI"), "PLAIN.INI", "plain"},
        {"sub/../PLAIN.INI", "PLAIN.INI", "plain"},
        {"LINKED.INI", "real/deep/LINKED.INI", "linked"},
        {"hop/LINKED.INI", "real/deep/LINKED.INI", "linked"},
        {"hop/../deep/LINKED.INI", "real/deep/LINKED.INI", "linked"},
        {"LOWER.INI", "lower.ini", "variant"},
        {"DIR.INI", "dir.ini", "beside a directory"},
        {"FAR.INI", "along/FAR.INI", "far"},
        {"GONE.INI", "along/GONE.INI", "past a dangling link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ProfileLoad(c.name.c_str()), PROFILE_OK);
        char* real = realpath(at(c.file).c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        EXPECT_STREQ(profile_engine.profile_path, real);
        free(real);
        unsigned char not_found = 1;
        char* located = ProfileLocate(c.name.c_str(), "", &not_found);
        ASSERT_NE(located, nullptr);
        EXPECT_EQ(not_found, 0);
        EXPECT_STREQ(profile_engine.profile_path, located);
        free(located);
        const char* value = nullptr;
        EXPECT_EQ(ProfileGetValue("A", "k", 0, &value), PROFILE_OK);
        EXPECT_STREQ(value, c.value);
        EXPECT_EQ(ProfileClose(0, nullptr), PROFILE_OK);
    }
}

// A save renamed over the name while the load waits for the lock: the load
// reads the new file, not the one it opened first.
TEST_F(LoadPathTest, LoadWaitingForALockReadsTheFileRenamedOverTheName)
{
    put_file(at("DUX.INI"), "[A]\nk=old\n");
    LockHolder writer;
    ASSERT_TRUE(writer.hold_while(at("DUX.INI"), O_RDONLY, [this](int) {
        usleep(100 * 1000);
        put_file(at("DUX.new"), "[A]\nk=new\n");
        rename(at("DUX.new").c_str(), at("DUX.INI").c_str());
        usleep(100 * 1000);
        return 0;
    }));
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    writer.finish();
    const char* value = nullptr;
    EXPECT_EQ(ProfileGetValue("A", "k", 0, &value), PROFILE_OK);
    EXPECT_STREQ(value, "new");
    ASSERT_EQ(ProfileSetValue("A", "k", 0, "newer"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(1, nullptr), PROFILE_OK);
    EXPECT_EQ(get_file(at("DUX.INI")), "[A]\r\nk=newer\r\n\x1a");
}

// A writer that holds the lock changes the file in place while the load
// waits for it, to a longer and to a shorter text: the load reads the file
// as it is once the lock is had, whole, not as long as it was at the open.
TEST_F(LoadPathTest, LoadWaitingForALockReadsTheFileAsChangedInPlace)
{
    const char* const texts[] = {"[A]\nk=a longer value written in place meanwhile\n",
                                 "[A]\nk=s\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        put_file(at("DUX.INI"), "[A]\nk=old value\n");
        LockHolder writer;
        ASSERT_TRUE(writer.hold_while(at("DUX.INI"), O_RDWR, [text](int fd) {
            usleep(100 * 1000);
            size_t length = strlen(text);
            if (ftruncate(fd, 0) != 0 || pwrite(fd, text, length, 0) != (ssize_t)length)
                return 1;
            usleep(50 * 1000);
            return 0;
        }));
        ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
        EXPECT_EQ(writer.finish(), 0);
        EXPECT_EQ(std::string(profile_engine.profile_original, profile_engine.profile_size), text);
        EXPECT_EQ(ProfileClose(0, nullptr), PROFILE_OK);
    }
}

} // namespace
