// Start-up and the end of the program, in forked runs of WinMain on the
// headless presenter: the switches and redirection, the parameters dialog,
// the start-up failures, the close request with and without a handler, the
// exit handler with and without "/WAITONEXIT", and the cascade.
#include "tests/console/shell_support.h"

#include <stdlib.h>
#include <sys/stat.h>

namespace
{

// The program path every run uses, in a directory of its own.
TempDir run_dir;
std::string program_path()
{
    return run_dir.file("shellprog");
}

// The program path goes in front because it takes the place of argv[0]; the vector is a copy, so
// the caller's list stays as it was.
std::vector<std::string> with_program(std::vector<std::string> args)
{
    args.insert(args.begin(), program_path());
    return args;
}

// Lines the default body prints for ARGS after the program (rows, wait flag).
std::string arguments_text(const std::vector<std::string>& args, int rows, int wait)
{
    // The count includes the program, so one argument gives argc=2 and its line is numbered
    // argv[1].
    std::string text = "argc=" + std::to_string(args.size() + 1) + "\n";
    for (size_t i = 0; i < args.size(); i++)
        text += "argv[" + std::to_string(i + 1) + "]=[" + args[i] + "]\n";
    // Everything is one block of text, so a search for it also fails when an extra argument is
    // printed between the last expected one and the rows line.
    return text + "rows=" + std::to_string(rows) + "\nwait=" + std::to_string(wait) + "\n";
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    // The search moves on by one character, not by the length of the part, so overlapping matches
    // count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// ---- Switches ------------------------------------------------------------------------

struct SwitchCase {
    std::vector<std::string> args;
    // Expected arguments after the console has removed its switches; a switch it does not take
    // must be listed here too.
    std::vector<std::string> left; // what reaches main after the program
    int rows;
    int wait;
};

TEST(Switches, TakenOutBeforeMain)
{
    // Case does not matter, but the whole word must match. Only the first of the line-count
    // switches is taken, and likewise only the first wait switch; a later one reaches main as an
    // ordinary argument.
    SwitchCase cases[] = {
        {{}, {}, 25, 0},
        {{"/50LINES"}, {}, 50, 0},
        {{"/43lines", "x"}, {"x"}, 43, 0},
        {{"a", "/25Lines"}, {"a"}, 25, 0},
        {{"/50LINES", "/25LINES"}, {"/25LINES"}, 50, 0},
        {{"/waitonexit"}, {}, 25, 1},
        {{"/WAITONEXITX"}, {"/WAITONEXITX"}, 25, 0},
        {{"/WaitOnExit", "/WAITONEXIT"}, {"/WAITONEXIT"}, 25, 1},
        {{"/50LINESX", "/PROMPTPARAMS"}, {"/50LINESX", "/PROMPTPARAMS"}, 25, 0},
    };
    for (const SwitchCase& c : cases) {
        // The "k" is the key that ends the closing wait. Without it the runs with the wait switch
        // would reach the end of the input and return 3.
        HarnessRun run = HarnessRunWinMain(with_program(c.args), "k");
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(0, run.exit_code) << label;
        EXPECT_TRUE(contains(run.transcript, arguments_text(c.left, c.rows, c.wait)))
            << label << "\n"
            << run.transcript;
        EXPECT_EQ(c.wait == 1, contains(run.transcript, "Press any key to continue.")) << label;
    }
}

// ---- Redirection ---------------------------------------------------------------------

struct RedirectCase {
    std::vector<std::string> args; // "@" stands for the directory
    std::string file;
    std::string before; // the file's content before the run ("" : missing)
    bool append;
    std::vector<std::string> left;
};

// Replaces only the first '@', which is enough for the one path an argument holds.
std::string expand(const std::string& arg, const std::string& directory)
{
    std::string out = arg;
    size_t at = out.find('@');
    if (at != std::string::npos)
        out.replace(at, 1, directory);
    return out;
}

TEST(Redirection, EveryForm)
{
    // The sign may stand alone, with the file name in the next argument, or be joined to it. Text
    // before the sign is dropped with it, so "x>@/out.txt" leaves only "y", and three signs append
    // as two do.
    RedirectCase cases[] = {
        {{">@/out.txt"}, "out.txt", "old text\n", false, {}},
        {{">", "@/out.txt", "z"}, "out.txt", "old text\n", false, {"z"}},
        {{"a", ">>@/log.txt"}, "log.txt", "kept\n", true, {"a"}},
        {{">>", "@/log.txt"}, "log.txt", "kept\n", true, {}},
        {{">>>@/log.txt"}, "log.txt", "kept\n", true, {}},
        {{"x>@/out.txt", "y"}, "out.txt", "", false, {"y"}},
        {{">>@/new.txt"}, "new.txt", "", true, {}},
    };
    for (const RedirectCase& c : cases) {
        // A new directory for each case, so a file written by an earlier row cannot pass for this
        // row's old content.
        TempDir files;
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(expand(a, files.path));
        if (!c.before.empty())
            write_file(files.file(c.file), c.before);
        HarnessRun run = HarnessRunWinMain(with_program(args), "");
        EXPECT_EQ(0, run.exit_code) << c.args[0];
        // Appending keeps the old text in front of the new output, so "kept\n" is followed by the
        // argc line; a single sign replaces the content.
        std::string expected = (c.append ? c.before : "") + arguments_text(c.left, 25, 0);
        EXPECT_EQ(expected, read_file(files.file(c.file))) << c.args[0];
        EXPECT_FALSE(contains(run.transcript, "argc=")) << c.args[0];
        EXPECT_FALSE(contains(run.errors, "Redirection file not open")) << c.args[0];
    }
}

TEST(Redirection, AloneAsTheLastArgumentIsDroppedAndReported)
{
    for (const char* sign : {">", ">>"}) {
        HarnessRun run = HarnessRunWinMain(with_program({"a", sign}), "");
        EXPECT_EQ(0, run.exit_code);
        // A missing file name is reported but does not stop the start: main still runs, gets "a"
        // and prints to the window.
        EXPECT_TRUE(contains(run.errors, "ERROR: Redirection file not open")) << run.errors;
        EXPECT_TRUE(contains(run.transcript, arguments_text({"a"}, 25, 0))) << run.transcript;
    }
}

TEST(Redirection, ReadOnlyFileIsRefusedAndOutputStaysInTheWindow)
{
    TempDir files;
    // Mode 0444 leaves the file readable so that the test can check its content was not touched.
    write_file(files.file("ro.txt"), "precious\n", 0444);
    HarnessRun run = HarnessRunWinMain(with_program({">" + files.file("ro.txt")}), "");
    EXPECT_EQ(0, run.exit_code);
    EXPECT_TRUE(contains(run.errors, "ERROR: Redirection file not open"));
    EXPECT_EQ("precious\n", read_file(files.file("ro.txt")));
    EXPECT_TRUE(contains(run.transcript, arguments_text({}, 25, 0)));
}

// ---- The parameters dialog -------------------------------------------------------------

TEST(PromptParameters, TypedWordsFollowTheArguments)
{
    // Return accepts the typed line and Esc (\x1b) drops it. Quotes keep blanks and can make an
    // empty word, and an unclosed quote runs to the end. Typed words come after the given
    // arguments even if the switch was first. A typed ">f" or "/50LINES" stays a plain word, while
    // a typed "/WAITONEXIT" is still taken, which is why that row ends with the key "k".
    struct {
        std::vector<std::string> args;
        std::string typed;
        std::vector<std::string> left;
        int wait;
    } cases[] = {
        {{"x", "/PROMPTPARAM"}, "a \"b c\" d\r", {"x", "a", "b c", "d"}, 0},
        {{"/promptparam", "x"}, "\"b\"\r", {"x", "b"}, 0},
        {{"x", "/PROMPTPARAM"}, "\r", {"x"}, 0},
        {{"/PROMPTPARAM"}, "\"b   c\" \"d e\r", {"b   c", "d e"}, 0},
        {{"/PROMPTPARAM"}, "\"\" >f /50LINES\r", {"", ">f", "/50LINES"}, 0},
        {{"/PROMPTPARAM"}, "y /WAITONEXIT\rk", {"y"}, 1},
        {{"x", "/PROMPTPARAM"}, "a b\x1b", {"x"}, 0},
    };
    for (const auto& c : cases) {
        HarnessRun run = HarnessRunWinMain(with_program(c.args), c.typed);
        EXPECT_EQ(0, run.exit_code) << c.typed;
        EXPECT_TRUE(contains(run.transcript, arguments_text(c.left, 25, c.wait))) << c.typed << "\n"
                                                                                  << run.transcript;
    }
}

TEST(PromptParameters, VectorStopsAtItsLastEntry)
{
    std::vector<std::string> args;
    for (int i = 1; i <= 70; i++)
        args.push_back("w" + std::to_string(i));
    args.push_back("/PROMPTPARAM");
    HarnessRun run = HarnessRunWinMain(with_program(args), "typed more\r");
    EXPECT_EQ(0, run.exit_code);
    // The program and w1 to w62 make 63 entries; w63 to w70 and the two typed words are dropped
    // without an error.
    EXPECT_TRUE(contains(run.transcript, "argc=63\n")) << run.transcript;
    // The rows line directly after argv[62] shows that main printed no further argument.
    EXPECT_TRUE(contains(run.transcript, "argv[62]=[w62]\nrows=25")) << run.transcript;
}

// ---- Start-up failures -------------------------------------------------------------------

// Registered before WinMain, so it runs after every handler of the console:
// reports on standard error what the end left behind.
void report_after_end()
{
    ConsoleState* state = console_state(GetCurrentTask());
    // RemoveFontResource succeeds only if the font is still registered, so fonts=0 means that the
    // console had already removed it.
    fprintf(stderr, "after: hwnd=%d screen=%d fonts=%d\n", state->hwnd != nullptr,
            state->screen != nullptr, RemoveFontResource("dosapp.fon") ? 1 : 0);
}

void fail_text_block()
{
    atexit(report_after_end);
    // No allocation may succeed, so the first one, for the text buffer, fails.
    HarnessFailGlobalAllocAfter(0);
}
void fail_ring_block()
{
    atexit(report_after_end);
    // One allocation succeeds and the second, for the type-ahead ring, fails, so this case also
    // covers giving back a text buffer already made. The number depends on the order in which
    // start-up allocates.
    HarnessFailGlobalAllocAfter(1);
}
void fail_window()
{
    atexit(report_after_end);
    HarnessFailNextCreateWindow();
}

TEST(StartupFailure, EndsWithExitCodeOneWithoutMain)
{
    struct {
        void (*before)(void);
        const char* message;
    } cases[] = {
        {fail_text_block, "ERROR: Could not allocate\nconsole I/O buffer"},
        {fail_ring_block, "ERROR: Could not allocate\ntype ahead buffer"},
        {fail_window, "ERROR: Cannot create window"},
    };
    for (const auto& c : cases) {
        HarnessRun run = HarnessRunWinMain(with_program({}), "", false, HarnessOptions(), c.before);
        EXPECT_EQ(1, run.exit_code) << c.message;
        EXPECT_TRUE(contains(run.errors, c.message)) << run.errors;
        // The argc line comes from the default body, so its absence shows that main was never
        // entered.
        EXPECT_FALSE(contains(run.transcript, "argc=")) << c.message;
        EXPECT_TRUE(contains(run.errors, "after: hwnd=0 screen=0 fonts=0")) << run.errors;
    }
}

// ---- The end of the program ----------------------------------------------------------------

int echo_keys(int, char**)
{
    // The loop has no end of its own; a run with this body ends only through a close request.
    print_formatted("echoing\n");
    for (;;)
        print_formatted("key %d\n", get_key());
}

void close_without_handler()
{
    atexit(report_after_end);
    test_body = echo_keys;
}

TEST(Close, WithoutHandlerDestroysTheWindowOnceAndEndsWithThree)
{
    // \x03 is Ctrl+C. The two z keys after it (122) must never be read, because the request ends
    // the run first.
    HarnessRun run = HarnessRunWinMain(with_program({}), "ab\x03zz", false, HarnessOptions(),
                                       close_without_handler);
    EXPECT_EQ(3, run.exit_code);
    EXPECT_EQ(1, count_of(run.transcript, "echoing\nkey 97\nkey 98\n")) << run.transcript;
    EXPECT_FALSE(contains(run.transcript, "key 122"));
    EXPECT_TRUE(contains(run.errors, "after: hwnd=0 screen=0 fonts=0")) << run.errors;
}

int close_count;
void count_close(WORD signal_number)
{
    // Does not install itself again, so it takes one request and the next finds no handler. The
    // counter starts at 0 in each run because only forked children change it.
    close_count++;
    print_formatted("caught %d (%d)\n", signal_number, close_count);
}

int echo_keys_with_handler(int argc, char** argv)
{
    set_interrupt_handler(2, count_close);
    return echo_keys(argc, argv);
}

void close_with_handler()
{
    atexit(report_after_end);
    test_body = echo_keys_with_handler;
}

TEST(Close, HandlerTakesTheFirstRequestTheSecondEnds)
{
    // The literals are split because a hex escape takes every hex digit after it: "\x03b" would be
    // one character, not Ctrl+C and then b.
    HarnessRun run = HarnessRunWinMain(with_program({}),
                                       "a\x03"
                                       "b\x03"
                                       "c",
                                       false, HarnessOptions(), close_with_handler);
    EXPECT_EQ(3, run.exit_code);
    // The first Ctrl+C comes between a (97) and b (98) and the key wait goes on after the handler;
    // the second ends the run before c (99) is read.
    EXPECT_TRUE(contains(run.transcript, "key 97\ncaught 2 (1)\nkey 98\n")) << run.transcript;
    EXPECT_FALSE(contains(run.transcript, "caught 2 (2)"));
    EXPECT_FALSE(contains(run.transcript, "key 99"));
    EXPECT_TRUE(contains(run.errors, "after: hwnd=0 screen=0 fonts=0")) << run.errors;
}

int install_handler_and_return(int, char**)
{
    set_interrupt_handler(2, count_close);
    return 0;
}

void close_with_handler_and_return()
{
    test_body = install_handler_and_return;
}

int return_five(int, char**)
{
    print_formatted("done\n");
    return 5;
}

// Types three keys before main returns, as if the user typed ahead.
int type_ahead_and_return(int, char**)
{
    // The keys are posted but not pumped here, so they are still waiting when main returns and the
    // closing wait begins.
    print_formatted("typed ahead\n");
    for (int i = 0; i < 3; i++)
        HarnessPostKey(HarnessKey('A', 30, 0, 'a'));
    return 0;
}

void body_return_five()
{
    atexit(report_after_end);
    test_body = return_five;
}
void body_type_ahead()
{
    atexit(report_after_end);
    test_body = type_ahead_and_return;
}

TEST(Shutdown, WithoutWaitTheWindowGoesWhenMainReturns)
{
    HarnessRun run =
        HarnessRunWinMain(with_program({}), "k", false, HarnessOptions(), body_return_five);
    EXPECT_EQ(5, run.exit_code);
    EXPECT_TRUE(contains(run.transcript, "done"));
    // The input holds a "k", but without the switch nothing waits for it, and main's own 5 is the
    // exit code.
    EXPECT_FALSE(contains(run.transcript, "Press any key"));
    EXPECT_TRUE(contains(run.errors, "after: hwnd=0 screen=0 fonts=0")) << run.errors;
}

TEST(Shutdown, WaitIgnoresKeysTypedBeforeThePrompt)
{
    HarnessRun run = HarnessRunWinMain(with_program({"/WAITONEXIT"}), "z", false, HarnessOptions(),
                                       body_type_ahead);
    EXPECT_EQ(0, run.exit_code);
    EXPECT_TRUE(contains(run.transcript, "typed ahead\n\nPress any key to continue.\n"))
        << run.transcript;
    EXPECT_TRUE(contains(run.errors, "after: hwnd=0 screen=0 fonts=0")) << run.errors;
}

TEST(Shutdown, InputEndingBeforeTheLastKeyEndsWithThreeAndAFullTranscript)
{
    // With no key in the input, only the three typed ahead could end the wait. If one of them did,
    // the code would be 0, so 3 shows that they were thrown away.
    HarnessRun run = HarnessRunWinMain(with_program({"/WAITONEXIT"}), "", false, HarnessOptions(),
                                       body_type_ahead);
    EXPECT_EQ(3, run.exit_code);
    EXPECT_TRUE(contains(run.transcript, "typed ahead\n\nPress any key to continue.\n"))
        << run.transcript;
    EXPECT_EQ(1, count_of(run.transcript, "typed ahead"));
    // The end came through the at-once exit: no handler ran after the close.
    EXPECT_FALSE(contains(run.errors, "after:")) << run.errors;
}

// The application's own exit handler waits for a key after main returned.
void wait_in_exit_handler()
{
    print_formatted("exit handler waits\n");
    print_formatted("got %d\n", get_key());
}

int register_waiting_handler(int, char**)
{
    // Exit handlers run in reverse order of registration. This one is registered after the console
    // started, so it runs before the console's own and still has a window to wait in.
    atexit(wait_in_exit_handler);
    set_interrupt_handler(2, count_close);
    return 0;
}

void body_waiting_handler()
{
    atexit(report_after_end);
    test_body = register_waiting_handler;
}

TEST(Close, WhileTheProgramEndsEndsAtOnceWithThree)
{
    // The handler installed by main takes the first request; the next comes
    // after exit has begun and ends the process at once.
    HarnessRun run =
        HarnessRunWinMain(with_program({}), "", false, HarnessOptions(), body_waiting_handler);
    EXPECT_EQ(3, run.exit_code);
    EXPECT_TRUE(contains(run.transcript, "exit handler waits\ncaught 2 (1)\n")) << run.transcript;
    // The handler returns into the same get_key call, which goes on waiting, so the line after it
    // is never printed.
    EXPECT_FALSE(contains(run.transcript, "got "));
    EXPECT_FALSE(contains(run.errors, "after:")) << run.errors;
}

TEST(Shutdown, WaitRemovesTheInterruptHandler)
{
    HarnessRun run = HarnessRunWinMain(with_program({"/WAITONEXIT"}), "", false, HarnessOptions(),
                                       close_with_handler_and_return);
    // Main left a handler installed. Had it survived into the closing wait, the request at the end
    // of the input would have printed "caught 2 (1)" first.
    EXPECT_EQ(3, run.exit_code);
    EXPECT_TRUE(contains(run.transcript, "Press any key to continue.")) << run.transcript;
    EXPECT_FALSE(contains(run.transcript, "caught"));
}

// ---- Cascade ---------------------------------------------------------------------------------

int print_window_origin(int, char**)
{
    RECT r;
    GetWindowRect(console_window(), &r);
    // The caption height is printed by the run itself, so the test compares the origin with the
    // value that run used.
    print_formatted("origin %d %d caption %d\n", (int)r.left, (int)r.top,
                    GetSystemMetrics(SM_CYCAPTION));
    return 0;
}
void body_origin()
{
    test_body = print_window_origin;
}
// A second instance finds the classes its first instance registered; the fresh
// desktop of a run has none, so the hook registers the program's class first.
void second_instance_origin()
{
    register_console_class(current_instance(), program_file_name(program_path().c_str()));
    test_body = print_window_origin;
}

TEST(Cascade, PreviousInstanceMovesTheWindow)
{
    // The runs share one program path, so an .ini file left by an earlier one could place the
    // window; it is removed before each of the first two runs.
    remove((program_path() + ".ini").c_str());
    HarnessRun first =
        HarnessRunWinMain(with_program({}), "", false, HarnessOptions(), body_origin);
    EXPECT_TRUE(contains(first.transcript, "origin 0 0 ")) << first.transcript;
    remove((program_path() + ".ini").c_str());
    // The argument true tells WinMain that there is a previous instance, the only difference from
    // the first run besides the hook.
    HarnessRun second =
        HarnessRunWinMain(with_program({}), "", true, HarnessOptions(), second_instance_origin);
    // The values start at -1 so that a line sscanf cannot read fails the checks below.
    int left = -1, top = -1, caption = -1;
    size_t at = second.transcript.find("origin ");
    ASSERT_NE(std::string::npos, at) << second.transcript << second.errors;
    sscanf(second.transcript.c_str() + at, "origin %d %d caption %d", &left, &top, &caption);
    // With a caption height of 0 the two comparisons below would also hold for a window that had
    // not moved.
    EXPECT_GT(caption, 0);
    EXPECT_EQ(caption, left);
    EXPECT_EQ(caption, top);

    // Past a quarter of the screen the cascade starts again at an eighth.
    write_file(program_path() + ".ini", "[TERMPANE Window]\nLeft=500\nTop=250\n");
    // The expected origin is an eighth of a 1024 by 768 screen: 128 and 96. The saved 500 and 250
    // both lie beyond its quarter, 256 and 192, so both coordinates start again.
    HarnessRun far =
        HarnessRunWinMain(with_program({}), "", true, HarnessOptions(), second_instance_origin);
    EXPECT_TRUE(contains(far.transcript, "origin 128 96 ")) << far.transcript;
    remove((program_path() + ".ini").c_str());
}

} // namespace
