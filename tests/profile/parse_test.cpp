// Loading and parsing: what the parser makes of each kind of line (kinds,
// names, values, notes and where they attach), and every status of
// ProfileLoad with each failure made real on disk.
#include "tests/profile/support.h"

#include <sys/resource.h>

namespace
{

// One row is one file: text is written to disk, loaded, and the resulting tree is compared with
// dump. The text is a std::string because one row carries a NUL byte, where a plain C string would
// end early.
struct ParseCase {
    const char* label;
    std::string text;
    const char* dump;
};

// How to read the expected dumps: a note is printed before the node it hangs on, so it belongs to
// the next section or entry line. "entry -" and "section -" are nameless nodes that close a
// section's entries and the file's sections, and give trailing lines something to hang on. In
// "[A]\na=1\n; about B\n[B]", the comment follows A's "entry -" and precedes section "B", so it
// goes when B is deleted. A section printed as "" came from empty brackets and is not the same as
// "-".
static const ParseCase PARSE_CASES[] = {
    {"empty file", "", "section -\n"},
    {"no headers: every line a note of the one unnamed section", "; a\r\nplain\r\n\r\n",
     "note \"; a\"\nnote \"plain\"\nnote \"\"\nsection -\n"},
    {"comments before the first header belong to it; blanks around = dropped",
     "; c\r\n[S]\r\n  k  =  v  x  \r\n",
     "note \"; c\"\nsection \"S\"\nentry \"k\" \"v  x\"\nentry -\nsection -\n"},
    {"lines after a section's last entry belong to the next section",
     "[A]\na=1\n; about B\n[B]\nb=2\n; tail\n",
     "section \"A\"\nentry \"a\" \"1\"\nentry -\nnote \"; about B\"\nsection \"B\"\n"
     "entry \"b\" \"2\"\nentry -\nnote \"; tail\"\nsection -\n"},
    {"header keeps its blanks, drops what follows the bracket", "[ GENERAL ] trailing\n",
     "section \" GENERAL \"\nentry -\nsection -\n"},
    {"empty brackets: unnamed section with its own mark", "[]\nk=v\n",
     "section \"\"\nentry \"k\" \"v\"\nentry -\nsection -\n"},
    {"an unclosed bracket without = inside a section is kept", "[A]\n[oops\n",
     "section \"A\"\nentry -\nnote \"[oops\"\nsection -\n"},
    {"empty value", "[A]\nInputFileExtension =\n",
     "section \"A\"\nentry \"InputFileExtension\" \"\"\nentry -\nsection -\n"},
    {"no comments at the end of a key line", "[A]\nk = a ; b\n",
     "section \"A\"\nentry \"k\" \"a ; b\"\nentry -\nsection -\n"},
    {"= first with no second = is kept; == gives the key =", "[A]\n=x\n==x\n",
     "section \"A\"\nnote \"=x\"\nentry \"=\" \"x\"\nentry -\nsection -\n"},
    {"blanks before a key are skipped; a high byte is a letter of it", "[A]\n\t\xa0 k=v\n",
     "section \"A\"\nentry \"\\xa0 k\" \"v\"\nentry -\nsection -\n"},
    {"nothing after Ctrl-Z is parsed; NUL reads as a space", bytes("[A]\nk=a\0b\n\x1a[B]\nz=1\n"),
     "section \"A\"\nentry \"k\" \"a b\"\nentry -\nsection -\n"},
    {"CR CR LF is two breaks", "[A]\r\r\nk=v\r\n",
     "section \"A\"\nnote \"\"\nentry \"k\" \"v\"\nentry -\nsection -\n"},
    {"LF CR is one break", "[A]\n\rk=v\n\r",
     "section \"A\"\nentry \"k\" \"v\"\nentry -\nsection -\n"},
    {"before the first header a bracketed value is a header; after it an entry",
     "Name = [x]\nName = [y]\n", "section \"x\"\nentry \"Name\" \"[y]\"\nentry -\nsection -\n"},
    {"brackets without = end the section wherever they stand", "[A]\nk=1\nfoo [B] bar\nj=2\n",
     "section \"A\"\nentry \"k\" \"1\"\nentry -\nsection \"B\"\nentry \"j\" \"2\"\n"
     "entry -\nsection -\n"},
    {"duplicate sections and keys are all kept", "[A]\nk=1\nk=2\n[a]\nk=3\n",
     "section \"A\"\nentry \"k\" \"1\"\nentry \"k\" \"2\"\nentry -\nsection \"a\"\n"
     "entry \"k\" \"3\"\nentry -\nsection -\n"},
    {"only spaces and tabs are trimmed from the end of a key", "[A]\nk \t\x01 \t=v\n",
     "section \"A\"\nentry \"k \\x09\\x01\" \"v\"\nentry -\nsection -\n"},
    {"comment lines keep their leading blanks", "[A]\n  ; c\n",
     "section \"A\"\nentry -\nnote \"  ; c\"\nsection -\n"},
    {"a commented header is a comment", "; [A]\n[B]\n",
     "note \"; [A]\"\nsection \"B\"\nentry -\nsection -\n"},
    {"the name runs to the first ]", "[a[b]c]\n", "section \"a[b\"\nentry -\nsection -\n"},
    {"high bytes at both ends of a value are letters", "[A]\nk=\xe9v\xe9\n",
     "section \"A\"\nentry \"k\" \"\\xe9v\\xe9\"\nentry -\nsection -\n"},
    {"bytes 1 to 32 at both ends of a value are blanks", "[A]\nk=\x01\x1f v \x7f \x20\n",
     "section \"A\"\nentry \"k\" \"v \\x7f\"\nentry -\nsection -\n"},
    {"a bracket closed only on the next line is no header", "[A\n]\n",
     "note \"[A\"\nnote \"]\"\nsection -\n"},
    {"the last line needs no break", "[A]\nk=v",
     "section \"A\"\nentry \"k\" \"v\"\nentry -\nsection -\n"},
};

class ParseTest : public ProfileTest
{
};

TEST_F(ParseTest, LinesAndWhereTheyAttach)
{
    // A failed load stops the whole test, since there would be no tree to dump; the other checks
    // let the remaining rows run. Every row reuses one file name, so closing at the end of each
    // round makes the next row start from an empty engine.
    for (const ParseCase& c : PARSE_CASES) {
        put_file(at("DUX.INI"), c.text);
        ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK) << c.label;
        EXPECT_EQ(dump_tree(), c.dump) << c.label;
        // Building the tree is not an edit, so the flag has to be 0 here whatever the text held.
        EXPECT_EQ(profile_engine.profile_modified, 0) << c.label;
        EXPECT_EQ(ProfileClose(0, nullptr), PROFILE_OK);
    }
}

// The scanners take the cursor by address and report acceptance as 1 or 0. Because a refusal
// leaves the cursor where it was, several scanners can be tried in turn on the same line. A
// scanner that moved before refusing would make the next one start in the middle of the line.
TEST_F(ParseTest, ScannersAdvanceOnlyWhenTheyAcceptTheLine)
{
    const char* text = "k=v\n";
    const char* cursor = text;
    const char* part;
    // The part is a pointer into the text plus a length, with no NUL after it, which is why the
    // value is compared through std::string(part, length).
    size_t length;
    EXPECT_EQ(ScanSectionHeader(&cursor, &part, &length), 0);
    EXPECT_EQ(cursor, text);
    EXPECT_EQ(ScanOtherLine(&cursor, &part, &length), 0);
    EXPECT_EQ(cursor, text);
    ASSERT_EQ(ScanKey(&cursor, &part, &length), 1);
    EXPECT_EQ(cursor, text + 2); // just after the "="
    // The value scanner also steps over the line break: from "v" at offset 2 the cursor ends at
    // offset 4, the closing NUL, ready for the next line.
    ScanValue(&cursor, &part, &length);
    EXPECT_EQ(std::string(part, length), "v");
    EXPECT_EQ(*cursor, '\0');
}

// One back field serves three purposes, and unlinking code must tell them apart: a first child or
// first note points to its owner, a later sibling points to the sibling before it, and the root
// points to nothing.
TEST_F(ParseTest, SectionsAndEntriesLinkBackToTheirOwners)
{
    // "; top" becomes a note of A and "; k" a note of k. The entry j and the section B are there
    // to give k and A a next sibling.
    put_file(at("DUX.INI"), "; top\n[A]\n; k\nk=1\nj=2\n[B]\n");
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    ProfileNode* a = profile_engine.profile_root;
    EXPECT_EQ(a->back, nullptr);
    EXPECT_EQ(a->notes->back, a);
    EXPECT_EQ(a->notes->kind, NODE_TEXT);
    ProfileNode* k = a->child;
    EXPECT_EQ(k->kind, NODE_ENTRY);
    EXPECT_EQ(k->back, a);
    EXPECT_EQ(k->notes->back, k);
    EXPECT_EQ(k->next->back, k);
    EXPECT_EQ(a->next->back, a);
    EXPECT_EQ(a->next->kind, NODE_SECTION);
}

// Load failures, each made real; the engine is empty after each.
class LoadTest : public ProfileTest
{
  protected:
    // A failed load must leave nothing half built. An empty pool is marked by pool_used -1, not 0,
    // together with a pool_count of 0, and a handle of -1 means that no file is open.
    void expect_empty()
    {
        EXPECT_EQ(profile_engine.profile_root, nullptr);
        EXPECT_EQ(profile_engine.profile_path, nullptr);
        EXPECT_EQ(profile_engine.pool_count, 0);
        EXPECT_EQ(profile_engine.pool_used, -1);
        EXPECT_EQ(profile_engine.profile_handle, -1);
    }
};

TEST_F(LoadTest, MissingFile)
{
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_NO_FILE);
    expect_empty();
}

// The lock is held by a separate process, so the loader meets a real conflict. Loading again after
// the release shows that the refusal came from the lock alone and that the failed attempt left
// nothing behind to block the next one.
TEST_F(LoadTest, FileHeldByAnotherProcess)
{
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    LockHolder holder;
    ASSERT_TRUE(holder.hold(at("DUX.INI")));
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_OPEN_ERROR);
    expect_empty();
    holder.release();
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
}

// On Linux, root may open a file for writing whatever its permission bits say. Under root this
// status therefore cannot come from a failed open alone; the loader has to look at the mode as
// well.
TEST_F(LoadTest, ReadOnlyFileEvenForRoot)
{
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    ASSERT_EQ(chmod(at("DUX.INI").c_str(), 0444), 0);
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_OPEN_ERROR);
    expect_empty();
}

TEST_F(LoadTest, SizeLimit)
{
    std::string body = "[A]\r\nk=v\r\n";
    // The body is 10 bytes and the closing break 2, so 65,487 semicolons bring the file to exactly
    // 65,499 bytes, the largest size that loads.
    std::string fill = body + std::string(65499 - body.size() - 2, ';') + "\r\n";
    ASSERT_EQ(fill.size(), 65499u);
    put_file(at("DUX.INI"), fill);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    EXPECT_EQ(profile_engine.profile_size, 65499);
    const char* value = nullptr;
    EXPECT_EQ(ProfileGetValue("A", "k", 0, &value), PROFILE_OK);
    EXPECT_STREQ(value, "v");
    EXPECT_EQ(ProfileClose(0, nullptr), PROFILE_OK);

    // One more byte makes 65,500, which is refused.
    put_file(at("DUX.INI"), fill + ";");
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_TOO_LARGE);
    expect_empty();
}

// Before the first header, comments and plain lines are kept as notes, but a line with "=" and no
// brackets has no section to go to. That fails the whole load, even though a good header follows,
// and the node already made for "; fine" must be released too.
TEST_F(LoadTest, KeyLineBeforeFirstHeader)
{
    put_file(at("DUX.INI"), "; fine\nk=v\n[A]\n");
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_ERROR);
    expect_empty();
}

TEST_F(LoadTest, PoolExhaustedThroughTheTestLimit)
{
    // The 60,000-byte text fills most of the only block allowed; the nodes of
    // its 30,000 comment lines do not fit beside it.
    std::string comments;
    for (int i = 0; i < 30000; i++)
        comments += ";\n";
    put_file(at("DUX.INI"), "[A]\nk=v\n" + comments);
    // The limit counts blocks, not bytes.
    ProfileSetPoolLimit(1);
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_NO_MEMORY);
    expect_empty();
    // Zero lifts the test limit. The same file then loads, which shows that the limit and not the
    // text caused the failure.
    ProfileSetPoolLimit(0);
    EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
}

TEST_F(LoadTest, EveryFileTheSizeLimitAdmitsLoads)
{
    // The node-hungriest texts just under the limit: a node per byte or two.
    std::string entries = "[A]\n";
    // The strict comparison stops the text below the limit: with 4 bytes a line it ends at 65,496.
    // The header loop below ends at 65,499, which makes 21,833 sections.
    while (entries.size() + 4 < PROFILE_MAX_SIZE)
        entries += "a=1\n";
    std::string headers;
    while (headers.size() + 3 < PROFILE_MAX_SIZE)
        headers += "[]\n";
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"65,499 LF", std::string(PROFILE_MAX_SIZE - 1, '\n')},
        {"65,499 CR", std::string(PROFILE_MAX_SIZE - 1, '\r')},
        {"65,499 semicolons on one line each",
         [] {
             std::string t;
             while (t.size() + 2 < PROFILE_MAX_SIZE)
                 t += ";\n";
             return t;
         }()},
        {"entries a=1", entries},
        {"empty headers", headers},
    };
    for (const auto& c : cases) {
        // Guards the test's own data: a text at the limit would fail for its size and say nothing
        // about the pool.
        ASSERT_LT(c.text.size(), (size_t)PROFILE_MAX_SIZE) << c.label;
        put_file(at("DUX.INI"), c.text);
        EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK) << c.label;
        // Edits after such a load still have room.
        if (c.text[0] == '[' && c.text[1] == 'A') {
            // Only the entries text has a section A. The text of empty headers also starts with
            // "[" but has no A, and setting a value in a missing section is an error, hence the
            // test on the second character.
            EXPECT_EQ(ProfileSetValue("A", "new", 0, "v"), PROFILE_OK) << c.label;
        }
        // This works even for the texts without a header, because such a file still yields one
        // unnamed section for the new one to follow.
        EXPECT_EQ(ProfileAddSection("Added"), PROFILE_OK) << c.label;
        EXPECT_EQ(ProfileClose(0, nullptr), PROFILE_OK) << c.label;
    }
}

TEST_F(LoadTest, ShortRead)
{
    // A sysfs attribute reports a length of a page but reads far shorter.
    const char* attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
    // The attribute is opened for reading and writing because the loader refuses files it may not
    // write; without that access the load would end in PROFILE_OPEN_ERROR before reading anything.
    // The probe is closed again before the load.
    int fd = open(attribute, O_RDWR);
    if (fd < 0)
        GTEST_SKIP() << "no writable sysfs attribute to read short from";
    close(fd);
    EXPECT_EQ(ProfileLoad(attribute), PROFILE_READ_ERROR);
    expect_empty();
}

// Loading over a loaded profile needs no close first, and it discards unsaved edits without
// writing them.
TEST_F(LoadTest, LoadingAgainDropsTheLoadedProfile)
{
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    EXPECT_EQ(profile_engine.profile_modified, 0);
    // If the edit or its flag had survived the second load, this close would have written a backup
    // and changed the file. The two checks below rule out both.
    EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OK);
    EXPECT_FALSE(file_exists(at("DUX.bak")));
    EXPECT_EQ(get_file(at("DUX.INI")), SAMPLE_PROFILE);
}

// Lines of every length around the scanner's sixteen- and eight-byte steps,
// with each kind of line break: keys, values, kept lines and headers end
// where their line ends, never a step early or late.
TEST_F(LoadTest, LinesOfEveryLengthEndAtTheirBreak)
{
    const char* breaks[] = {"\r\n", "\n", "\r", "\n\r"};
    for (const char* brk : breaks) {
        // Lengths 1 to 40 put the end of each part before, on and after the multiples of 8 and 16
        // within that range.
        for (size_t n = 1; n <= 40; n++) {
            SCOPED_TRACE(testing::Message() << quoted(brk) << " " << n);
            std::string key = "k" + std::string(n - 1, 'x');
            std::string value(n, 'v');
            std::string section = std::string(n, 's');
            std::string note = ";" + std::string(n, 'c');
            // The two blanks after the value must be trimmed, so its end differs from the line's
            // end. The note stands before [T] and so hangs on that section. The last line has no
            // break, which tests the end of the text at every length as well.
            put_file(at("DUX.INI"), "[" + section + "]" + brk + key + " = " + value + "  " + brk +
                                        note + brk + "[T]" + brk + "z=" + value);
            ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
            const char* got = nullptr;
            EXPECT_EQ(ProfileGetValue(section.c_str(), key.c_str(), 0, &got), PROFILE_OK);
            EXPECT_STREQ(got, value.c_str());
            EXPECT_EQ(ProfileGetValue("T", "z", 0, &got), PROFILE_OK);
            EXPECT_STREQ(got, value.c_str());
            ProfileNode* t = FindSection(profile_engine.profile_root, "T");
            ASSERT_NE(t, nullptr);
            ASSERT_NE(t->notes, nullptr);
            EXPECT_STREQ(t->notes->value, note.c_str());
            ASSERT_EQ(ProfileClose(0, nullptr), PROFILE_OK);
        }
    }
}

// A NUL and the end mark at every place around the sixty-four-byte steps of
// the pass that finds them (the value starts at the file's sixth byte): the
// NUL reads as a space wherever it stands, the text ends at the mark, and
// the bytes as read are kept unchanged.
TEST_F(LoadTest, NulAndEndMarkAtEveryPlace)
{
    const size_t size = 150;
    for (size_t nul = 0; nul + 1 < size; nul++) {
        // The mark always stands after the NUL, so the NUL is inside the parsed text. Stepping by
        // 11 keeps the number of files down, yet each mark position from 1 to 149 still occurs, at
        // the least directly after the NUL.
        for (size_t mark = nul + 1; mark < size; mark += 11) {
            SCOPED_TRACE(testing::Message() << "NUL at " << nul << ", Ctrl-Z at " << mark);
            std::string value(size, 'v');
            value[nul] = '\0';
            value[mark] = '\x1a';
            std::string file = "[A]\nk=" + value + "\n[B]\nz=1\n";
            put_file(at("DUX.INI"), file);
            ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
            const char* got = nullptr;
            // The expected value is built in the parser's order: cut at the mark, turn the NUL
            // into a space, then trim both ends. With the NUL at 3 and the mark at 14 this gives
            // three v, a space and ten v. With the NUL at 0 and the mark at 1 only a space is
            // left, so the value is empty, yet the key is still found.
            std::string expected = value.substr(0, mark);
            expected[nul] = ' ';
            while (!expected.empty() && (unsigned char)expected.back() <= ' ')
                expected.pop_back();
            while (!expected.empty() && (unsigned char)expected[0] <= ' ')
                expected.erase(0, 1);
            EXPECT_EQ(ProfileGetValue("A", "k", 0, &got), PROFILE_OK);
            EXPECT_STREQ(got, expected.c_str());
            EXPECT_EQ(ProfileGetValue("B", "z", 0, &got), PROFILE_NOT_FOUND);
            // The size counts the whole file, including what follows the mark, and the comparison
            // goes by length because the bytes contain a NUL.
            EXPECT_EQ(std::string(profile_engine.profile_original, profile_engine.profile_size),
                      file);
            ASSERT_EQ(ProfileClose(0, nullptr), PROFILE_OK);
        }
    }
}

TEST_F(LoadTest, PathOfTheLoadedFileIsKept)
{
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    // The file was loaded by its bare name, but the path kept is the full one.
    EXPECT_STREQ(profile_engine.profile_path, at("DUX.INI").c_str());
    EXPECT_EQ(profile_engine.profile_size, (int32_t)strlen(SAMPLE_PROFILE));
    EXPECT_EQ(profile_engine.profile_handle, -1); // closed before parsing
}

// The pool's own rules, through its internal calls.
class PoolTest : public ProfileTest
{
};

TEST_F(PoolTest, BlocksAreTakenWhenARequestWouldReachTheBlockSize)
{
    // The status is preset to a different error, so that a later PROFILE_NO_MEMORY can only have
    // been set by the failing allocation.
    profile_engine.profile_status = PROFILE_ERROR;
    // Works like setjmp: it gives 0 when armed, and a failed allocation comes back here with
    // another value instead of returning null. It must be armed before the first PoolAlloc.
    if (PROFILE_ARM() != 0) {
        PoolReleaseAll();
        FAIL() << "unexpected escape " << profile_engine.profile_status;
    }
    char* first = (char*)PoolAlloc(POOL_BLOCK_SIZE - 8);
    EXPECT_EQ(profile_engine.pool_count, 1);
    EXPECT_EQ(first, profile_engine.pool_blocks[0]);
    // The first block has exactly 8 bytes left, but a request that would bring the fill to the
    // block size goes to a new block, so those 8 bytes stay unused.
    PoolAlloc(8); // would make pool_used exactly POOL_BLOCK_SIZE
    EXPECT_EQ(profile_engine.pool_count, 2);
    EXPECT_EQ(profile_engine.pool_used, 8);
    char* zeros = (char*)PoolAlloc(100);
    EXPECT_EQ(std::string(zeros, 100), std::string(100, '\0'));
    PoolReleaseAll();
    EXPECT_EQ(profile_engine.pool_count, 0);
    EXPECT_EQ(profile_engine.pool_used, -1);
    // After a release the pool must be usable at once: the -1 makes even a one-byte request take a
    // fresh block.
    PoolAlloc(1);
    EXPECT_EQ(profile_engine.pool_count, 1);
    PoolReleaseAll();
}

TEST_F(PoolTest, OversizedRequestEscapesWithNoMemory)
{
    profile_engine.profile_status = PROFILE_ERROR;
    // The escape lands here, so the checks of the expected outcome stand inside this branch, and
    // the FAIL below is reached only if PoolAlloc returns. A pool_count of 0 shows that no block
    // was taken for a request that could not fit.
    if (PROFILE_ARM() != 0) {
        EXPECT_EQ(profile_engine.profile_status, PROFILE_NO_MEMORY);
        EXPECT_EQ(profile_engine.pool_count, 0);
        return;
    }
    PoolAlloc((size_t)POOL_BLOCK_SIZE + 1);
    FAIL() << "no escape";
}

} // namespace
