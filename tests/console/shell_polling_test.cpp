// Programs that poll instead of waiting, and the odd ways a run ends, in
// forked runs of WinMain on the headless presenter: a polling program gets
// its keys and then its close requests; output never takes keys early; an
// interrupt handler that installs itself again cannot keep a run alive; exit
// called by the program with a handler of its own that pumps; and a wait for
// a key once the window is gone. Every run has an alarm, so a run that would
// never end fails as "ended by SIGALRM" instead of hanging the test.
#include "tests/console/shell_support.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

namespace
{

// Seconds a run may take before its alarm ends it.
const unsigned RUN_SECONDS = 10;

TempDir run_dir;
std::vector<std::string> program_args(std::vector<std::string> more = {})
{
    more.insert(more.begin(), run_dir.file("pollprog"));
    return more;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// Registered before WinMain, so it runs after every handler of the console.
void report_after_end()
{
    ConsoleState* state = console_state(GetCurrentTask());
    fprintf(stderr, "after: hwnd=%d screen=%d\n", state->hwnd != nullptr, state->screen != nullptr);
}

// The body of the next run, set in the child by the before hook.
int (*next_body)(int, char**);
void arm_and_report()
{
    alarm(RUN_SECONDS);
    atexit(report_after_end);
    test_body = next_body;
}

HarnessRun run(int (*body)(int, char**), const std::string& input,
               std::vector<std::string> args = {})
{
    next_body = body;
    return HarnessRunWinMain(program_args(args), input, false, HarnessOptions(), arm_and_report);
}

// ---- Programs that poll ---------------------------------------------------------------

// Prints each key that key_ready reports, never waiting.
int poll_keys(int, char**)
{
    print_formatted("polling\n");
    for (;;)
        if (key_ready())
            print_formatted("key %d\n", get_key());
}

// The same with output between the looks: a dot after every look.
int poll_keys_printing(int, char**)
{
    print_formatted("polling\n");
    for (;;) {
        if (key_ready())
            print_formatted("\nkey %d\n", get_key());
        put_char('.');
    }
}

// A counter drawn in one place before every look: the writes never pump,
// so every look follows drawing. Keys go on the rows below it.
int poll_keys_counting_in_place(int, char**)
{
    SHORT key_row = 3;
    for (unsigned n = 0;; n++) {
        move_cursor(1, 1);
        put_char('0' + (int)(n % 10));
        if (key_ready()) {
            move_cursor(key_row++, 1);
            print_formatted("key %d", get_key());
        }
    }
}

// Its own PeekMessage loop, without the console's calls, until the ring has
// a byte; then reads it.
int peek_loop(int, char**)
{
    print_formatted("polling\n");
    for (;;) {
        MSG msg;
        if (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            continue;
        }
        ConsoleState* state = console_state(GetCurrentTask());
        if (state->typeahead_in != state->typeahead_out)
            print_formatted("key %d\n", get_key());
    }
}

TEST(Polling, APollingProgramGetsItsKeysThenTheCloseRequest)
{
    struct {
        const char* name;
        int (*body)(int, char**);
    } cases[] = {
        {"key_ready", poll_keys},
        {"key_ready with output", poll_keys_printing},
        {"key_ready after a counter drawn in place", poll_keys_counting_in_place},
        {"PeekMessage", peek_loop},
    };
    for (const auto& c : cases) {
        HarnessRun r = run(c.body, "ab\x1b");
        EXPECT_EQ(3, r.exit_code) << c.name;
        EXPECT_TRUE(contains(r.transcript, "key 97\n")) << c.name << "\n" << r.transcript;
        size_t a = r.transcript.find("key 97\n"), b = r.transcript.find("key 98\n"),
               esc = r.transcript.find("key 27\n");
        EXPECT_TRUE(a < b && b < esc && esc != std::string::npos) << c.name << "\n" << r.transcript;
        EXPECT_TRUE(contains(r.errors, "after: hwnd=0 screen=0")) << c.name << r.errors;
    }
}

TEST(Polling, TheSameInputGivesTheSameRun)
{
    HarnessRun first = run(poll_keys_printing, "xyz");
    HarnessRun second = run(poll_keys_printing, "xyz");
    EXPECT_EQ(3, first.exit_code);
    EXPECT_EQ(first.transcript, second.transcript);
}

// Prints many lines (pumping after each, scrolling) before it reads any key,
// then echoes every key until Esc.
int print_then_read(int, char**)
{
    for (int i = 0; i < 3000; i++)
        print_formatted("line %d\n", i);
    for (;;) {
        int key = get_key();
        if (key == 27)
            return 0;
        print_formatted("key %c\n", key);
    }
}

TEST(Polling, OutputNeverTakesKeysEarly)
{
    // More keys than the ring holds: taken during the output, they would
    // overfill it (beeps, lost keys).
    std::string keys;
    for (int i = 0; i < 300; i++)
        keys += (char)('a' + i % 26);
    HarnessRun r = run(print_then_read, keys + "\x1b");
    EXPECT_EQ(0, r.exit_code) << r.errors;
    std::string expected;
    for (char k : keys)
        expected += std::string("key ") + k + "\n";
    EXPECT_TRUE(contains(r.transcript, "line 2999\n" + expected)) << r.transcript.size();
}

// Prints many lines and returns.
int print_and_return(int, char**)
{
    for (int i = 0; i < 3000; i++)
        print_formatted("line %d\n", i);
    return 0;
}

TEST(Polling, OutputBeforeTheClosingWaitTakesNoKey)
{
    // A key taken during the output would be thrown away with the typed-ahead
    // keys when the closing wait begins; then the input ends the wait (3).
    HarnessRun r = run(print_and_return, "z", {"/WAITONEXIT"});
    EXPECT_EQ(0, r.exit_code) << r.errors;
    EXPECT_TRUE(contains(r.transcript, "line 2999\n\nPress any key to continue.")) << r.errors;
}

// Types far more keys ahead than a poll turn would need before it returns.
int type_ahead_many(int, char**)
{
    print_formatted("typed ahead\n");
    for (int i = 0; i < 120; i++)
        HarnessPostKey(HarnessKey('A', 30, 0, 'a'));
    return 0;
}

TEST(Polling, DiscardingTypedAheadKeysTakesNoKeyOfTheInput)
{
    // The closing wait throws the typed-ahead keys away with key_ready; the
    // key of the input still ends it, so the program's own code comes back.
    HarnessRun r = run(type_ahead_many, "z", {"/WAITONEXIT"});
    EXPECT_EQ(0, r.exit_code) << r.errors;
    EXPECT_TRUE(contains(r.transcript, "Press any key to continue.")) << r.transcript;
}

// ---- Interrupt handlers that never let go ----------------------------------------------

void reinstall(WORD)
{
    fputs("caught\n", stderr);
    set_interrupt_handler(2, reinstall);
}

int wait_with_sticky_handler(int, char**)
{
    set_interrupt_handler(2, reinstall);
    for (;;)
        print_formatted("key %d\n", get_key());
}

int poll_with_sticky_handler(int, char**)
{
    set_interrupt_handler(2, reinstall);
    return poll_keys(0, nullptr);
}

TEST(EndOfInput, AHandlerThatInstallsItselfAgainCannotKeepTheRunAlive)
{
    struct {
        const char* name;
        int (*body)(int, char**);
    } cases[] = {
        {"waiting", wait_with_sticky_handler},
        {"polling", poll_with_sticky_handler},
    };
    for (const auto& c : cases) {
        HarnessRun r = run(c.body, "q");
        EXPECT_EQ(3, r.exit_code) << c.name;
        EXPECT_TRUE(contains(r.transcript, "key 113\n")) << c.name;
        EXPECT_TRUE(contains(r.errors, "does not end on a close request")) << c.name << r.errors;
        // A few dozen requests, not the million that an unbounded run makes.
        int caught = count_of(r.errors, "caught\n");
        EXPECT_GT(caught, 0) << c.name;
        EXPECT_LE(caught, 100) << c.name;
    }
}

TEST(EndOfInput, ACtrlCInTheInputStillReachesTheHandlerOnce)
{
    HarnessRun r = run(wait_with_sticky_handler, "a\x03"
                                                 "b");
    EXPECT_EQ(3, r.exit_code);
    EXPECT_TRUE(contains(r.transcript, "key 97\nkey 98\n")) << r.transcript;
}

// ---- exit called by the program ----------------------------------------------------------

// An exit handler of the program's own that pumps: it waits for a key.
void handler_waits_for_key()
{
    print_formatted("own handler waits\n");
    print_formatted("own handler got %d\n", get_key());
}

// Registers that handler after the console started, then calls exit itself.
int exit_with_own_handler(int, char**)
{
    atexit(handler_waits_for_key);
    print_formatted("calling exit\n");
    exit(7);
}

TEST(ExitCalled, AHandlerThatPumpsEndsAtOnceOnTheCloseRequest)
{
    struct {
        const char* input;
        int exit_code;
        const char* shown;
        bool handlers_after; // the console's and the earlier handlers ran
    } cases[] = {
        // The key comes: the handler returns, the program ends with exit's code.
        {"k", 7, "own handler got 107\n", true},
        // No key: the close request at the end of input ends the run at once
        // (exit is not called again from inside the handlers).
        {"", 3, "own handler waits\n", false},
    };
    for (const auto& c : cases) {
        HarnessRun r = run(exit_with_own_handler, c.input);
        EXPECT_EQ(c.exit_code, r.exit_code) << c.input;
        EXPECT_TRUE(contains(r.transcript, "calling exit\n")) << r.transcript;
        EXPECT_TRUE(contains(r.transcript, c.shown)) << r.transcript;
        EXPECT_EQ(c.handlers_after, contains(r.errors, "after:")) << c.input << r.errors;
        EXPECT_EQ(1, count_of(r.transcript, "own handler waits")) << r.transcript;
    }
}

// ---- A key wait once the window is gone --------------------------------------------------

// Registered before WinMain: runs after the console destroyed its window,
// and waits for keys there, as a careless handler would.
void wait_without_window()
{
    for (int i = 0; i < 100000; i++)
        get_key();
    fprintf(stderr, "the waits returned\n");
}
void arm_and_wait_without_window()
{
    alarm(RUN_SECONDS);
    atexit(wait_without_window);
    test_body = next_body;
}

int return_four(int, char**)
{
    print_formatted("done\n");
    return 4;
}

TEST(WindowGone, AWaitForAKeyEndsTheRun)
{
    next_body = return_four;
    HarnessRun r = HarnessRunWinMain(program_args(), "abc", false, HarnessOptions(),
                                     arm_and_wait_without_window);
    EXPECT_EQ(3, r.exit_code) << r.errors;
    EXPECT_TRUE(contains(r.transcript, "done\n"));
    EXPECT_FALSE(contains(r.errors, "the waits returned")) << r.errors;
}

} // namespace
