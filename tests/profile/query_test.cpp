// Queries and updates: section and key matching (blanks and case, prefix keys
// and min_length), every status of every operation, the empty engine, the
// modified flag, and pool exhaustion during updates.
#include "tests/profile/support.h"

namespace
{

class QueryTest : public ProfileTest
{
  protected:
    void load(const std::string& text)
    {
        put_file(at("DUX.INI"), text);
        ASSERT_EQ(ProfileLoad("DUX.INI"), PROFILE_OK);
    }

    // The value of SECTION/KEY, or "<status N>".
    std::string get(const char* section, const char* key, int16_t min_length = 0)
    {
        const char* value = nullptr;
        int16_t status = ProfileGetValue(section, key, min_length, &value);
        if (status != PROFILE_OK)
            return "<status " + std::to_string(status) + ">";
        EXPECT_NE(value, nullptr);
        return value;
    }
};

// The result follows strcmp rather than a truth value: 0 means the texts are the same, 1 that they
// differ.
struct SameTextCase {
    const char* a;
    const char* b;
    int result;
};

// Blanks are skipped wherever they stand, so a text of blanks alone equals the empty one. Some
// literals are split before the "b" because a hex escape takes in every hex digit that follows:
// "\xe9b" would be read as one escape.
static const SameTextCase SAME_TEXT_CASES[] = {
    {"PLOTTERCOMMUNICATION", "plotter communication", 0},
    {" General ", "GENERAL", 0},
    {"EVEN", "Even", 0},
    {"a\xe9"
     "b",
     "ab", 1}, // bytes from 128 up are letters, never blanks
    {"", "   ", 0},
    {"ab", "abc", 1},
    {"[x]", "x", 1},
    {"a_b", "A_B", 0},
    {"\xe0", "\xc0", 1}, // only a to z fold
    {"a\x01\x1f\x20"
     "b",
     "ab", 0},     // 1 to 32 are blanks
    {"{", "[", 1}, // no folding outside the letters
};

TEST_F(QueryTest, SameTextIgnoresBlanksAndLetterCase)
{
    for (const SameTextCase& c : SAME_TEXT_CASES)
        EXPECT_EQ(SameText(c.a, c.b), c.result) << quoted(c.a) << " vs " << quoted(c.b);
}

struct KeyCase {
    const char* key;
    int16_t min_length;
    const char* expect;
};

// A stored key matches when the request begins with it, letter case aside, and it has at least
// min_length bytes. The longest match wins, and the first one on a tie, so "BAUD" finds "exact"
// and not the later "baud". The minimum applies to the stored key, not to the request: "BAUD" with
// 5 fails because B, BAU and BAUD are all shorter, while BAUDRATE does not begin the request. "Ba
// U" falls back to B, since its blank does not match the U of BAU.
static const KeyCase KEY_CASES[] = {
    {"BAUD", 0, "exact"},  // the longest key that begins the request wins
    {"baudx", 0, "exact"}, // case-blind, the rest of the request ignored
    {"BAX", 0, "b"},       // only a prefix matches
    {"BA", 0, "b"},          {"BAUD", 5, "<status -1>"}, // no key of five bytes or more
    {"BAUD", 4, "exact"},    {"BAU", 2, "bau"},          {"BAU", 4, "<status -1>"},
    {"BAUDRATE", 0, "rate"}, {"X", 0, "<status -1>"},    {"", 0, "<status -1>"},
    {"Ba U", 0, "b"}, // blanks inside keys compare exactly
};

TEST_F(QueryTest, PrefixKeysAndMinimumLength)
{
    load("[P]\nB=b\nBAU=bau\nBAUD=exact\nBAUDRATE=rate\nbaud=second\n");
    for (const KeyCase& c : KEY_CASES)
        EXPECT_EQ(get("P", c.key, c.min_length), c.expect) << c.key << "/" << c.min_length;
}

TEST_F(QueryTest, SectionsMatchIgnoringBlanksAndCaseFirstOneWins)
{
    load("[plotter communication]\nport=1\n[PLOTTERCOMMUNICATION]\nport=2\n[]\nport=3\n");
    EXPECT_EQ(get("PLOTTERCOMMUNICATION", "PORT"), "1");
    // Reading and writing must choose the same section. Had the update gone to the second one, the
    // next read would still give "1".
    EXPECT_EQ(ProfileSetValue("PlotterCommunication", "Port", 0, "9"), PROFILE_OK);
    EXPECT_EQ(get(" plotter  communication ", "port"), "9");
    EXPECT_EQ(ProfileHasSection(""), PROFILE_NOT_FOUND); // the "[]" section stays invisible
}

TEST_F(QueryTest, StatusesOfEveryOperation)
{
    load(SAMPLE_PROFILE);
    EXPECT_EQ(get("GENERAL", "OnErrorDo"), "Ask");
    EXPECT_EQ(get("NOSUCH", "OnErrorDo"), "<status -1>");
    EXPECT_EQ(get("GENERAL", "NoSuch"), "<status -1>");
    EXPECT_EQ(ProfileHasSection("general"), PROFILE_OK);
    EXPECT_EQ(ProfileHasSection("nosuch"), PROFILE_NOT_FOUND);
    EXPECT_EQ(ProfileHasKey("GENERAL", "ONERRORDO", 0), PROFILE_OK);
    EXPECT_EQ(ProfileHasKey("GENERAL", "Nope", 0), PROFILE_NOT_FOUND);
    EXPECT_EQ(ProfileHasKey("NOSUCH", "OnErrorDo", 0), PROFILE_NOT_FOUND);
    // A missing target is reported differently by each operation: setting a value in an absent
    // section is an error, and deleting a key from it is "not found". Deleting an absent key from
    // an existing section, or an absent section, succeeds, because the wanted state already holds.
    // None of these may set the modified flag.
    EXPECT_EQ(ProfileSetValue("NOSUCH", "k", 0, "v"), PROFILE_ERROR);
    EXPECT_EQ(ProfileHasSection("NOSUCH"), PROFILE_NOT_FOUND); // set creates no section
    EXPECT_EQ(ProfileDeleteKey("NOSUCH", "k", 0), PROFILE_NOT_FOUND);
    EXPECT_EQ(ProfileDeleteKey("GENERAL", "Nope", 0), PROFILE_OK);
    EXPECT_EQ(ProfileDeleteSection("NOSUCH"), PROFILE_OK);
    EXPECT_EQ(profile_engine.profile_modified, 0);
    EXPECT_EQ(ProfileAddSection("GENERAL"), PROFILE_OK); // already there
    EXPECT_EQ(profile_engine.profile_modified, 0);
}

TEST_F(QueryTest, EmptyEngine)
{
    // Nothing loaded, and again after a failed load.
    for (int round = 0; round < 2; round++) {
        const char* value = "untouched";
        EXPECT_EQ(ProfileGetValue("GENERAL", "k", 0, &value), PROFILE_NOT_FOUND);
        // On failure the caller's pointer is not written, so a default placed there beforehand
        // survives.
        EXPECT_STREQ(value, "untouched");
        EXPECT_EQ(ProfileHasSection("GENERAL"), PROFILE_NOT_FOUND);
        EXPECT_EQ(ProfileHasKey("GENERAL", "k", 0), PROFILE_NOT_FOUND);
        EXPECT_EQ(ProfileDeleteKey("GENERAL", "k", 0), PROFILE_NOT_FOUND);
        EXPECT_EQ(ProfileSetValue("GENERAL", "k", 0, "v"), PROFILE_ERROR);
        EXPECT_EQ(ProfileDeleteSection("GENERAL"), PROFILE_OK);
        EXPECT_EQ(ProfileAddSection("GENERAL"), PROFILE_ERROR); // no list to join
        EXPECT_EQ(ProfileClose(1, "bak"), PROFILE_OK);
        EXPECT_EQ(ProfileLoad("DUX.INI"), PROFILE_NO_FILE);
    }
}

TEST_F(QueryTest, ModifiedOnlyByRealChanges)
{
    load(SAMPLE_PROFILE);
    // A new value is compared with the stored one by the same rule as section names, blanks and
    // case ignored. "Even" therefore counts as equal to the stored "EVEN", and nothing is
    // replaced.
    EXPECT_EQ(ProfileSetValue("PLOTTERCOMMUNICATION", "PARITY", 0, "Even"), PROFILE_OK);
    EXPECT_EQ(ProfileSetValue("PLOTTERCOMMUNICATION", "Port", 0, " c o m 1 "), PROFILE_OK);
    EXPECT_EQ(profile_engine.profile_modified, 0);
    EXPECT_EQ(get("PLOTTERCOMMUNICATION", "Parity"), "EVEN"); // the stored spelling stays
    EXPECT_EQ(ProfileSetValue("PLOTTERCOMMUNICATION", "Baud", 0, "19200"), PROFILE_OK);
    EXPECT_EQ(profile_engine.profile_modified, 1);
    EXPECT_EQ(ProfileSetValue("PLOTTERCOMMUNICATION", "Baud", 0, "9600"), PROFILE_OK);
    EXPECT_EQ(profile_engine.profile_modified, 1); // never back to 0 before the next load
}

TEST_F(QueryTest, EachUpdateSetsModified)
{
    struct Update {
        const char* label;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // can be static.
        int16_t (*run)();
    };
    static const Update UPDATES[] = {
        {"set adds", [] { return ProfileSetValue("GENERAL", "New", 0, "1"); }},
        {"delete key", [] { return ProfileDeleteKey("GENERAL", "OnErrorDo", 0); }},
        {"add section", [] { return ProfileAddSection("EXTRA"); }},
        {"delete section", [] { return ProfileDeleteSection("GENERAL"); }},
    };
    for (const Update& u : UPDATES) {
        // Loading afresh for each row puts the flag back to 0 and restores the sample, so one
        // update cannot hide that another fails to set it.
        load(SAMPLE_PROFILE);
        EXPECT_EQ(u.run(), PROFILE_OK) << u.label;
        EXPECT_EQ(profile_engine.profile_modified, 1) << u.label;
        ProfileClose(0, nullptr);
    }
}

// An update stores the new text elsewhere and leaves the old bytes alone, so callers may keep a
// pointer across it. "Stop" is a byte longer than "Ask" and would not even fit in its place.
TEST_F(QueryTest, OldValuePointerStaysValid)
{
    load(SAMPLE_PROFILE);
    const char* old = nullptr;
    ASSERT_EQ(ProfileGetValue("GENERAL", "OnErrorDo", 0, &old), PROFILE_OK);
    ASSERT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Stop"), PROFILE_OK);
    EXPECT_STREQ(old, "Ask");
    EXPECT_EQ(get("GENERAL", "OnErrorDo"), "Stop");
}

TEST_F(QueryTest, DuplicateKeysOnlyTheFirstIsUpdated)
{
    load("[A]\nk=1\nk=2\n");
    EXPECT_EQ(ProfileSetValue("A", "k", 0, "9"), PROFILE_OK);
    EXPECT_EQ(dump_tree(),
              "section \"A\"\nentry \"k\" \"9\"\nentry \"k\" \"2\"\nentry -\nsection -\n");
}

TEST_F(QueryTest, SetAppendsAfterEveryEntrySpelledAsGiven)
{
    load("[A]\nk=1\n; trailing note\n[B]\n");
    // The section is found as "a" although the file says "A", an empty value is accepted, and the
    // key is stored as "NewKey". The new entry goes behind the nameless closing entry, so "entry
    // -" is not always last in the list. The trailing note stays with B, to which it already
    // belonged.
    EXPECT_EQ(ProfileSetValue("a", "NewKey", 0, ""), PROFILE_OK);
    EXPECT_EQ(get("A", "NEWKEY"), "");
    EXPECT_EQ(dump_tree(), "section \"A\"\nentry \"k\" \"1\"\nentry -\nentry \"NewKey\" \"\"\n"
                           "note \"; trailing note\"\nsection \"B\"\nentry -\nsection -\n");
}

TEST_F(QueryTest, DeleteKeyTakesItsNotes)
{
    load("[A]\n; about k\nk=1\n; about j\nj=2\n");
    EXPECT_EQ(ProfileDeleteKey("A", "K", 0), PROFILE_OK);
    EXPECT_EQ(dump_tree(),
              "section \"A\"\nnote \"; about j\"\nentry \"j\" \"2\"\nentry -\nsection -\n");
    // With the last named entry gone the section itself remains, holding just its nameless entry.
    EXPECT_EQ(ProfileDeleteKey("A", "j", 0), PROFILE_OK);
    EXPECT_EQ(dump_tree(), "section \"A\"\nentry -\nsection -\n");
}

TEST_F(QueryTest, DeleteSectionTakesItsNotesAndEntries)
{
    load("; first\n[A]\nk=1\n; about B\n[B]\nj=2\n[C]\n");
    EXPECT_EQ(ProfileDeleteSection("B"), PROFILE_OK);
    EXPECT_EQ(dump_tree(), "note \"; first\"\nsection \"A\"\nentry \"k\" \"1\"\nentry -\n"
                           "section \"C\"\nentry -\nsection -\n");
    EXPECT_EQ(ProfileDeleteSection("A"), PROFILE_OK); // the root: its successor takes over
    // The new first section must lose its back link to the deleted one, since a null back is what
    // marks the root.
    EXPECT_EQ(profile_engine.profile_root->back, nullptr);
    EXPECT_EQ(dump_tree(), "section \"C\"\nentry -\nsection -\n");
    // C holds nothing but the nameless entry, which the key search has to pass over without a
    // match.
    EXPECT_EQ(get("C", "x"), "<status -1>");
}

// The closing nameless section holds "; end", so the new section is linked behind it and the
// comment keeps its place above the new header. In the same way the new section's own nameless
// entry comes before the key set in it.
TEST_F(QueryTest, AddSectionGoesAfterTheLinesThatEndTheFile)
{
    load("[A]\nk=1\n; end\n");
    EXPECT_EQ(ProfileAddSection("New"), PROFILE_OK);
    EXPECT_EQ(ProfileSetValue("NEW", "key", 0, "v"), PROFILE_OK);
    EXPECT_EQ(dump_tree(), "section \"A\"\nentry \"k\" \"1\"\nentry -\nnote \"; end\"\nsection -\n"
                           "section \"New\"\nentry -\nentry \"key\" \"v\"\n");
}

// Each of these texts would read back as something else. A line break would split the line and
// Ctrl-Z would end the file there. An empty key gives "=v", which is kept as a plain line. "[a]b]"
// would be named "a", and after the first header "[a=b]" would be an entry with the key "[a".
TEST_F(QueryTest, TextsTheFileCannotHoldAreRefused)
{
    load(SAMPLE_PROFILE);
    EXPECT_EQ(ProfileSetValue("GENERAL", "k", 0, "two\r\nlines"), PROFILE_ERROR);
    EXPECT_EQ(ProfileSetValue("GENERAL", "k\nx", 0, "v"), PROFILE_ERROR);
    EXPECT_EQ(ProfileSetValue("GENERAL", "k", 0, "end\x1a"), PROFILE_ERROR);
    EXPECT_EQ(ProfileSetValue("GENERAL", "", 0, "v"), PROFILE_ERROR);
    EXPECT_EQ(ProfileAddSection(""), PROFILE_ERROR);
    EXPECT_EQ(ProfileAddSection("a]b"), PROFILE_ERROR);
    EXPECT_EQ(ProfileAddSection("a=b"), PROFILE_ERROR);
    EXPECT_EQ(ProfileAddSection("a\nb"), PROFILE_ERROR);
    EXPECT_EQ(profile_engine.profile_modified, 0);

    // A first header may hold "=": finding it needs no new header line.
    ProfileClose(0, nullptr);
    load("[a=b]\nk=v\n");
    // The search for an existing section comes before the check of the name; the other way round,
    // this call would be refused.
    EXPECT_EQ(ProfileAddSection("A=B"), PROFILE_OK);
    EXPECT_EQ(profile_engine.profile_modified, 0);
}

TEST_F(QueryTest, PoolExhaustedWhileUpdating)
{
    load(SAMPLE_PROFILE);
    // Setting the limit to the blocks already in use leaves only the rest of the current block for
    // updates.
    ProfileSetPoolLimit(profile_engine.pool_count);
    std::string big(65000, 'x'); // more than the current block has left
    EXPECT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, big.c_str()), PROFILE_NO_MEMORY);
    EXPECT_EQ(profile_engine.profile_status, PROFILE_NO_MEMORY);
    // The old value is still there, so the entry is changed only after the new text has its
    // memory.
    EXPECT_TRUE(get("GENERAL", "OnErrorDo") == "Ask");
    EXPECT_EQ(ProfileSetValue("GENERAL", "Added", 0, big.c_str()), PROFILE_NO_MEMORY);
    // An entry is linked only once complete: no key without a value remains.
    EXPECT_EQ(ProfileHasKey("GENERAL", "Added", 0), PROFILE_NOT_FOUND);
    EXPECT_EQ(ProfileAddSection(big.c_str()), PROFILE_NO_MEMORY);
    EXPECT_EQ(ProfileHasSection(big.c_str()), PROFILE_NOT_FOUND);
    // Values far beyond a block are refused the same way, whatever the limit.
    ProfileSetPoolLimit(0);
    std::string huge(70000, 'y');
    EXPECT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, huge.c_str()), PROFILE_NO_MEMORY);
    // A small value still goes in after all the refusals: running out of memory during an update
    // leaves the profile loaded and usable.
    EXPECT_EQ(ProfileSetValue("GENERAL", "OnErrorDo", 0, "Fine"), PROFILE_OK);
}

} // namespace
