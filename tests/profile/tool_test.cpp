// profile-tool as a real process: each operation's output, exit status and
// effect on the file, the dump notation, literal arguments, the path report
// for a file found elsewhere, and the usage line.
#include "tests/profile/support.h"

#include <initializer_list>

namespace
{

// The outcome of one run of the tool. Both texts are whole captured streams, so tests can compare
// them exactly, final newline included.
struct ToolRun {
    // The value is -1 when the process was ended by a signal. No real exit status can be mistaken
    // for it, since those lie between 0 and 255.
    int exit_status;
    std::string out;
    std::string err;
};

// Adds one way to run the built binary to the fixture's fresh directory. The child inherits the
// current directory and the environment, so a bare "DUX.INI" among the arguments and at("DUX.INI")
// name the same file until a test calls chdir. Each run is a new process, so what one call leaves
// for the next has to pass through the file.
class ToolTest : public ProfileTest
{
  protected:
    // Runs profile-tool with ARGS in the current directory.
    ToolRun tool(std::initializer_list<const char*> args)
    {
        // Element 0 is the program itself. The closing null pointer added below is how execv finds
        // the end of the list.
        std::vector<const char*> argv = {PROFILE_TOOL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(nullptr);
        // These paths are absolute, so the captures stay in the test's directory even after a
        // chdir. The leading dot keeps them out of a shell's "*", and each run truncates them.
        std::string out_path = at(".out"), err_path = at(".err");
        pid_t pid = fork();
        if (pid == 0) {
            // The redirection happens in the child, which leaves the test runner's own standard
            // output and error as they were.
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            execv(argv[0], (char* const*)argv.data());
            // Reached only when execv fails. _exit ends the copy of the test process without
            // running its exit handlers or flushing stdio buffers inherited from the parent. No
            // test expects 127, so a missing binary shows up as a failure.
            _exit(127);
        }
        int status = 0;
        // The wait must come before the captures are read, or they could still be incomplete.
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, get_file(out_path),
                get_file(err_path)};
    }
};

TEST_F(ToolTest, GetAndHas)
{
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    // Neither name is spelled as in the file: the lookup ignores case and blanks, so "plotter
    // communication" finds [PLOTTERCOMMUNICATION] and "BAUD" finds Baud.
    ToolRun r = tool({"get", "DUX.INI", "plotter communication", "BAUD"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "9600\n");
    EXPECT_EQ(r.err, "");
    // A missing key gives status 1 and nothing on standard output, not even an empty line, so a
    // caller can tell it from an empty value.
    r = tool({"get", "DUX.INI", "GENERAL", "nosuch"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tool({"has-section", "DUX.INI", "general"}).exit_status, 0);
    EXPECT_EQ(tool({"has-section", "DUX.INI", "nosuch"}).exit_status, 1);
    r = tool({"has-key", "DUX.INI", "GENERAL", "OnErrorDo"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tool({"has-key", "DUX.INI", "GENERAL", "Nope"}).exit_status, 1);
    EXPECT_EQ(get_file(at("DUX.INI")), SAMPLE_PROFILE);
    EXPECT_FALSE(file_exists(at("DUX.bak")));
}

TEST_F(ToolTest, SetWritesTheBackupAndTheFile)
{
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    // The value begins with a dash and must still be taken as it stands, not as an option.
    ToolRun r = tool({"set", "DUX.INI", "GENERAL", "OnErrorDo", "-Stop"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(get_file(at("DUX.bak")), SAMPLE_PROFILE);
    EXPECT_EQ(tool({"get", "DUX.INI", "GENERAL", "OnErrorDo"}).out, "-Stop\n");
    // set does not create a section. The message is compared whole, and it gives the full path
    // although the argument was a bare name.
    r = tool({"set", "DUX.INI", "NOSUCH", "k", "v"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "profile-tool: " + at("DUX.INI") +
                         ": PROFILE_ERROR (-3): no such section to update, or not a "
                         "valid profile (no section [NOSUCH])\n");
}

TEST_F(ToolTest, SectionAndKeyUpdates)
{
    put_file(at("DUX.INI"), "[A]\nk=1\n[B]\nj=2\n");
    EXPECT_EQ(tool({"add-section", "DUX.INI", "--C"}).exit_status, 0);
    // This finds the section through the file saved by the add-section run before it.
    EXPECT_EQ(tool({"set", "DUX.INI", "--C", "x", "3"}).exit_status, 0);
    EXPECT_EQ(tool({"delete-key", "DUX.INI", "A", "k"}).exit_status, 0);
    EXPECT_EQ(tool({"delete-key", "DUX.INI", "A", "k"}).exit_status, 0); // no such key: done
    // A missing section is status 1 here, while a missing key in an existing section counts as
    // done. Deleting a missing section, below, is also 0.
    EXPECT_EQ(tool({"delete-key", "DUX.INI", "Z", "k"}).exit_status, 1);
    EXPECT_EQ(tool({"delete-section", "DUX.INI", "B"}).exit_status, 0);
    EXPECT_EQ(tool({"delete-section", "DUX.INI", "B"}).exit_status, 0);
    // Deleting k leaves the header [A] standing alone, [B] goes together with its entry, and the
    // added section comes last. The LF line ends have become CR LF, and a Ctrl-Z byte closes the
    // file.
    EXPECT_EQ(get_file(at("DUX.INI")), "[A]\r\n[--C]\r\nx=3\r\n\x1a");
}

TEST_F(ToolTest, DumpNotation)
{
    put_file(at("DUX.INI"),
             std::string("; \"q\" \\ \x01\xe9\n[]\nk=v\n[S]\n  key = a\"b\n; end\n"));
    ToolRun r = tool({"dump", "DUX.INI"});
    EXPECT_EQ(r.exit_status, 0);
    // A note is printed before the node that follows it. A nameless "entry -" ends each headed
    // section, and the trailing comment hangs on a final nameless section, "section -". Quotes and
    // backslashes get a backslash, and bytes outside printable ASCII become \x and two hex digits,
    // as \x01 and \xe9 show.
    EXPECT_EQ(r.out, "note \"; \\\"q\\\" \\\\ \\x01\\xe9\"\n"
                     "section \"\"\n"
                     "entry \"k\" \"v\"\n"
                     "entry -\n"
                     "section \"S\"\n"
                     "entry \"key\" \"a\\\"b\"\n"
                     "entry -\n"
                     "note \"; end\"\n"
                     "section -\n");
}

TEST_F(ToolTest, FailuresNameTheirStatus)
{
    // Nothing has been put in the directory yet, so this run must come before the first put_file.
    ToolRun r = tool({"get", "DUX.INI", "A", "k"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "profile-tool: " + at("DUX.INI") +
                         ": PROFILE_NO_FILE (-9): the file was not found\n");
    put_file(at("DUX.INI"), "k=v\n");
    r = tool({"dump", "DUX.INI"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("PROFILE_ERROR (-3)"), std::string::npos);
    // A single comment line of 65,500 bytes: reaching that size is already too much, even without
    // a line end.
    put_file(at("DUX.INI"), std::string(65500, ';'));
    EXPECT_NE(tool({"dump", "DUX.INI"}).err.find("PROFILE_TOO_LARGE (-11)"), std::string::npos);
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    // This step stands last because put_file could not ordinarily replace a read-only file, and it
    // reports no error. The fixture's teardown restores write permission before removing the
    // directory.
    ASSERT_EQ(chmod(at("DUX.INI").c_str(), 0444), 0);
    r = tool({"set", "DUX.INI", "GENERAL", "OnErrorDo", "Stop"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("PROFILE_OPEN_ERROR (-7)"), std::string::npos);
}

// Failures of the same status for different causes say different things,
// each naming the file; the exit status is 1 exactly for status -1.
struct MessageCase {
    const char* label;
    // Null asks the loop to build the oversized text instead.
    const char* file;              // DUX.INI's bytes
    // The count must be 2, 4 or 5, the forms the loop's switch can pass on.
    std::vector<const char*> args; // after "profile-tool"
    int exit_status;
    const char* says; // part of standard error ("" for none)
};

TEST_F(ToolTest, MessagesNameTheFileAndTheCause)
{
    const std::string sample = SAMPLE_PROFILE;
    const MessageCase cases[] = {
        {"set into a missing section",
         SAMPLE_PROFILE,
         {"set", "DUX.INI", "NOSUCH", "k", "v"},
         2,
         "(no section [NOSUCH])"},
        {"a comment key",
         SAMPLE_PROFILE,
         {"set", "DUX.INI", "GENERAL", ";c", "1"},
         2,
         "the key \";c\" could not be read back as a key"},
        {"a key with = inside",
         SAMPLE_PROFILE,
         {"set", "DUX.INI", "GENERAL", "a=b", "1"},
         2,
         "the key \"a=b\" could not be read back as a key"},
        {"a key beginning with a blank",
         SAMPLE_PROFILE,
         {"set", "DUX.INI", "GENERAL", " k", "1"},
         2,
         "could not be read back as a key"},
        {"a key of blanks",
         SAMPLE_PROFILE,
         {"set", "DUX.INI", "GENERAL", "  ", "1"},
         2,
         "could not be read back as a key"},
        {"a key line before the first header",
         "Version=1.0\n[A]\n",
         {"dump", "DUX.INI"},
         2,
         "a key line stands before the first section header"},
        {"get of a missing key",
         SAMPLE_PROFILE,
         {"get", "DUX.INI", "GENERAL", "Nope"},
         1,
         "(no key Nope in section [GENERAL])"},
        {"get in a missing section",
         SAMPLE_PROFILE,
         {"get", "DUX.INI", "NOSUCH", "Nope"},
         1,
         "(no section [NOSUCH])"},
        {"delete-key of a missing key is done",
         SAMPLE_PROFILE,
         {"delete-key", "DUX.INI", "GENERAL", "Nope"},
         0,
         ""},
        {"delete-key in a missing section",
         SAMPLE_PROFILE,
         {"delete-key", "DUX.INI", "NOSUCH", "k"},
         1,
         "(no section [NOSUCH])"},
        {"has-key says no by its status alone",
         SAMPLE_PROFILE,
         {"has-key", "DUX.INI", "GENERAL", "Nope"},
         1,
         ""},
        {"a save that would reach the size limit",
         nullptr,
         {"set", "DUX.INI", "A", "k", "v"},
         2,
         "the text to be saved would be 65,500 bytes or longer; nothing was written"},
    };
    // For the case without a file, the text is 4 + 33,000 = 33,004 bytes and loads. Saved with CR
    // LF it would be 5 bytes for the header, 66,000 for the empty lines, 5 for the new key line
    // and 1 for Ctrl-Z: 66,011, past the limit of 65,500.
    for (const MessageCase& c : cases) {
        // LF lines become CR LF on a rewrite: 33,000 of them reach the limit.
        std::string text = c.file ? c.file : "[A]\n" + std::string(33000, '\n');
        put_file(at("DUX.INI"), text);
        std::vector<const char*> args = c.args;
        ToolRun r;
        // tool() takes an initializer_list, which cannot be made from a vector at run time, so
        // each argument count is spelled out. The default branch reads args[4] and therefore needs
        // five arguments.
        switch (args.size()) {
        case 2:
            r = tool({args[0], args[1]});
            break;
        case 4:
            r = tool({args[0], args[1], args[2], args[3]});
            break;
        default:
            r = tool({args[0], args[1], args[2], args[3], args[4]});
            break;
        }
        EXPECT_EQ(r.exit_status, c.exit_status) << c.label;
        // An empty text needs its own branch, because find("") succeeds in any string and would
        // let unexpected output pass.
        if (c.says[0] == '\0') {
            EXPECT_EQ(r.err, "") << c.label;
        } else {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << c.label << ": " << r.err;
            // rfind with position 0 can match only at the start, so this checks a prefix.
            EXPECT_EQ(r.err.rfind("profile-tool: ", 0), 0u) << c.label;
            EXPECT_NE(r.err.find("DUX.INI: "), std::string::npos) << c.label;
        }
        // This also holds for the one case that exits with 0: deleting a missing key changes
        // nothing, so there is neither a rewrite nor a backup. EXPECT_TRUE keeps a mismatch from
        // printing thousands of lines.
        EXPECT_TRUE(get_file(at("DUX.INI")) == text) << c.label; // failures write nothing
        EXPECT_FALSE(file_exists(at("DUX.bak"))) << c.label;
    }

    // A lock held elsewhere and a read-only file: the same status, two causes.
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    {
        // hold() returns once the child has the lock, so the tool cannot start too early. The
        // destructor kills the child and waits for it at the end of this block, which frees the
        // lock before the read-only check.
        LockHolder holder;
        ASSERT_TRUE(holder.hold(at("DUX.INI")));
        // Baud is not in [GENERAL], so a lookup would end with status 1. Status 2 shows that the
        // file was refused before any lookup.
        ToolRun r = tool({"get", "DUX.INI", "GENERAL", "Baud"});
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_NE(r.err.find("PROFILE_OPEN_ERROR (-7)"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("locked by another program"), std::string::npos) << r.err;
    }
    // Even get, which writes nothing, refuses a file it may not write to.
    ASSERT_EQ(chmod(at("DUX.INI").c_str(), 0444), 0);
    ToolRun r = tool({"get", "DUX.INI", "GENERAL", "Baud"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
}

// A failure that is not the profile's own names what failed: the backup by
// its full name, a profile that is no regular file, a key holding a control
// byte as it is, and standard output.
enum CauseSetup { BACKUP_IS_DIRECTORY, BACKUP_IS_PROFILE, PROFILE_IS_FIFO, CONTROL_BYTE };

struct CauseCase {
    const char* label;
    CauseSetup setup;
    // Serves both as the tool's argument and as the name of what the test creates.
    const char* file; // the profile's name
    // The match includes the directory, so the message has to give the full path of the thing that
    // failed, which may be the backup and not the profile.
    const char* says; // part of standard error, after the test's directory and "/"
};

// "SET.bak" is its own backup because the backup's name replaces the extension with "bak", which
// gives the same name again.
static const CauseCase CAUSE_CASES[] = {
    {"a directory named like the backup", BACKUP_IS_DIRECTORY, "DUX.INI",
     "DUX.bak: Is a directory; nothing was written"},
    {"a profile that would be its own backup", BACKUP_IS_PROFILE, "SET.bak",
     "SET.bak: that is the file itself; nothing was written"},
    {"a FIFO named like the profile", PROFILE_IS_FIFO, "DUX.INI",
     "DUX.INI: PROFILE_OPEN_ERROR (-7): the file could not be opened or measured (not a regular "
     "file)"},
    {"a control byte in a refused key", CONTROL_BYTE, "DUX.INI",
     "DUX.INI: PROFILE_ERROR (-3): no such section to update, or not a valid profile (the key "
     "\"\\x01k\" could not be read back as a key)"},
};

TEST_F(ToolTest, CausesNameWhatFailed)
{
    for (const CauseCase& c : CAUSE_CASES) {
        // The star stands outside the quotes so that the shell expands it. This clears the
        // previous case's directory or FIFO, which would otherwise get in the way of the next
        // setup. With nothing to match, rm -f still succeeds, as on the first pass.
        std::string cmd = "rm -rf '" + dir + "'/*";
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::string file = at(c.file);
        if (c.setup == PROFILE_IS_FIFO) {
            ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        } else {
            put_file(file, SAMPLE_PROFILE);
        }
        if (c.setup == BACKUP_IS_DIRECTORY) {
            make_dir("DUX.bak");
        }
        // The escape \x01 ends before the k, which is no hex digit. The other setups use the plain
        // key "k", so that their own obstacle is the sole cause of failure.
        ToolRun r = tool({"set", c.file, "GENERAL", c.setup == CONTROL_BYTE ? "\x01k" : "k", "v"});
        EXPECT_EQ(r.exit_status, 2) << c.label;
        EXPECT_NE(r.err.find(dir + "/" + c.says), std::string::npos) << c.label << ": " << r.err;
        // Reading the FIFO here would block, since no process has it open for writing.
        if (c.setup != PROFILE_IS_FIFO) {
            EXPECT_EQ(get_file(file), SAMPLE_PROFILE) << c.label;
        }
    }

    // Output that cannot be written is said as such, not as a failed save.
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    // These runs go through the shell because tool() sends standard output to a regular file.
    // Writing to /dev/full fails with "No space left on device", and the same message is expected
    // whether the text is a value, a dump or the help.
    for (const char* args : {"get DUX.INI GENERAL OnErrorDo", "dump DUX.INI", "--help"}) {
        std::string cmd = std::string("'") + PROFILE_TOOL_PATH + "' " + args + " > /dev/full 2> '" +
                          at(".err") + "'";
        int status = system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args;
        EXPECT_EQ(get_file(at(".err")), "profile-tool: standard output: No space left on device\n")
            << args;
    }
}

TEST_F(ToolTest, FileFoundElsewhereIsNamedOnStandardError)
{
    std::string a = make_dir("a"), work = make_dir("work");
    put_file(a + "/DUX.INI", SAMPLE_PROFILE);
    setenv("DUXPATH", a.c_str(), 1);
    // The new current directory has no DUX.INI, so the search has to go on to DUXPATH.
    ASSERT_EQ(chdir(work.c_str()), 0);
    ToolRun r = tool({"get", "DUX.INI", "GENERAL", "OnErrorDo"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "Ask\n");
    // The path on standard error is information, not a failure: the status is 0 and standard
    // output holds the value alone.
    EXPECT_EQ(r.err, a + "/DUX.INI\n");
    // DUXPATH is still set, but a file in the current directory comes first, and then no path is
    // reported.
    put_file(work + "/DUX.INI", SAMPLE_PROFILE);
    EXPECT_EQ(tool({"get", "DUX.INI", "GENERAL", "OnErrorDo"}).err, "");
}

TEST_F(ToolTest, WrongArgumentsGiveTheUsage)
{
    // With a valid profile in place, a refusal can come only from the arguments.
    put_file(at("DUX.INI"), SAMPLE_PROFILE);
    // The first element spells out its type because the element type cannot be deduced from nested
    // braces alone. It is also the case of no arguments. The others cover an unknown operation,
    // too few and too many arguments, and an option that merely begins like --version.
    for (auto args : {std::initializer_list<const char*>{},
                      {"frobnicate", "DUX.INI"},
                      {"get", "DUX.INI", "GENERAL"},
                      {"dump", "DUX.INI", "extra"},
                      {"sections"},
                      {"keys", "DUX.INI"},
                      {"--help", "extra"},
                      {"--versions"}}) {
        ToolRun r = tool(args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err.rfind("usage: profile-tool ", 0), 0u) << r.err;
    }
}

TEST_F(ToolTest, HelpAndVersionGoToStandardOutput)
{
    ToolRun r = tool({"--help"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // Help that was asked for goes to standard output with status 0, while the same opening words
    // go to standard error with status 2 after wrong arguments.
    EXPECT_EQ(r.out.rfind("usage: profile-tool ", 0), 0u) << r.out;
    // The newline and two blanks tie each name to the start of its own line, so a mention
    // elsewhere in the text does not count.
    for (const char* op : {"get", "set", "delete-key", "add-section", "delete-section",
                           "has-section", "has-key", "sections", "keys", "dump"})
        EXPECT_NE(r.out.find(std::string("\n  ") + op + " FILE"), std::string::npos) << op;
    r = tool({"--version"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // The version is joined to its neighbours at compile time, so the macro has to expand to a
    // string literal.
    EXPECT_EQ(r.out, "profile-tool " VUDEVOR_VERSION "\n");
}

TEST_F(ToolTest, SectionsAndKeysListInFileOrder)
{
    // A "[]" header and the trailing lines (sections without a name, which
    // no lookup reaches), names with blanks and capitals as written, a
    // repeated section, notes.
    const std::string text = "; head\r\n[]\r\nk=v\r\n[Plotter Communication]\r\n"
                             "; the port\r\nPort = COM1\r\nBAUD=9600\r\nport2=x\r\n"
                             "[general]\r\nA=1\r\n[GENERAL]\r\nB=2\r\n; tail\r\n";
    put_file(at("DUX.INI"), text);
    ToolRun r = tool({"sections", "DUX.INI"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // The "[]" header and the nameless end section are left out, while both spellings of the
    // repeated section are listed.
    EXPECT_EQ(r.out, "Plotter Communication\ngeneral\nGENERAL\n");

    // Blanks in the requested name do not matter, not even two in a row. The empty name gives
    // status 1 although the file has a "[]" header with a key.
    struct {
        const char* section;
        int exit_status;
        const char* out;
    } cases[] = {
        {"PLOTTERCOMMUNICATION", 0, "Port\nBAUD\nport2\n"},
        {"plotter  communication", 0, "Port\nBAUD\nport2\n"},
        {"General", 0, "A\n"}, // the first of two sections of that name, as lookups take
        {"", 1, ""},
        {"nosuch", 1, ""},
    };
    for (const auto& c : cases) {
        r = tool({"keys", "DUX.INI", c.section});
        EXPECT_EQ(r.exit_status, c.exit_status) << c.section;
        EXPECT_EQ(r.out, c.out) << c.section;
        // A missing section is told by the status alone, unlike get, which explains it on standard
        // error.
        EXPECT_EQ(r.err, "") << c.section;
    }
    EXPECT_EQ(get_file(at("DUX.INI")), text);
    EXPECT_FALSE(file_exists(at("DUX.bak")));
}

} // namespace
