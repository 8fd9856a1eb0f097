// Private profile files of the kernel part: reading numbers by section and
// key without regard to case, the default for anything missing or not a
// number, and writes that change only the line concerned (golden files in
// tests/platform/data/kernel), keep the file's line ends, and change nothing
// when the file is read-only, locked elsewhere or the arguments are unsafe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/kernel.h"

namespace
{

// Reads a whole file; "<missing>" when it does not exist.
std::string slurp(const std::string& path)
{
    // Binary mode hands over line ends as they are, which the comparisons of \r\n files depend on.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content of the file. The temporary stream is closed, and so flushed, when the
// statement ends, so a call on the next line sees the full text.
void spill(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Fixture giving each test its own temporary directory and a freshly reset kernel part, so files
// and remembered state do not pass from one test to another.
struct PrivateProfile : ::testing::Test {
    std::string dir;

    void SetUp() override
    {
        kernel_reset();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/kernel_profile_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }

    void TearDown() override
    {
        // Write permission is given back first because a test may leave read-only files behind.
        // The && makes a failure of either command show up in the assertion.
        std::string cmd = "chmod -R u+w '" + dir + "' && rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    // Only builds a name inside the temporary directory; nothing is created, so it also serves for
    // files that must be missing.
    std::string path(const char* name) const { return dir + "/" + name; }

    // The cast lets negative values and negative defaults, such as -3, be compared as plain ints.
    int read_int(const char* section, const char* key, int def, const std::string& file) const
    {
        return (int)GetPrivateProfileInt(section, key, def, file.c_str());
    }
};

TEST_F(PrivateProfile, MissingFileSectionOrKeyGivesTheDefault)
{
    std::string file = path("w.ini");
    EXPECT_EQ(read_int("TERMPANE Window", "Width", 640, file), 640);
    spill(file, "[TERMPANE Window]\nLeft=5\n[Other]\nWidth=1\n");
    EXPECT_EQ(read_int("TERMPANE Window", "Width", 640, file), 640); // only in another section
    EXPECT_EQ(read_int("Missing", "Left", -3, file), -3);
    EXPECT_EQ(read_int("TERMPANE Window", "Left", 0, file), 5);
    // A null file name or, on the next line, a null section ends in the default like something
    // that was not found.
    EXPECT_EQ((int)GetPrivateProfileInt("TERMPANE Window", "Left", 0, nullptr), 0);
    EXPECT_EQ(read_int(nullptr, "Left", 9, file), 9);
}

TEST_F(PrivateProfile, SectionsAndKeysMatchWithoutRegardToCaseOrBlanks)
{
    std::string file = path("w.ini");
    // The text mixes \n and \r\n ends and puts blanks around the brackets, the key and the number.
    // The value of LEFT is followed by two blanks and a \r and must still read as 12. The second
    // section has the same name in other letters, and its Width must stay out of reach.
    spill(file, "; Left=1 in a comment\n  [ TermPane WINDOW ]  \n  LEFT  =  12  \r\ntop=7\n"
                "[termpane window]\nWidth=99\n");
    EXPECT_EQ(read_int("TERMPANE Window", "Left", 0, file), 12);
    EXPECT_EQ(read_int("termpane window", "TOP", 0, file), 7);
    // Only the first section of a name counts.
    EXPECT_EQ(read_int("TERMPANE Window", "Width", 640, file), 640);
    EXPECT_EQ(read_int("TERMPANE Window", "; Left", 0, file), 0);
}

TEST_F(PrivateProfile, NumbersAreAnOptionalMinusAndDigits)
{
    // A value counts as a whole or not at all: "12abc" gives the default, where atoi would give
    // 12. The range is exactly that of int, so 2147483647 is read, while 2147483648 gives the
    // default and does not wrap to a negative number. No row holds -77 as its text, so that result
    // can only be the default.
    static const struct {
        const char* value;
        int expected; // with a default of -77
    } cases[] = {
        {"300", 300},
        {"-4", -4},
        {"0", 0},
        {"007", 7},
        {"12abc", -77},
        {"+3", -77},
        {"", -77},
        {"-", -77},
        {"0x10", -77},
        {"1 2", -77},
        {"3.5", -77},
        {"--1", -77},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -77},
        {"99999999999999999999", -77},
    };
    std::string file = path("n.ini");
    for (const auto& c : cases) {
        spill(file, std::string("[S]\nk=") + c.value + "\n");
        EXPECT_EQ(read_int("S", "k", -77, file), c.expected) << "'" << c.value << "'";
    }
}

TEST_F(PrivateProfile, FileNameDiffersOnlyInCase)
{
    // On a file system that tells case apart these are two names, and only the first exists.
    // Reading and writing must both find it; a write that took the asked name literally would
    // leave a second file, which the last check would show.
    std::string on_disk = path("Vudevor.INI");
    spill(on_disk, "[S]\nk=1\n");
    std::string asked = path("vudevor.ini");
    EXPECT_EQ(read_int("S", "k", 0, asked), 1);
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", asked.c_str()));
    EXPECT_EQ(slurp(on_disk), "[S]\nk=2\n");
    EXPECT_EQ(slurp(asked), "<missing>"); // no second file
}

TEST_F(PrivateProfile, WritesChangeOnlyTheLineConcerned)
{
    // A null value deletes the key, and a null key with it deletes the section. The rows that name
    // window.ini expect the starting text back byte for byte: two delete from a section that is
    // not there, and the last one writes without altering the text. They must still return true.
    static const struct {
        const char* name; // the golden file
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"replace.ini", "termpane window", "TOP", "35"},
        {"add_key.ini", "TERMPANE Window", "Height", "300"},
        {"add_section.ini", "New", "k", "v"},
        {"delete_key.ini", "TERMPANE WINDOW", "left", nullptr},
        {"delete_section.ini", "Other", nullptr, nullptr},
        {"window.ini", "Nowhere", "k", nullptr},
        {"window.ini", "Nowhere", nullptr, nullptr},
        {"window.ini", "Last", "x", "1"},
    };
    // KERNEL_TEST_DATA has to be a string literal, since it is joined to the file name by the
    // compiler.
    std::string base = slurp(KERNEL_TEST_DATA "/window.ini");
    std::string file = path("window.ini");
    for (const auto& c : cases) {
        // Each case starts from the same text, so an edit made by one does not show in the golden
        // comparison of the next.
        spill(file, base);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str())) << c.name;
        EXPECT_EQ(slurp(file), slurp(std::string(KERNEL_TEST_DATA "/") + c.name)) << c.name;
    }
}

TEST_F(PrivateProfile, WritingCreatesTheFileAndReadsBack)
{
    std::string file = path("new.ini");
    // The first write creates both the file and the section, with no blank line before the header.
    // The later ones put their keys at the end of that section, so the file keeps the order of the
    // calls.
    ASSERT_TRUE(WritePrivateProfileString("TERMPANE Window", "Left", "-4", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("TERMPANE Window", "Top", "0", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("TERMPANE Window", "Width", "648", file.c_str()));
    EXPECT_EQ(slurp(file), "[TERMPANE Window]\nLeft=-4\nTop=0\nWidth=648\n");
    EXPECT_EQ(read_int("TERMPANE Window", "Left", 0, file), -4);
    EXPECT_EQ(read_int("TERMPANE Window", "Width", 640, file), 648);
    // Deleting from a missing file creates nothing.
    std::string none = path("none.ini");
    EXPECT_TRUE(WritePrivateProfileString("S", "k", nullptr, none.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, none.c_str()));
    EXPECT_EQ(slurp(none), "<missing>");
}

// Guards against answers remembered from an earlier read. In the "same size" case only one digit
// differs, so comparing file sizes would not reveal the change; in the "renamed over" case the
// name leads to another inode.
TEST_F(PrivateProfile, AFileChangedAfterAReadIsReadAgain)
{
    // Each case reads k=1, changes the file under the same name, reads again.
    static const struct {
        // Only used to label failures; the branch is chosen by the next field.
        const char* name;
        const char* how; // "same size", "longer", "renamed over", "deleted", "recreated"
        int expected;    // with a default of -1
    } cases[] = {
        {"rewritten in place at the same size", "same size", 2},
        {"rewritten in place, longer", "longer", 22},
        {"replaced by another file renamed over it", "renamed over", 3},
        {"deleted", "deleted", -1},
        {"deleted and created again", "recreated", 4},
    };
    for (const auto& c : cases) {
        std::string file = path("c.ini"), other = path("other.ini");
        spill(file, "[S]\nk=1\n");
        EXPECT_EQ(read_int("S", "k", -1, file), 1) << c.name;
        std::string how = c.how;
        // The changes go around the profile calls on purpose, so the second read has to notice
        // them by itself.
        if (how == "same size") {
            spill(file, "[S]\nk=2\n");
        } else if (how == "longer") {
            spill(file, "[S]\nk=22\n");
        } else if (how == "renamed over") {
            spill(other, "[S]\nk=3\n");
            ASSERT_EQ(rename(other.c_str(), file.c_str()), 0);
        } else if (how == "deleted") {
            ASSERT_EQ(unlink(file.c_str()), 0);
        } else {
            ASSERT_EQ(unlink(file.c_str()), 0);
            spill(file, "[S]\nk=4\n");
        }
        EXPECT_EQ(read_int("S", "k", -1, file), c.expected) << c.name;
        // Clears the name for the next case. After "deleted" there is nothing to unlink, and the
        // failure is ignored.
        unlink(file.c_str());
    }
}

TEST_F(PrivateProfile, CarriageReturnLineEndsAreKept)
{
    std::string file = path("crlf.ini");
    // The last line has no line end. Adding w to [B] must therefore first finish "y=2" with \r\n,
    // or both keys would run together. The new z goes right after x and before the blank line that
    // separates the sections, and [C] gets a blank line of its own in front.
    spill(file, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2");
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "10", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("A", "z", "3", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("B", "w", "4", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("C", "v", "5", file.c_str()));
    EXPECT_EQ(slurp(file), "[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\nw=4\r\n\r\n[C]\r\nv=5\r\n");
}

TEST_F(PrivateProfile, RefusedWritesChangeNothing)
{
    const std::string original = "[S]\nk=1\n";
    std::string ro = path("ro.ini");
    spill(ro, original);
    // The directory stays writable, so swapping in a new file by rename would still be allowed by
    // the system. The refusal has to come from looking at the permissions of the file itself.
    chmod(ro.c_str(), 0444);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", ro.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S", nullptr, nullptr, ro.c_str()));
    EXPECT_EQ(slurp(ro), original);

    // A file another holder has locked.
    std::string locked = path("locked.ini");
    spill(locked, original);
    // A flock lock belongs to the open file description, so this descriptor conflicts with one
    // opened separately even in the same process, and no second process is needed. A read-only
    // descriptor is enough for an exclusive lock.
    int fd = open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes an unexpected holder fail the test at once, where a plain lock would wait.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", locked.c_str()));
    // Closing the only descriptor releases the lock.
    close(fd);
    EXPECT_EQ(slurp(locked), original);
}

TEST_F(PrivateProfile, ArgumentsThatWouldBreakTheFileAreRefused)
{
    const std::string original = "[S]\nk=1\n";
    std::string file = path("w.ini");
    spill(file, original);
    // Each row would change the structure of the file or could not be found again. A line break in
    // the value would start a section [Evil], a ] would end the header early, "a=b" would be split
    // at its first =, and "[T]" and ";c" would read as a header and a comment. Blank keys and a
    // key without a section name nothing.
    static const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "k", "1\n[Evil]"}, {"S", "k\nx", "1"},  {"S]x", "k", "1"}, {"S\r", "k", "1"},
        {"S", "a=b", "1"},       {"S", "", "1"},      {"S", "  ", "1"},  {"S", "[T]", "1"},
        {"S", ";c", "1"},        {nullptr, "k", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()))
            << (c.key ? c.key : "(null)");
        // Checked after every row, so a refusal that had already touched the file is caught at the
        // row that caused it.
        EXPECT_EQ(slurp(file), original);
    }
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", nullptr));
    // With all three names null there is nothing to write, so the call succeeds where a null
    // section with a key is refused.
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str())); // a flush
    EXPECT_EQ(slurp(file), original);
}

// Writes replace the file whole: through a link the file it points to is
// replaced and the link stays; a write failing halfway (a file size limit in
// a child) leaves the old file and no temporary one.
TEST_F(PrivateProfile, WritesReplaceTheFileWhole)
{
    std::string real = path("real.ini"), link_name = path("link.ini");
    spill(real, "[S]\nk=1\n");
    ASSERT_EQ(symlink(real.c_str(), link_name.c_str()), 0);
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "2", link_name.c_str()));
    struct stat st;
    // lstat looks at the link and does not follow it. Had the new file been renamed onto the
    // link's own name, this would show a regular file and real.ini would still hold k=1.
    ASSERT_EQ(lstat(link_name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(real), "[S]\nk=2\n");

    std::string big = "[S]\n";
    // The text must be well above the limit of 10000 bytes set below, so that writing the new copy
    // is cut off partway.
    while (big.size() < 20000)
        big += "; a comment line that makes the file longer than the limit\n";
    std::string file = path("big.ini");
    spill(file, big);
    // The limit is set in a child because it applies to the whole process, and a lowered hard
    // limit cannot be raised again without privilege.
    pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ kills the process that passes the limit. Ignored, it lets the write
        // fail with an error, so the call can clean up and return false.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {10000, 10000};
        setrlimit(RLIMIT_FSIZE, &rl);
        // _exit ends the child without running the exit handlers or flushing the buffers copied
        // from the parent. Status 7 stands for the expected refusal and 0 for a write that went
        // through.
        _exit(WritePrivateProfileString("S", "k", "3", file.c_str()) ? 0 : 7);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts.
    EXPECT_TRUE(slurp(file) == big);
    // The -A option lists names that begin with a dot as well, so a hidden temporary file left
    // behind would raise the count above 3.
    std::string listing = "ls -A '" + dir + "' | wc -l";
    FILE* p = popen(listing.c_str(), "r");
    int names = 0;
    ASSERT_EQ(fscanf(p, "%d", &names), 1);
    pclose(p);
    EXPECT_EQ(names, 3); // real.ini, link.ini, big.ini
}

} // namespace
