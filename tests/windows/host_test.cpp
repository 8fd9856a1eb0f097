// The Windows host rules: how paths, lists and command lines are spelt, the
// identity of directories, binary reads, the read-only attribute, the lock
// that still lets the file be replaced by name, and the profile locator on
// drive-letter paths along a ";" list.
#include <errno.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

#include "platform/hostfile.h"
#include "profile/profile.h"
#include "support.h"

// The root is given as a number of leading characters, so 0 means a path relative to the current
// directory.
struct RootCase {
    const char* path;
    size_t root;
};

TEST(HostPath, RootLengthOfDrivesAndSeparators)
{
    // The separator after a drive belongs to the root: "c:/dux" gives 3. "Z:name" gives 2, as it
    // has a drive but starts from that drive's current directory.
    const RootCase cases[] = {
        {"C:\\DUX\\DUX.INI", 3}, {"c:/dux", 3}, {"Z:", 2}, {"Z:name", 2}, {"\\dux", 1}, {"/dux", 1},
        {"dux\\a", 0},           {"", 0},
    };
    for (const RootCase& c : cases)
        EXPECT_EQ(host_root_length(c.path), c.root) << c.path;
}

struct SeparatorCase {
    const char* path;
    int at; // index of the last separator, -1 for none
};

TEST(HostPath, LastSeparatorTakesBothSlashesAndABareDrive)
{
    // The colon of a drive counts when no slash follows it, so "C:name" splits after index 1.
    // Where both slashes occur, the later one counts, whichever kind it is.
    const SeparatorCase cases[] = {
        {"C:\\a\\b.ini", 4}, {"a/b\\c", 3}, {"a\\b/c", 3}, {"C:name", 1}, {"name", -1}, {"", -1},
    };
    for (const SeparatorCase& c : cases) {
        const char* last = host_last_separator(c.path);
        // The function returns a pointer into the path, or NULL; the difference turns it into an
        // index.
        EXPECT_EQ(last == NULL ? -1 : (int)(last - c.path), c.at) << c.path;
    }
    EXPECT_EQ(HOST_DIR_SEPARATOR, '\\');
    EXPECT_STREQ(HOST_LIST_SEPARATORS, ";");
}

// With /s the interpreter strips just the first and the last quote and takes the rest as it
// stands. Quotes inside the command and a backslash before the closing quote therefore need no
// escaping.
TEST(HostPath, CommandLineHandsTheCommandToTheInterpreterAsTyped)
{
    char line[64];
    ASSERT_GT(host_command_line(line, sizeof line, "exit 7"), 0u);
    EXPECT_STREQ(line, "cmd /s /c \"exit 7\"");
    // This command would come out changed under the usual quoting rules for arguments, where inner
    // quotes and the final backslash get extra backslashes.
    ASSERT_GT(host_command_line(line, sizeof line, "echo \"a b\" \\x\\"), 0u);
    EXPECT_STREQ(line, "cmd /s /c \"echo \"a b\" \\x\\\"");
    // One byte short of the terminator: refused, never cut.
    EXPECT_EQ(host_command_line(line, strlen("cmd /s /c \"exit 7\""), "exit 7"), 0u);
}

using HostFile = TempDir;

TEST_F(HostFile, DirectoriesAreToldApartAndSpellingsOfOneAreOne)
{
    CreateDirectoryA((dir + "one").c_str(), NULL);
    CreateDirectoryA((dir + "two").c_str(), NULL);
    HostFileId one, two, again;
    ASSERT_TRUE(host_directory_id((dir + "one").c_str(), &one));
    ASSERT_TRUE(host_directory_id((dir + "two").c_str(), &two));
    // A directory is identified by volume and index together, so two are different as soon as one
    // of the values differs.
    EXPECT_FALSE(one.volume == two.volume && one.index == two.index);
    // The second spelling differs in letter case, in its slashes and by a slash at the end, and
    // must still lead to the same identity.
    std::string other = dir + "ONE/";
    for (char& c : other)
        if (c == '\\')
            c = '/';
    ASSERT_TRUE(host_directory_id(other.c_str(), &again));
    EXPECT_TRUE(one.volume == again.volume && one.index == again.index);
    std::string file = put("file.ini", "x");
    // An existing file is refused: the identity is given for directories.
    EXPECT_FALSE(host_directory_id(file.c_str(), &again));
}

TEST_F(HostFile, ReadsAreBinary)
{
    std::string path = put("crlf.ini", "a\r\nb\r\n");
    int fd = host_open_read(path.c_str());
    ASSERT_GE(fd, 0);
    char buffer[16];
    // In text mode the C runtime would turn each CR LF into LF, and the six bytes would arrive as
    // four.
    int n = _read(fd, buffer, sizeof buffer);
    _close(fd);
    EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "a\r\nb\r\n");
}

TEST_F(HostFile, WritesAreBinaryAndTruncateOnlyWhenAsked)
{
    std::string path = put("out.ini", "old contents");
    FILE* f = host_fopen_write(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The lone LF shows the mode: in text mode it would be written as CR LF.
    fputs("a\nb\r\n", f);
    fclose(f);
    EXPECT_EQ(get(path), "a\nb\r\n");
    // Without the truncate flag the file keeps its length, so the one byte written replaces the
    // "a" and the rest stays.
    int fd = host_open_write(path.c_str(), 0, 0666);
    ASSERT_GE(fd, 0);
    _write(fd, "X", 1);
    _close(fd);
    EXPECT_EQ(get(path), "X\nb\r\n");
}

TEST_F(HostFile, TheLockShutsOutOtherOpenersButNotAReplaceByName)
{
    std::string path = put("DUX.INI", "old");
    std::string fresh = put("DUX.new", "new");
    // The open descriptor is itself the lock, which lasts until _close.
    int fd = host_open_write(path.c_str(), HOST_OPEN_READ, 0666);
    ASSERT_GE(fd, 0);
    // errno is cleared so that a value from an earlier call cannot pass for the expected one.
    errno = 0;
    EXPECT_EQ(host_open_write(path.c_str(), 0, 0666), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    // This reader is willing to share reading and writing with others and is refused all the same.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
    // If the open did succeed, the handle is closed so that it cannot also disturb the replacement
    // below.
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);
    // Some hosts refuse the plain rename over a held file; the replace call
    // that swaps the names must then succeed.
    BOOL replaced = MoveFileExA(fresh.c_str(), path.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
                    ReplaceFileA(path.c_str(), fresh.c_str(), NULL, 0, NULL, NULL);
    // The descriptor is still open at this point, so the names were swapped under the lock.
    EXPECT_TRUE(replaced) << GetLastError();
    _close(fd);
    EXPECT_EQ(get(path), "new");
}

TEST_F(HostFile, ReadOnlyAttributeRefusesEveryWrite)
{
    std::string path = put("ro.ini", "keep");
    int fd = host_open_write(path.c_str(), 0, 0666);
    ASSERT_GE(fd, 0);
    // The mode 0444 has no write permission, which on Windows becomes the read-only attribute. It
    // is set through the open descriptor and then looked up by name.
    EXPECT_EQ(host_set_mode(fd, 0444), 0);
    _close(fd);
    EXPECT_TRUE(host_is_read_only(path.c_str()));
    // Creating, truncating and appending are tried as well. The check of the contents at the end
    // shows that a refused open with the truncate flag did not empty the file first.
    const int flag_sets[] = {0, HOST_OPEN_TRUNCATE, HOST_OPEN_CREATE | HOST_OPEN_TRUNCATE,
                             HOST_OPEN_APPEND | HOST_OPEN_READ};
    for (int flags : flag_sets) {
        errno = 0;
        EXPECT_EQ(host_open_write(path.c_str(), flags, 0666), -1) << flags;
        EXPECT_EQ(errno, EACCES) << flags;
    }
    EXPECT_EQ(get(path), "keep");
}

TEST_F(HostFile, ProgramFilesAreKnownByExtension)
{
    // The extension decides, in either letter case. Each file gets the same contents, so "tool"
    // and "tool.ini" show that the first bytes do not count.
    const struct {
        const char* name;
        int program;
    } cases[] = {{"tool.exe", 1}, {"TOOL.COM", 1}, {"run.bat", 1},
                 {"tool", 0},     {"tool.ini", 0}, {"dir.exe", 0}};
    // A directory is no program even with the right extension. It must not be written as a file in
    // the loop, hence the exception there.
    CreateDirectoryA((dir + "dir.exe").c_str(), NULL);
    for (const auto& c : cases) {
        std::string path = dir + c.name;
        if (strcmp(c.name, "dir.exe") != 0)
            put(c.name, "MZ");
        EXPECT_EQ(host_is_program_file(path.c_str()), c.program) << c.name;
    }
}

using Locate = TempDir;

// A bare name is found along DUXPATH, a ";" list of drive-letter
// directories, as a tidied full path with the host's separators.
TEST_F(Locate, BareNameAlongASemicolonListOfDrivePaths)
{
    CreateDirectoryA((dir + "first").c_str(), NULL);
    CreateDirectoryA((dir + "second").c_str(), NULL);
    put("second\\DUX.INI", "[GENERAL]\r\n");
    // The list has an empty entry in the middle and a first directory without the file, so the
    // search has to pass both to reach the second.
    std::string list = dir + "first;;" + dir + "second";
    std::string kept_cwd(MAX_PATH, '\0');
    GetCurrentDirectoryA(MAX_PATH, &kept_cwd[0]);
    // The current directory is one without the profile, so a find cannot come from there.
    SetCurrentDirectoryA((dir + "first").c_str());
    _putenv_s("DUXPATH", list.c_str());
    // The flag starts as 1, so the check for 0 shows that the call has set it.
    unsigned char not_found = 1;
    char* found = ProfileLocate("DUX", ".INI", &not_found);
    // The variable and the current directory belong to the whole process. They are put back before
    // the first ASSERT, which would leave the function and skip this.
    _putenv_s("DUXPATH", "");
    SetCurrentDirectoryA(kept_cwd.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(not_found, 0);
    EXPECT_EQ(std::string(found), dir + "second\\DUX.INI");
    // The located path is allocated for the caller, who frees it.
    free(found);
}

// A path with a drive and both kinds of separator is tidied, never overrun.
TEST_F(Locate, DrivePathWithDotsIsTidied)
{
    put("DUX.INI", "");
    // Three things are tidied here: "." is dropped, "sub" and ".." cancel out, and the double
    // slash becomes one backslash. What remains is the directory and the file name.
    std::string messy = dir + ".\\sub\\..//DUX.INI";
    CreateDirectoryA((dir + "sub").c_str(), NULL);
    unsigned char not_found = 1;
    // The name has its extension already, so none is passed.
    char* found = ProfileLocate(messy.c_str(), NULL, &not_found);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(not_found, 0);
    EXPECT_EQ(std::string(found), dir + "DUX.INI");
    free(found);
}

using Replace = TempDir;

TEST_F(Replace, WholeFileReplacedNewFileMadeAndNothingLeftBeside)
{
    std::string path = put("DUX.INI", "old\r\n");
    ASSERT_EQ(host_replace_file(path.c_str(), "new\r\n", 5, 0666), 0);
    EXPECT_EQ(get(path), "new\r\n");
    std::string fresh = dir + "NEW.INI";
    // A target that does not exist yet is created. The lone LF must arrive unchanged, as three
    // bytes.
    ASSERT_EQ(host_replace_file(fresh.c_str(), "a\nb", 3, 0666), 0);
    EXPECT_EQ(get(fresh), "a\nb");
    // Only the two files: no temporary file stays behind.
    WIN32_FIND_DATAA found;
    // The first call already delivers an entry, so the loop tests at its end. The pattern also
    // matches "." and "..", which the directory attribute leaves out of the count.
    HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
    int files = 0;
    do
        files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(files, 2);
}

TEST_F(Replace, UnderTheCallersLockTheFileIsStillReplaced)
{
    std::string path = put("DUX.INI", "old");
    int fd = host_lock_file(path.c_str(), 0, 0);
    ASSERT_GE(fd, 0);
    char* bytes = nullptr;
    size_t size = 0;
    // The contents are read through the locked descriptor itself, with 1000 as the limit. The
    // buffer is allocated for the caller.
    ASSERT_TRUE(host_read_all(fd, 1000, &bytes, &size));
    EXPECT_EQ(std::string(bytes, size), "old");
    free(bytes);
    // The caller hands over the descriptor that holds the lock, so the replacement works with this
    // lock instead of meeting it as a foreign one.
    HostReplace how = {HOST_REPLACE_IN_PLACE, fd, -1, nullptr};
    EXPECT_EQ(host_replace_file_with(path.c_str(), "newer", 5, 0666, &how), 0) << errno;
    _close(fd);
    EXPECT_EQ(get(path), "newer");
}

TEST_F(Replace, RefusalsChangeNothing)
{
    std::string profile = put("DUX.INI", "profile");
    std::string backup = put("DUX.bak", "old backup");
    std::string read_only = put("RO.INI", "keep");
    // The attribute is set after the contents are written, since a read-only file could no longer
    // be filled.
    SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY);
    int profile_fd = host_lock_file(profile.c_str(), 0, 0);
    ASSERT_GE(profile_fd, 0);
    SetFileAttributesA(backup.c_str(), FILE_ATTRIBUTE_READONLY);
    // The last row gives the profile's own path as the backup name. The descriptor of the locked
    // profile is passed along, so the two can be recognised as one file, and the error is EINVAL
    // rather than one about access.
    struct Case {
        const char* what;
        std::string path;
        HostReplace how;
        int error;
    } cases[] = {
        {"read-only target", read_only, {0, -1, -1, nullptr}, EACCES},
        {"a new file over an existing one", profile, {HOST_REPLACE_NEW, -1, -1, nullptr}, EEXIST},
        {"a read-only backup name", backup, {HOST_REPLACE_BACKUP, -1, profile_fd, nullptr}, EACCES},
        {"a backup that is the profile",
         profile,
         {HOST_REPLACE_BACKUP, -1, profile_fd, nullptr},
         EINVAL},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(host_replace_file_with(c.path.c_str(), "x", 1, 0666, &c.how), -1) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
    _close(profile_fd);
    // A refusal must come before the first change: none of the three files may be emptied or
    // partly written.
    EXPECT_EQ(get(profile), "profile");
    EXPECT_EQ(get(backup), "old backup");
    EXPECT_EQ(get(read_only), "keep");
}

TEST_F(Replace, ABackupBesideTheLockedProfile)
{
    std::string profile = put("DUX.INI", "profile");
    std::string backup = put("DUX.bak", "old backup");
    int profile_fd = host_lock_file(profile.c_str(), 0, 0);
    ASSERT_GE(profile_fd, 0);
    // This is the same request that is refused above for a read-only backup; with a writable one
    // it succeeds while the profile stays locked.
    HostReplace how = {HOST_REPLACE_BACKUP, -1, profile_fd, nullptr};
    EXPECT_EQ(host_replace_file_with(backup.c_str(), "profile", 7, 0, &how), 0) << errno;
    _close(profile_fd);
    EXPECT_EQ(get(backup), "profile");
}

// A relative name, in another letter case than the file on disk.
TEST_F(Replace, RelativeNameOfAnotherCase)
{
    put("dux.ini", "[OLD]\r\n");
    std::string kept(MAX_PATH, '\0');
    GetCurrentDirectoryA(MAX_PATH, &kept[0]);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    int status = host_replace_file("DUX.INI", "new", 3, 0666);
    // errno is copied at once, because the calls that follow could change it before it is printed.
    int error = errno;
    // The directory is restored before the checks, and the file is then read by its full path in
    // the original lower case.
    SetCurrentDirectoryA(kept.c_str());
    EXPECT_EQ(status, 0) << error;
    EXPECT_EQ(get(dir + "dux.ini"), "new");
}
