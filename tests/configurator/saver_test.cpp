// The saver over real files: nothing changed means nothing written and no
// backup; a missing key is added at the end of its section; a missing
// section, a backup that cannot be written, a file that cannot be rewritten
// and a file another program changed since the load all fail with the
// message and leave DUX.INI as it was.
#include "tests/configurator/support.h"

static const char SAVE_ERROR[] = "\nError writing to DUX.INI configuration file.";

class SaverTest : public ConfiguratorTest
{
  protected:
    // Loads FIXTURE as DUX.INI into the record; returns its text.
    std::string Load(const char* fixture)
    {
        std::string text = Fixture(fixture);
        WriteWholeFile("DUX.INI", text);
        load_configuration();
        FakeConsoleStart("");
        return text;
    }
};

TEST_F(SaverTest, NothingChangedWritesNothing)
{
    std::string original = Load("save/unchanged.ini");
    // Choosing Even where the file says EVEN is no change either.
    strcpy(config_record.Parity, "Even");
    EXPECT_EQ(save_configuration(), 0);
    EXPECT_EQ(FakeConsoleOutput(), "");
    EXPECT_EQ(ReadWholeFile("DUX.INI"), original);
    EXPECT_FALSE(PathExists("DUX.bak"));
}

TEST_F(SaverTest, MissingKeyIsAddedAndABackupKept)
{
    std::string original = Load("save/no_baud.ini");
    EXPECT_EQ(config_record.Baud, 9600);
    EXPECT_EQ(save_configuration(), 0);
    EXPECT_EQ(FakeConsoleOutput(), "");
    EXPECT_EQ(ReadWholeFile("DUX.bak"), original);
    EXPECT_EQ(ReadWholeFile("DUX.INI"), Fixture("save/no_baud.expected"));
}

TEST_F(SaverTest, EditedValuesAreWrittenInTheirTextForms)
{
    Load("save/unchanged.ini");
    config_record.MaximumMemoryUsageInKb = -7;
    parse_decimal("5", &config_record.DontRaisePenIfCloserThan);
    strcpy(config_record.Parity, "Odd");
    strcpy(config_record.InputFileExtension, "   ");
    EXPECT_EQ(save_configuration(), 0);
    std::string text = ReadWholeFile("DUX.INI");
    EXPECT_NE(text.find("MaximumMemoryUsageInKb=-7\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DontRaisePenIfCloserThan=5.\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Parity=Odd\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; comments stay\r\n"), std::string::npos) << text;
}

TEST_F(SaverTest, MissingSectionFailsAndWritesNothing)
{
    std::string original = Load("save/no_optimization.ini");
    EXPECT_EQ(save_configuration(), 1);
    EXPECT_EQ(FakeConsoleOutput(), SAVE_ERROR);
    EXPECT_EQ(ReadWholeFile("DUX.INI"), original);
    EXPECT_FALSE(PathExists("DUX.bak"));
}

TEST_F(SaverTest, NoLoadedFileFails)
{
    EXPECT_EQ(save_configuration(), 1);
    EXPECT_EQ(FakeConsoleOutput(), SAVE_ERROR);
    EXPECT_FALSE(PathExists("DUX.INI"));
}

TEST_F(SaverTest, BackupThatCannotBeWrittenFails)
{
    struct Case {
        const char* name;
        bool directory;
    };
    for (Case c : {Case{"directory", true}, Case{"read-only file", false}}) {
        SCOPED_TRACE(c.name);
        if (c.directory) {
            ASSERT_EQ(mkdir("DUX.bak", 0755), 0);
        } else {
            WriteWholeFile("DUX.bak", "old backup\r\n");
            ASSERT_EQ(chmod("DUX.bak", 0444), 0);
        }
        std::string original = Load("save/no_baud.ini");
        EXPECT_EQ(save_configuration(), 1);
        EXPECT_EQ(FakeConsoleOutput(), SAVE_ERROR);
        EXPECT_EQ(ReadWholeFile("DUX.INI"), original);
        if (!c.directory) {
            EXPECT_EQ(ReadWholeFile("DUX.bak"), "old backup\r\n");
        }
        RemoveTree("DUX.bak");
    }
}

TEST_F(SaverTest, ReadOnlyFileCannotBeRewritten)
{
    std::string original = Load("save/no_baud.ini");
    ASSERT_EQ(chmod("DUX.INI", 0444), 0);
    EXPECT_EQ(save_configuration(), 1);
    EXPECT_EQ(FakeConsoleOutput(), SAVE_ERROR);
    EXPECT_EQ(ReadWholeFile("DUX.INI"), original);
}

// Another program writes DUX.INI between the load and the save, in place or
// by renaming a new file over it: the save writes nothing, keeps no backup,
// and says why after the write error.
TEST_F(SaverTest, FileChangedByAnotherProgramIsLeftAsThatProgramWroteIt)
{
    static const char THEIRS[] = "[GENERAL]\r\nOnErrorDo = Continue\r\n; theirs\r\n";
    for (bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed over it" : "written in place");
        unlink("DUX.bak");
        Load("save/no_baud.ini");
        if (renamed) {
            WriteWholeFile("DUX.new", THEIRS);
            ASSERT_EQ(rename("DUX.new", "DUX.INI"), 0);
        } else {
            WriteWholeFile("DUX.INI", THEIRS);
        }
        EXPECT_EQ(save_configuration(), 1);
        EXPECT_EQ(FakeConsoleOutput(),
                  std::string(SAVE_ERROR) +
                      "\nDUX.INI was changed by another program; nothing was written.");
        EXPECT_EQ(ReadWholeFile("DUX.INI"), THEIRS);
        EXPECT_FALSE(PathExists("DUX.bak"));
    }
}
