// Locating files: the order of places (current directory, DUXPATH, PATH), the
// separators, names that differ in letter case, names with a directory,
// default extensions, the host's path limit, and the directory search.
#include "tests/profile/support.h"

#include <utime.h>

namespace
{

// Checks how a file name becomes a full path, and how wildcard searches, existence tests and
// timestamps behave, using real files in the fixture's test directory. The lookups depend on
// process-wide state, namely the current directory, DUXPATH and PATH, so the order of chdir,
// setenv and file changes within a test matters. locate folds the path and the not-found flag into
// one string, "0 path" when found and "1 path" when missing, so one comparison covers both.
// find_all runs a search to its end, checks that it closed itself and sorts the names, as
// directory order is not fixed.
class LocateTest : public ProfileTest
{
  protected:
    // The located path of NAME and its not-found flag, as "flag path".
    std::string locate(const char* name, const char* extension = "")
    {
        // Neither 0 nor 1, so a flag that was left unwritten shows up in the result.
        unsigned char flag = 7;
        char* path = ProfileLocate(name, extension, &flag);
        EXPECT_NE(path, nullptr);
        // A null path has already failed the check above; the guard keeps it from being read as a
        // string. The path belongs to the caller, who frees it also when the file was not found.
        std::string out = std::to_string(flag) + " " + (path ? path : "");
        free(path);
        return out;
    }
};

TEST_F(LocateTest, OrderOfPlaces)
{
    // Directory a stays empty, so the search must pass through an element of DUXPATH that has no
    // match.
    std::string a = make_dir("a"), b = make_dir("b"), c = make_dir("c"), work = make_dir("work");
    put_file(b + "/DUX.INI", "");
    put_file(c + "/DUX.INI", "");
    setenv("DUXPATH", (a + ";" + b).c_str(), 1);
    setenv("PATH", c.c_str(), 1);
    ASSERT_EQ(chdir(work.c_str()), 0);
    EXPECT_EQ(locate("DUX.INI"), "0 " + b + "/DUX.INI"); // DUXPATH before PATH
    put_file(work + "/DUX.INI", "");
    EXPECT_EQ(locate("DUX.INI"), "0 " + work + "/DUX.INI"); // the current directory first
    unlink((work + "/DUX.INI").c_str());
    unlink((b + "/DUX.INI").c_str());
    EXPECT_EQ(locate("DUX.INI"), "0 " + c + "/DUX.INI");
    unsetenv("DUXPATH");
    EXPECT_EQ(locate("DUX.INI"), "0 " + c + "/DUX.INI");
    unlink((c + "/DUX.INI").c_str());
    EXPECT_EQ(locate("DUX.INI"), "1 " + work + "/DUX.INI"); // nowhere: expanded in the cwd
}

TEST_F(LocateTest, SeparatorsAndEmptyElements)
{
    std::string a = make_dir("a"), b = make_dir("b"), c = make_dir("c");
    put_file(c + "/FILE.TXT", "");
    // Gives ";;a::b/;:c/;" with full paths: both separators mixed, empty elements at the start,
    // middle and end, and trailing slashes. The match is in the last directory, so the search has
    // to get past all of these, and the slash must not be doubled in the result.
    setenv("DUXPATH", (";;" + a + "::" + b + "/;:" + c + "/;").c_str(), 1);
    EXPECT_EQ(locate("FILE.TXT"), "0 " + c + "/FILE.TXT");
    // With both lists empty only the current directory is left, which is also where the missing
    // name is expanded.
    setenv("DUXPATH", "", 1);
    setenv("PATH", "", 1);
    EXPECT_EQ(locate("FILE.TXT"), "1 " + dir + "/FILE.TXT");
}

TEST_F(LocateTest, RelativeDirectoriesGiveFullPaths)
{
    make_dir("rel");
    put_file(at("rel/FILE.TXT"), "");
    // A relative element is resolved against the current directory, and its "./" does not survive
    // in the result.
    setenv("DUXPATH", "./rel", 1);
    EXPECT_EQ(locate("FILE.TXT"), "0 " + dir + "/rel/FILE.TXT");
}

TEST_F(LocateTest, LetterCaseFallbackInEachDirectoryBeforeTheNext)
{
    std::string a = make_dir("a"), b = make_dir("b"), work = make_dir("work");
    put_file(a + "/dux.ini", "");
    put_file(a + "/Dux.Ini", "");
    put_file(b + "/DUX.INI", "");
    // Directory b holds the exact name but comes second: a variant in an earlier directory wins
    // over an exact match in a later one. In byte order "Dux.Ini" precedes "dux.ini", as capitals
    // sort before small letters.
    setenv("DUXPATH", (a + ":" + b).c_str(), 1);
    ASSERT_EQ(chdir(work.c_str()), 0);
    // The first variant in byte order, named as it is on disk.
    EXPECT_EQ(locate("DUX.INI"), "0 " + a + "/Dux.Ini");
    put_file(work + "/dUx.iNi", "");
    EXPECT_EQ(locate("DUX.INI"), "0 " + work + "/dUx.iNi");
    // The letter-case fallback also works for a name that carries its own directory.
    EXPECT_EQ(locate((b + "/dux.ini").c_str()), "0 " + b + "/DUX.INI");
}

// What one directory holds beside fillers, and what a search for DUX.INI
// finds: a name in that directory, or DUX.INI in the next directory of the
// search.
struct CaseVariantCase {
    // Rows fill only the slots they need; the rest are null and are skipped when the files are
    // made.
    const char* files[3];
    const char* dirs[2];
    const char* link;   // a dangling link of this name
    const char* expect; // found in the directory, or "next": in the next one
};

// Several rows hold more than one candidate at once, so they fix the precedence: the exact name if
// it is no directory, then the first variant that is no directory, then a directory. In the third
// row the file "dux.ini" therefore beats the directory "DUX.INI", though the latter has the exact
// name.
static const CaseVariantCase CASE_VARIANT_CASES[] = {
    {{"dux.ini", "Dux.Ini", "dUX.INI"}, {}, nullptr, "Dux.Ini"}, // the first in byte order
    {{"DUX.INI", "Dux.ini"}, {}, nullptr, "DUX.INI"},            // the exact name first
    {{"dux.ini"}, {"DUX.INI", "Dux.ini"}, nullptr, "dux.ini"},   // beside a directory, a file
    {{}, {"DUX.INI", "Dux.ini"}, nullptr, "DUX.INI"},            // else the directory itself
    {{}, {"dux.ini"}, nullptr, "dux.ini"},                       // a variant directory counts
    {{}, {}, "dux.ini", "next"},                                 // a dangling variant leads nowhere
    {{"DUX.IN", "DUX.INIX"}, {}, nullptr, "next"},               // only whole names
    {{"DUX.INI"}, {}, "dux.ini", "DUX.INI"},
    {{}, {"DUX.INI"}, "dux.ini", "DUX.INI"}, // beside a directory, a link is followed
};

// The same finds in a directory of a few names and in one of a great many,
// where reading the whole directory for the variants is dear.
TEST_F(LocateTest, LetterCaseVariantsInSmallAndLargeDirectories)
{
    for (int fillers : {0, 1500}) {
        // Only the searched directory is rebuilt for each filler count; the next one holds the
        // same single file in both passes.
        std::string cmd = "rm -rf '" + dir + "/search'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::string search = make_dir("search"), next = make_dir("next");
        for (int i = 0; i < fillers; i++)
            put_file(search + "/filler-" + std::to_string(i) + ".dat", "");
        put_file(next + "/DUX.INI", "");
        setenv("DUXPATH", (search + ":" + next).c_str(), 1);
        for (const CaseVariantCase& c : CASE_VARIANT_CASES) {
            SCOPED_TRACE(std::to_string(fillers) + " fillers, expecting " + c.expect);
            // Collects the quoted paths a row creates, each with a leading space, so that they can
            // be appended to one rm command. Removing just these leaves the fillers in place for
            // the following row.
            std::string made;
            for (const char* f : c.files)
                if (f != nullptr) {
                    put_file(search + "/" + f, "");
                    made += " '" + search + "/" + f + "'";
                }
            for (const char* d : c.dirs)
                if (d != nullptr) {
                    make_dir(std::string("search/") + d);
                    made += " '" + search + "/" + d + "'";
                }
            if (c.link != nullptr) {
                // Nothing creates "nowhere", so the link dangles.
                ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (search + "/" + c.link).c_str()), 0);
                made += " '" + search + "/" + c.link + "'";
            }
            std::string expect =
                std::string(c.expect) == "next" ? next + "/DUX.INI" : search + "/" + c.expect;
            // The flag is 0 for every row, since the next directory holds DUX.INI whenever the
            // searched one has no match.
            EXPECT_EQ(locate("DUX.INI"), "0 " + expect);
            ASSERT_EQ(system(("rm -rf" + made).c_str()), 0);
        }
    }
}

TEST_F(LocateTest, NameWithADirectoryIsOnlyChecked)
{
    std::string a = make_dir("a"), sub = make_dir("sub");
    put_file(a + "/DUX.INI", "");
    // DUXPATH leads to a DUX.INI that the first lookup must not return: a name with a directory is
    // checked in that place only.
    setenv("DUXPATH", a.c_str(), 1);
    EXPECT_EQ(locate("sub/DUX.INI"), "1 " + sub + "/DUX.INI");
    put_file(sub + "/DUX.INI", "");
    EXPECT_EQ(locate("sub/../sub/./DUX.INI"), "0 " + sub + "/DUX.INI");
    EXPECT_EQ(locate((sub + "//DUX.INI").c_str()), "0 " + sub + "/DUX.INI");
    make_dir("x/y");
    EXPECT_EQ(locate("x/y/../../sub/DUX.INI"), "0 " + sub + "/DUX.INI");
    // Going up from the root stays at the root.
    EXPECT_EQ(locate("/../../NO.INI"), "1 /NO.INI");
}

TEST_F(LocateTest, ADirectoryOfTheSameNameCountsOnlyForABareName)
{
    make_dir("DUX.INI");
    EXPECT_EQ(locate("DUX.INI"), "0 " + dir + "/DUX.INI");
    // The "./" makes it a name with a directory, and then only something that is no directory
    // counts as found.
    EXPECT_EQ(locate("./DUX.INI"), "1 " + dir + "/DUX.INI");
    // The load fails on opening, because the name leads to a directory.
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_OPEN_ERROR);
}

struct ExtensionCase {
    const char* name;
    const char* extension;
    const char* expect; // relative to the test directory
};

// The extension is added only if the last component has no dot. That is why "prog." stays as it
// is, its final dot being enough, while the dot in "tools.d" does not count. An empty and a null
// extension both add nothing.
static const ExtensionCase EXTENSION_CASES[] = {
    {"prog", ".exe", "prog.exe"},
    {"prog.com", ".exe", "prog.com"},
    {"tools.d/prog", ".exe", "tools.d/prog.exe"}, // the only "." is in the directory
    {"prog", "", "prog"},
    {"prog", nullptr, "prog"},
    {"prog.", ".exe", "prog."},
};

TEST_F(LocateTest, DefaultExtensions)
{
    make_dir("tools.d");
    for (const ExtensionCase& c : EXTENSION_CASES) {
        unsigned char flag = 7;
        char* path = ProfileLocate(c.name, c.extension, &flag);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(path), at(c.expect)) << c.name;
        // No row's file exists yet, so each is reported missing, but under its completed name.
        EXPECT_EQ(flag, 1) << c.name;
        free(path);
    }
    put_file(at("prog.exe"), "");
    EXPECT_EQ(locate("prog", ".exe"), "0 " + at("prog.exe"));
    // Only prog.exe exists, so another default extension misses it.
    EXPECT_EQ(locate("prog", ".com"), "1 " + at("prog.com"));
    char* unflagged = ProfileLocate("prog", ".exe", nullptr); // a null flag is allowed
    ASSERT_NE(unflagged, nullptr);
    EXPECT_EQ(std::string(unflagged), at("prog.exe"));
    free(unflagged);
}

TEST_F(LocateTest, PathsUpToTheHostLimitAreWhole)
{
    std::string deep;
    // Builds the length from many short components, so the whole path gets long without any single
    // name being too long.
    while (dir.size() + deep.size() < 1000)
        deep += "/ddddddddddddddddddd";
    // make_dir takes a path relative to the test directory, hence the cut of the leading slash.
    make_dir(deep.substr(1));
    std::string full = dir + deep + "/DUX.INI";
    put_file(full, SAMPLE_PROFILE);
    ASSERT_EQ(chdir((dir + deep).c_str()), 0);
    EXPECT_EQ(locate("DUX.INI"), "0 " + full);
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    EXPECT_EQ(ProfileClose(0, nullptr), PROFILE_OK);

    // A name too long for any host path is reported missing, cut to the limit.
    std::string huge = "d/" + std::string(3 * PATH_MAX, 'n');
    unsigned char flag = 7;
    char* path = ProfileLocate(huge.c_str(), ".exe", &flag);
    ASSERT_NE(path, nullptr);
    // One place of PATH_MAX goes to the terminator. The cut takes the name as given, so neither
    // the current directory in front nor ".exe" at the end appears.
    EXPECT_EQ(std::string(path), huge.substr(0, PATH_MAX - 1));
    EXPECT_EQ(flag, 1);
    free(path);
    uint16_t date, time;
    // The timestamp call reports an overlong name through a nonzero code.
    EXPECT_NE(FileGetTimestamp(std::string(5000, 'n').c_str(), &date, &time), 0);
}

class SearchTest : public ProfileTest
{
  protected:
    // Every name FileFindFirst/FileFindNext report for PATTERN, sorted.
    std::string find_all(const char* pattern)
    {
        std::vector<std::string> names;
        FileSearch* search = nullptr;
        // Room for an 8.3 name: 8 + 1 + 3 characters and the terminator.
        char name[13];
        int16_t done = 7;
        for (int code = FileFindFirst(pattern, name, &search, &done); code == 0;
             code = FileFindNext(&search, name, &done))
            names.push_back(name);
        // The end of the search must set done and null the handle by itself, also when
        // FileFindFirst already finds nothing, so no FileFindEnd is needed after a full run.
        EXPECT_EQ(done, 1);
        EXPECT_EQ(search, nullptr);
        std::sort(names.begin(), names.end());
        std::string out;
        // Each name is followed by a space, so a result has a trailing one and no match gives an
        // empty string.
        for (const std::string& n : names)
            out += n + " ";
        return out;
    }
};

TEST_F(SearchTest, WildcardsCaseHiddenAndLongNames)
{
    for (const char* n : {"DUX.INI", "dux.bak", "readme", "a.txt", ".hidden", "averylongname.txt"})
        put_file(at(n), "");
    // Matches "*.ini" by name, yet no search below may report it, as directories are left out.
    // Likewise ".hidden" is left out for its leading dot and "averylongname.txt" for not fitting
    // 8.3.
    make_dir("SUBDIR.INI");
    // As in DOS, "*.*" also takes names without a dot, such as readme.
    EXPECT_EQ(find_all("*.*"), "DUX.INI a.txt dux.bak readme ");
    EXPECT_EQ(find_all("*"), "DUX.INI a.txt dux.bak readme ");
    EXPECT_EQ(find_all("*.ini"), "DUX.INI ");
    EXPECT_EQ(find_all("DUX.???"), "DUX.INI dux.bak ");
    EXPECT_EQ(find_all("readme.*"), "readme ");
    EXPECT_EQ(find_all("?.TXT"), "a.txt ");
    EXPECT_EQ(find_all("nothing*"), "");
    // The directory in the pattern says where to look; the reported name comes without it.
    EXPECT_EQ(find_all((dir + "/*.BAK").c_str()), "dux.bak ");
    EXPECT_EQ(find_all("nosuchdir/*.*"), "");
}

TEST_F(SearchTest, EndingASearchEarly)
{
    put_file(at("ONE.INI"), "");
    put_file(at("TWO.INI"), "");
    FileSearch* search = nullptr;
    char name[13];
    int16_t done = 7;
    ASSERT_EQ(FileFindFirst("*.INI", name, &search, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_NE(search, nullptr);
    // After an early stop the handle is still open, so the caller has to end the search, which
    // also nulls the pointer.
    FileFindEnd(&search);
    EXPECT_EQ(search, nullptr);
    FileFindEnd(&search); // harmless when nothing is open
}

TEST_F(SearchTest, NextMatchGivesFullNames)
{
    put_file(at("ONE.INI"), "");
    put_file(at("TWO.INI"), "");
    std::vector<std::string> got;
    FileSearch* search = nullptr;
    int16_t flag = 7;
    // A null handle starts a search and a non-null one continues it, so one call serves both. Each
    // returned string is the caller's; push_back copies it before the loop step frees it.
    for (char* s; (s = FileNextMatch("*.ini", &search, &flag)) != nullptr; free(s))
        got.push_back(s);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(search, nullptr);
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], dir + "/ONE.INI");

    std::string sub = make_dir("sub");
    put_file(sub + "/X.INI", "");
    char* s = FileNextMatch("sub/*.INI", &search, &flag);
    ASSERT_NE(s, nullptr);
    // A pattern with a directory keeps that directory as written, whereas the bare pattern above
    // gave the full path.
    EXPECT_STREQ(s, "sub/X.INI");
    free(s);
    EXPECT_EQ(FileNextMatch("sub/*.INI", &search, &flag), nullptr);
    EXPECT_EQ(flag, 1);
}

TEST_F(SearchTest, NextMatchRefusesALongCurrentDirectory)
{
    std::string deep = make_dir(std::string(70, 'x'));
    put_file(deep + "/ONE.INI", "");
    ASSERT_EQ(chdir(deep.c_str()), 0);
    FileSearch* search = nullptr;
    int16_t flag = 7;
    EXPECT_EQ(FileNextMatch("*.INI", &search, &flag), nullptr);
    // Tells a refusal from an ordinary end: both return null, but running out of matches sets the
    // flag to 1.
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(search, nullptr);
}

TEST_F(SearchTest, FileExists)
{
    put_file(at("ONE.INI"), "");
    make_dir("DIR.INI");
    EXPECT_EQ(FileExists("*.ini"), 1);
    EXPECT_EQ(FileExists("one.ini"), 1);
    // Only files count, even when a directory has exactly this name.
    EXPECT_EQ(FileExists("DIR.INI"), 0);
    EXPECT_EQ(FileExists("*.bak"), 0);
}

// The packed FAT form of a local time.
static void packed(int year, int month, int day, int hour, int minute, int second, uint16_t* date,
                   uint16_t* time)
{
    *date = (uint16_t)(((year - 1980) << 9) | (month << 5) | day);
    *time = (uint16_t)((hour << 11) | (minute << 5) | (second / 2));
}

TEST_F(SearchTest, TimestampsInPackedFatFormClamped)
{
    struct Case {
        int year, month, day, hour, minute, second;
        int want_year, want_month, want_day, want_hour, want_minute, want_second;
    };
    // Seconds are stored halved, so 31 comes back as 30. The first row packs to date (44 << 9) |
    // (3 << 5) | 15 = 22639 and time (13 << 11) | (45 << 5) | 15 = 28079. Seven bits of year reach
    // from 1980 to 2107; outside that range the whole timestamp moves to the nearest end, not just
    // the year.
    static const Case CASES[] = {
        {2024, 3, 15, 13, 45, 31, 2024, 3, 15, 13, 45, 30},
        {1975, 6, 1, 12, 0, 0, 1980, 1, 1, 0, 0, 0},
        {2150, 6, 1, 12, 0, 0, 2107, 12, 31, 23, 59, 58},
    };
    put_file(at("F.TXT"), "");
    for (const Case& c : CASES) {
        struct tm tm = {};
        tm.tm_year = c.year - 1900;
        tm.tm_mon = c.month - 1;
        tm.tm_mday = c.day;
        tm.tm_hour = c.hour;
        tm.tm_min = c.minute;
        tm.tm_sec = c.second;
        // Lets mktime work out whether daylight saving applies on that date; a fixed value could
        // shift the hour.
        tm.tm_isdst = -1;
        struct utimbuf times = {mktime(&tm), mktime(&tm)};
        ASSERT_EQ(utime(at("F.TXT").c_str(), &times), 0);
        uint16_t date = 0, time = 0, want_date, want_time;
        packed(c.want_year, c.want_month, c.want_day, c.want_hour, c.want_minute, c.want_second,
               &want_date, &want_time);
        // The file is F.TXT, so the letter-case fallback is covered here too.
        EXPECT_EQ(FileGetTimestamp("f.txt", &date, &time), 0) << c.year;
        EXPECT_EQ(date, want_date) << c.year;
        EXPECT_EQ(time, want_time) << c.year;
    }
    uint16_t date, time;
    EXPECT_NE(FileGetTimestamp("missing", &date, &time), 0);
}

} // namespace
