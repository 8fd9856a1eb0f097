// Child programs and tasks: WinExec over posix_spawn with the command-line
// splitting rules, the children's streams, the task list, end notifications
// delivered only from kernel_poll_children with the ending child as the
// current task, exit codes and signals, and the reset that kills children.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel.h"

// The child program as the first word of a command line: quoted, so that a
// build folder whose path holds blanks still names one program.
static std::string child_command(void)
{
    // The quotes close here, so a caller appends a blank and the mode word, as in child_command()
    // + " print".
    return std::string("\"") + KERNEL_CHILD_PATH + "\"";
}

namespace
{

// One end notification as a callback saw it.
struct SeenEnd {
    WORD id;
    // The tests compare just the low byte of this value, which carries the exit code.
    DWORD data;
    HTASK current;      // GetCurrentTask inside the callback
    HINSTANCE instance; // the ending task's instance, by TaskFindHandle
    HTASK parent;       // its parent task
    BOOL is_task;       // IsTask of the ending task inside the callback
};

// Both SetUp and run() clear this list, so a test that calls run() twice sees the last child
// alone.
std::vector<SeenEnd> seen;       // what the recording callback saw, in order
std::vector<int> callback_order; // which numbered callback ran, in order
BOOL second_result = 0;          // what the second callback returns

// Records one notification.
void record(WORD id, DWORD data)
{
    // The instance and the parent start as null and stay so when the lookup below fails, which
    // then shows up in a test that compares them.
    SeenEnd end = {id, data, GetCurrentTask(), nullptr, nullptr, IsTask(GetCurrentTask())};
    TASKENTRY te;
    // The size has to be filled in before the call, because the lookup refuses a structure that
    // announces too few bytes; the task list test tries this with 12.
    te.dwSize = 40;
    if (TaskFindHandle(&te, end.current)) {
        end.instance = te.hInst;
        end.parent = te.hTaskParent;
    }
    seen.push_back(end);
}

// The zero result lets registrations older than this one run too.
BOOL CALLBACK recording_callback(WORD id, DWORD data)
{
    record(id, data);
    callback_order.push_back(1);
    return 0;
}

// Leaves "seen" untouched, so when it stops the older callbacks, no end is recorded at all.
BOOL CALLBACK second_callback(WORD id, DWORD data)
{
    (void)id;
    (void)data;
    callback_order.push_back(2);
    return second_result;
}

// Pumps from inside its callback: the ending child must not be delivered twice.
BOOL CALLBACK nesting_callback(WORD id, DWORD data)
{
    // Recorded before the inner poll, so that the current task is read before another delivery can
    // begin.
    record(id, data);
    // Other children may have ended by now. Whether this inner call or the outer one delivers them
    // does not matter to the test, as long as each end arrives once.
    kernel_poll_children();
    return 0;
}

// Starts one more child from inside the first end notification it sees.
int restarts_left = 0;
BOOL CALLBACK restarting_callback(WORD id, DWORD data)
{
    record(id, data);
    if (restarts_left > 0) {
        // Counted down before the start, so that the chain ends: with 1, the end of the first
        // child starts "exit 6", and the end of that one finds 0 and starts nothing.
        restarts_left--;
        EXPECT_GE(WinExec("/bin/sh -c \"exit 6\"", SW_SHOW), 32u);
    }
    return 0;
}

// Gives each test a fresh kernel state, empty records and a temporary folder of its own. A test
// that uses run() must register a callback that records into "seen" first. restarts_left is not
// reset here, so the test that needs it sets it.
struct ChildPrograms : ::testing::Test {
    std::string dir;

    void SetUp() override
    {
        kernel_reset();
        seen.clear();
        callback_order.clear();
        second_result = 0;
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/kernel_exec_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        // Children learn the report file through the environment, so this has to precede any
        // WinExec. The child program opens the file for writing in every mode, so each start of it
        // empties the earlier report.
        setenv("KERNEL_CHILD_REPORT", report_path().c_str(), 1);
    }

    void TearDown() override
    {
        // Comes before the folder is removed, so that children still sleeping are ended first.
        kernel_reset();
        unsetenv("KERNEL_CHILD_REPORT");
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    std::string report_path() const { return dir + "/report.txt"; }

    // Returns the whole file, or an empty string when no child has written one.
    std::string report() const
    {
        std::ifstream in(report_path());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Waits (without any time limit of its own) until every child has ended,
    // then delivers their ends.
    static void wait_children()
    {
        // The count falls only through the poll at the end of the loop, so a child that has
        // already ended still takes one more round. A child started by a callback during that poll
        // raises the count again and is awaited as well.
        while (kernel_children_running()) {
            int fds[64];
            struct pollfd p[64];
            // One round watches at most 64 descriptors; the largest group started together in
            // these tests is 40.
            int n = kernel_child_wait_fds(fds, 64);
            for (int i = 0; i < n; i++)
                p[i] = {fds[i], POLLIN, 0};
            // With descriptors to watch, poll returns as soon as one child ends, and its 1000 ms
            // merely bound a single round. Without any, a sleep of 1 ms keeps the loop from
            // spinning.
            if (n > 0)
                poll(p, n, 1000);
            else
                usleep(1000);
            kernel_poll_children();
        }
    }

    // Runs LINE, waits for it, and returns the one end notification seen.
    static SeenEnd run(const std::string& line)
    {
        // Dropping earlier records makes the count below refer to this child alone.
        seen.clear();
        UINT inst = WinExec(line.c_str(), SW_SHOW);
        EXPECT_GE(inst, 32u) << line;
        wait_children();
        EXPECT_EQ(seen.size(), 1u) << line;
        // If nothing was recorded, the caller gets a zeroed record instead of a read past the end;
        // the failed size check has already marked the test.
        return seen.empty() ? SeenEnd() : seen[0];
    }
};

TEST_F(ChildPrograms, ExitCodeArrivesAsNotificationFiveOnTheChildsTask)
{
    ASSERT_TRUE(NotifyRegister(nullptr, recording_callback, NF_NORMAL));
    UINT inst = WinExec("/bin/sh -c \"exit 7\"", SW_SHOW);
    ASSERT_GE(inst, 32u);
    // WinExec returns an integer that doubles as the instance handle. It goes through uintptr_t to
    // be widened to pointer size before the cast.
    EXPECT_NE((HINSTANCE)(uintptr_t)inst, kernel_instance());

    // Find the child's task the way the console does.
    TASKENTRY te;
    te.dwSize = 40;
    HTASK child = nullptr;
    // TaskNext continues from the entry that the previous call filled in, so the same structure
    // must be passed along the whole walk.
    for (BOOL ok = TaskFirst(&te); ok; ok = TaskNext(&te))
        if (te.hInst == (HINSTANCE)(uintptr_t)inst)
            child = te.hTask;
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(IsTask(child));
    EXPECT_EQ(kernel_children_running(), 1);

    wait_children();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, NFY_EXITTASK);
    EXPECT_EQ(LOBYTE(seen[0].data), 7);
    EXPECT_EQ(seen[0].current, child);
    EXPECT_EQ(seen[0].instance, (HINSTANCE)(uintptr_t)inst);
    EXPECT_EQ(seen[0].parent, kernel_program_task());
    EXPECT_TRUE(seen[0].is_task); // still listed while its end is delivered
    EXPECT_FALSE(IsTask(child));
    // The child was the current task only during the callback; afterwards the program is current
    // again.
    EXPECT_EQ(GetCurrentTask(), kernel_program_task());
    EXPECT_EQ(kernel_children_running(), 0);
    EXPECT_TRUE(NotifyUnRegister(nullptr));
}

TEST_F(ChildPrograms, EndedChildStaysUntilThePollDeliversIt)
{
    ASSERT_TRUE(NotifyRegister(kernel_program_task(), recording_callback, NF_NORMAL));
    UINT inst = WinExec("/bin/sh -c \"exit 3\"", SW_SHOW);
    ASSERT_GE(inst, 32u);
    int fd;
    // The descriptor becomes readable when the process ends, which lets the test wait for the end
    // without collecting the child.
    ASSERT_EQ(kernel_child_wait_fds(&fd, 1), 1);
    struct pollfd p = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, -1), 1); // the process has ended
    TASKENTRY te;
    te.dwSize = 40;
    ASSERT_TRUE(TaskFirst(&te));
    // The program itself is the first entry, so the second is the only child.
    ASSERT_TRUE(TaskNext(&te));
    EXPECT_TRUE(IsTask(te.hTask)); // not reaped outside the poll
    EXPECT_TRUE(seen.empty());
    // The result counts the ends delivered by this call.
    EXPECT_EQ(kernel_poll_children(), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(LOBYTE(seen[0].data), 3);
    EXPECT_FALSE(IsTask(te.hTask));
}

TEST_F(ChildPrograms, ManyQuickChildsInARowEachReportTheirOwnCode)
{
    ASSERT_TRUE(NotifyRegister(nullptr, recording_callback, NF_NORMAL));
    for (int i = 0; i < 200; i++) {
        // Since 37 and 256 share no factor, the 200 codes all differ: child 6 exits with 222 and
        // child 7 with 259 - 256 = 3. A code left over from an earlier child would therefore be
        // noticed.
        int code = (i * 37) % 256;
        SeenEnd end = run("/bin/sh -c \"exit " + std::to_string(code) + "\"");
        ASSERT_EQ(LOBYTE(end.data), code) << "child " << i;
    }
}

TEST_F(ChildPrograms, ChildsEndingTogetherAreEachMatchedToTheirCode)
{
    ASSERT_TRUE(NotifyRegister(nullptr, recording_callback, NF_NORMAL));
    // Pairs each instance with its exit code, 10 to 49.
    std::vector<std::pair<UINT, int>> started;
    for (int i = 0; i < 40; i++) {
        UINT inst = WinExec(("/bin/sh -c \"exit " + std::to_string(i + 10) + "\"").c_str(), 5);
        ASSERT_GE(inst, 32u);
        for (const auto& s : started)
            ASSERT_NE(s.first, inst); // instances are distinct
        started.push_back({inst, i + 10});
    }
    wait_children();
    ASSERT_EQ(seen.size(), started.size());
    // The ends may come in any order, so each is matched by its instance and not by its position.
    for (const SeenEnd& end : seen) {
        // No byte equals -1, so an end with an unknown instance fails the check.
        int expected = -1;
        for (const auto& s : started)
            if ((HINSTANCE)(uintptr_t)s.first == end.instance)
                expected = s.second;
        EXPECT_EQ(LOBYTE(end.data), expected);
    }
}

TEST_F(ChildPrograms, ChildEndedBySignalReportsOneHundredTwentyEightPlusSignal)
{
    // The shell replaces $$ with its own process id, so it signals itself. SIGTERM is 15 and gives
    // 143, SIGKILL gives 137 and SIGINT 130. The two plain exits cover both ends of the byte
    // range.
    static const struct {
        const char* line;
        int code;
    } cases[] = {
        {"/bin/sh -c \"kill -TERM $$\"", 128 + SIGTERM},
        {"/bin/sh -c \"kill -KILL $$\"", 128 + SIGKILL},
        {"/bin/sh -c \"kill -INT $$\"", 128 + SIGINT},
        {"/bin/sh -c \"exit 255\"", 255},
        {"/bin/sh -c \"exit 0\"", 0},
    };
    ASSERT_TRUE(NotifyRegister(nullptr, recording_callback, NF_NORMAL));
    for (const auto& c : cases)
        EXPECT_EQ(LOBYTE(run(c.line).data), c.code) << c.line;
}

TEST_F(ChildPrograms, ChildStartsWithDefaultSignalsEvenWhenIgnoredHere)
{
    // SIGTERM ignored here must not stay ignored in the child.
    struct sigaction ignore = {}, old = {};
    // An ignored signal stays ignored across exec, so the start of the child has to restore the
    // default. If it did not, the shell would survive its own kill and report 9 instead of 143.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &old);
    ASSERT_TRUE(NotifyRegister(nullptr, recording_callback, NF_NORMAL));
    SeenEnd end = run("/bin/sh -c \"kill -TERM $$; exit 9\"");
    // Put back before the check, so that later tests do not run with SIGTERM ignored.
    sigaction(SIGTERM, &old, nullptr);
    EXPECT_EQ(LOBYTE(end.data), 128 + SIGTERM);
}

TEST_F(ChildPrograms, CommandLineIsSplitLikeTheRunTimeSplitsACommandTail)
{
    // Backslashes matter only in front of a quote: each pair gives one backslash, and an odd one
    // left over makes the quote literal. Thus a, three backslashes, a quote and b give a, one
    // backslash, a quote and b, while two backslashes before a plain letter both stay. A quote may
    // open or close in the middle of a word, and an empty pair is an argument of its own.
    static const struct {
        const char* tail;
        std::vector<std::string> args;
    } cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"  lead   trail  ", {"lead", "trail"}},
        {"\"two words\" x", {"two words", "x"}},
        {"ab\"c d\"e", {"abc de"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"c:\\dir\\file", {"c:\\dir\\file"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"end\\\\\"", {"end\\"}},
        {"\"open quote", {"open quote"}},
        {"a\\\\b", {"a\\\\b"}},
    };
    for (const auto& c : cases) {
        // The first word takes the place of the program name, so the arguments under test start at
        // index 1.
        std::string line = std::string("prog ") + c.tail;
        int count = -1;
        char** argv = kernel_split_command_line(line.c_str(), &count);
        ASSERT_NE(argv, nullptr);
        std::vector<std::string> got;
        for (int i = 1; i < count; i++)
            got.push_back(argv[i]);
        // The array ends with a null pointer that the count leaves out, the form that posix_spawn
        // expects.
        EXPECT_EQ(argv[count], nullptr);
        EXPECT_STREQ(argv[0], "prog");
        EXPECT_EQ(got, c.args) << c.tail;
        // One free of the array is all the caller does; "got" holds its own copies of the words.
        free(argv);
    }
    // Starts at -1, so that a call which never sets the count cannot pass for one that found no
    // words.
    int count = -1;
    char** none = kernel_split_command_line(" \t ", &count);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(none[0], nullptr);
    free(none);
}

TEST_F(ChildPrograms, ArgumentsWithBlanksAndAQuoteReachTheChild)
{
    // The child receives say"so from an escaped quote, a real tab kept by the quotes around it,
    // and both backslashes before x, because no quote follows them.
    std::string line = child_command() + " args plain \"with blank\" say\\\"so \"tab\there\" \\\\x";
    ASSERT_TRUE(NotifyRegister(nullptr, recording_callback, NF_NORMAL));
    // The child closes its report before it exits, so the file is complete once run() returns.
    EXPECT_EQ(LOBYTE(run(line).data), 0);
    EXPECT_EQ(report(), "[plain]\n[with blank]\n[say\"so]\n[tab\there]\n[\\\\x]\n");
}

TEST_F(ChildPrograms, ProgramPathIsRunAsGivenWithoutSearch)
{
    // A bare name is not looked for along PATH.
    EXPECT_EQ(WinExec("sh -c \"exit 0\"", SW_SHOW), 2u);
}

TEST_F(ChildPrograms, ProgramsThatCannotStartGiveSmallCodes)
{
    std::string plain = dir + "/plain.txt";
    std::string noexec = dir + "/noexec";
    {
        std::ofstream(plain) << "text\n";
    }
    {
        // The temporary stream closes at the end of the statement. The file must not be open for
        // writing when it is executed, or the system would refuse it for that reason instead.
        std::ofstream(noexec) << "just words\n";
    }
    chmod(plain.c_str(), 0644);
    chmod(noexec.c_str(), 0755); // executable bit, but not a program
    // Each of these lies below 32, the smallest result that means a child was started.
    static const UINT file_not_found = 2, path_not_found = 3, access_denied = 5, bad_program = 11;
    // A missing file and a missing folder both count as not found, but a plain file used as a
    // folder gives the path code. A file without the executable bit and a folder are both denied.
    const struct {
        std::string line;
        UINT code;
    } cases[] = {
        {dir + "/missing", file_not_found},
        {dir + "/nodir/prog", file_not_found},
        {plain + "/prog", path_not_found},
        {plain, access_denied},
        {dir, access_denied},
        {noexec, bad_program},
        {"", file_not_found},
        {"   ", file_not_found},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WinExec(c.line.c_str(), SW_SHOW), c.code) << c.line;
        // A failed start must leave no entry behind, or wait_children would wait for a child that
        // never ran.
        EXPECT_EQ(kernel_children_running(), 0) << c.line;
    }
    // Tested apart from the table, because a std::string cannot hold a null pointer.
    EXPECT_EQ(WinExec(nullptr, SW_SHOW), file_not_found);
}

TEST_F(ChildPrograms, ChildReadsDevNullAndInheritsNoOtherDescriptor)
{
    // A descriptor opened here without close-on-exec must still not leak.
    int leaky = open("/dev/zero", O_RDONLY);
    ASSERT_GE(leaky, 0);
    ASSERT_TRUE(NotifyRegister(nullptr, recording_callback, NF_NORMAL));
    // The extra descriptor stays open here until the child has ended, so it is there to be
    // inherited during the whole start.
    run(child_command() + " streams");
    close(leaky);
    std::string r = report();
    EXPECT_NE(r.find("fd0=/dev/null\n"), std::string::npos) << r;
    // The child leaves out the descriptors it opened itself, for its report and for the folder it
    // lists, so any "extra" line means an inherited one.
    EXPECT_EQ(r.find("extra="), std::string::npos) << r;
}

// Runs the child's "print" mode with standard error captured; returns what
// reached standard error.
std::string captured_child_output(const std::string& dir)
{
    std::string err_path = dir + "/stderr.txt";
    // Text still buffered has to go to the real standard error before the descriptor is switched.
    fflush(stderr);
    // This duplicate is the only way back to the real standard error once dup2 has replaced it.
    int saved = dup(STDERR_FILENO);
    int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The copy made by dup2 does not carry the close-on-exec flag of the file's own descriptor, so
    // it can pass on to a child.
    dup2(fd, STDERR_FILENO);
    close(fd);
    // A check that returns early would leave standard error redirected, and the ASSERT forms do
    // not compile in a function that returns a value.
    EXPECT_GE(WinExec((child_command() + " print").c_str(), SW_SHOW), 32u);
    // The file is read only after the child has ended, since its standard output may sit in a
    // buffer until it exits.
    while (kernel_children_running()) {
        usleep(1000);
        kernel_poll_children();
    }
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::ifstream in(err_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ChildPrograms, HeadlessChildWritesBothStreamsToOurStandardError)
{
    std::string out = captured_child_output(dir);
    // Each text is searched for separately, because standard error is unbuffered and "ERR" can
    // reach the file before "OUT".
    EXPECT_NE(out.find("OUT\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERR\n"), std::string::npos) << out;
}

TEST_F(ChildPrograms, ChildOutputCanGoToDevNull)
{
    // Set before the first start, since the streams of a child are chosen when it is started.
    kernel_set_child_output_null(1);
    EXPECT_EQ(captured_child_output(dir), "");
    // Registered only now because run() needs a record of the end, while the capture above just
    // waits for the child to go.
    ASSERT_TRUE(NotifyRegister(nullptr, recording_callback, NF_NORMAL));
    run(child_command() + " streams");
    std::string r = report();
    EXPECT_NE(r.find("fd1=/dev/null\n"), std::string::npos) << r;
    EXPECT_NE(r.find("fd2=/dev/null\n"), std::string::npos) << r;
}

TEST_F(ChildPrograms, TaskListHoldsThisProgramThenItsChildrenInOrder)
{
    TASKENTRY te;
    te.dwSize = 40;
    ASSERT_TRUE(TaskFirst(&te));
    EXPECT_EQ(te.hTask, kernel_program_task());
    EXPECT_EQ(te.hInst, kernel_instance());
    EXPECT_EQ(te.hTaskParent, nullptr);
    EXPECT_EQ(te.dwSize, 40u);
    EXPECT_FALSE(TaskNext(&te)); // no children yet

    // Sleeping children never end by themselves, so the list cannot change during the walk; the
    // reset in TearDown ends them.
    UINT a = WinExec((child_command() + " sleep").c_str(), SW_SHOW);
    UINT b = WinExec((child_command() + " sleep").c_str(), SW_SHOW);
    ASSERT_GE(a, 32u);
    ASSERT_GE(b, 32u);
    std::vector<TASKENTRY> list;
    // The full structure size is accepted as well as 40.
    te.dwSize = sizeof te;
    for (BOOL ok = TaskFirst(&te); ok; ok = TaskNext(&te))
        list.push_back(te);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].hInst, (HINSTANCE)(uintptr_t)a);
    EXPECT_EQ(list[2].hInst, (HINSTANCE)(uintptr_t)b);
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(list[i].hTaskParent, kernel_program_task());
        EXPECT_NE(list[i].hTask, kernel_program_task());
        EXPECT_TRUE(IsTask(list[i].hTask));
    }
    EXPECT_NE(list[1].hTask, list[2].hTask);

    TASKENTRY found;
    found.dwSize = 40;
    ASSERT_TRUE(TaskFindHandle(&found, list[2].hTask));
    EXPECT_EQ(found.hInst, (HINSTANCE)(uintptr_t)b);
    EXPECT_FALSE(TaskFindHandle(&found, (HTASK)(uintptr_t)0x1234));
    // With too small a size even a valid handle is refused, and so is the start of a walk.
    found.dwSize = 12;
    EXPECT_FALSE(TaskFirst(&found));
    EXPECT_FALSE(TaskFindHandle(&found, list[2].hTask));
}

TEST_F(ChildPrograms, ResetEndsRunningChildren)
{
    UINT inst = WinExec((child_command() + " sleep").c_str(), SW_SHOW);
    ASSERT_GE(inst, 32u);
    pid_t pid = 0;
    // A missing or still empty file leaves pid at 0, so the loop tries again until the number is
    // there.
    while (pid == 0) { // the child writes its pid once it runs
        std::ifstream in(report_path());
        in >> pid;
        if (pid == 0)
            usleep(1000);
    }
    kernel_reset();
    EXPECT_EQ(kernel_children_running(), 0);
    // Signal 0 sends nothing and only asks whether the process exists. A zombie would still count
    // as existing, so the failure with ESRCH shows that it was collected.
    EXPECT_EQ(kill(pid, 0), -1); // killed and reaped, not left a zombie
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(ChildPrograms, ResetInAForkedCopyLeavesTheParentsChildrenAlone)
{
    ASSERT_GE(WinExec((child_command() + " sleep").c_str(), SW_SHOW), 32u);
    pid_t pid = 0;
    while (pid == 0) {
        std::ifstream in(report_path());
        in >> pid;
        if (pid == 0)
            usleep(1000);
    }
    // The copy inherits the list of children but is not their parent, so its reset has to forget
    // them without killing them.
    pid_t copy = fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        kernel_reset(); // as a harness run in a forked process starts afresh
        // Leaves without running exit handlers or flushing buffers copied from the test program.
        // The count becomes the exit status, so 0 tells the parent that the copy's list is empty.
        _exit(kernel_children_running());
    }
    int status = -1;
    ASSERT_EQ(waitpid(copy, &status, 0), copy);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kill(pid, 0), 0); // still running
    EXPECT_EQ(kernel_children_running(), 1);
}

TEST_F(ChildPrograms, CallbackReturningNonzeroStopsTheOlderOnes)
{
    ASSERT_TRUE(NotifyRegister(nullptr, recording_callback, NF_NORMAL));
    ASSERT_TRUE(NotifyRegister(nullptr, second_callback, NF_NORMAL));
    run("/bin/sh -c \"exit 1\"");
    // The newest registration is called first; its zero result lets the older one follow.
    EXPECT_EQ(callback_order, (std::vector<int>{2, 1}));

    callback_order.clear();
    second_result = 1;
    // Not started through run(), which expects one recorded end: the second callback stops the
    // recording one, so nothing is recorded.
    WinExec("/bin/sh -c \"exit 1\"", SW_SHOW);
    wait_children();
    EXPECT_EQ(callback_order, (std::vector<int>{2}));

    // Unregistering takes the newest registration away first.
    EXPECT_TRUE(NotifyUnRegister(nullptr));
    // run() finds its one record only if the recording callback is the one still registered.
    run("/bin/sh -c \"exit 1\"");
    EXPECT_TRUE(NotifyUnRegister(nullptr));
    EXPECT_FALSE(NotifyUnRegister(nullptr));
}

TEST_F(ChildPrograms, RegistrationNeedsThisProgramsTaskAndACallback)
{
    EXPECT_FALSE(NotifyRegister(nullptr, nullptr, NF_NORMAL));
    EXPECT_FALSE(NotifyRegister((HTASK)(uintptr_t)0x4321, recording_callback, NF_NORMAL));
    // Nothing to remove shows that neither refused registration was kept.
    EXPECT_FALSE(NotifyUnRegister(nullptr));
    // Without any callback a child still ends and leaves the list.
    ASSERT_GE(WinExec("/bin/sh -c \"exit 4\"", SW_SHOW), 32u);
    wait_children();
    EXPECT_TRUE(seen.empty());
    TASKENTRY te;
    te.dwSize = 40;
    ASSERT_TRUE(TaskFirst(&te));
    EXPECT_FALSE(TaskNext(&te));
}

TEST_F(ChildPrograms, ChildStartedFromTheCallbackIsAwaitedToo)
{
    restarts_left = 1;
    ASSERT_TRUE(NotifyRegister(nullptr, restarting_callback, NF_NORMAL));
    ASSERT_GE(WinExec("/bin/sh -c \"exit 5\"", SW_SHOW), 32u);
    // The new child is counted before the delivering poll returns, so the waiting loop goes on
    // until that one has ended too.
    wait_children();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(LOBYTE(seen[0].data), 5);
    EXPECT_EQ(LOBYTE(seen[1].data), 6);
    // The first task is still listed while its callback starts the second child, so the two cannot
    // share a handle.
    EXPECT_NE(seen[0].current, seen[1].current);
}

TEST_F(ChildPrograms, RelativeProgramPathIsTakenFromTheCurrentDirectory)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string script = dir + "/prog";
    std::ofstream(script) << "#!/bin/sh\nexit 12\n";
    chmod(script.c_str(), 0755);
    // The start has to happen inside the folder, since "./prog" is resolved against the current
    // directory.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_TRUE(NotifyRegister(nullptr, recording_callback, NF_NORMAL));
    UINT inst = WinExec("./prog", SW_SHOW);
    char name[4096] = "";
    // Asked before any poll: even if the script has already finished, its task stays listed until
    // its end is delivered.
    GetModuleFileName((HINSTANCE)(uintptr_t)inst, name, sizeof name);
    wait_children();
    // The old directory is restored before the results are checked, so a wrong name or code does
    // not leave later tests in a folder that TearDown removes.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_STREQ(name, "./prog"); // the child's module file name while it runs
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(LOBYTE(seen[0].data), 12);
}

TEST_F(ChildPrograms, PollingInsideTheCallbackDeliversEachEndOnce)
{
    ASSERT_TRUE(NotifyRegister(nullptr, nesting_callback, NF_NORMAL));
    for (int i = 0; i < 5; i++)
        ASSERT_GE(WinExec(("/bin/sh -c \"exit " + std::to_string(i) + "\"").c_str(), 5), 32u);
    wait_children();
    ASSERT_EQ(seen.size(), 5u);
    // An end delivered twice would show the same task in two records, so every pair is compared.
    for (size_t i = 0; i < seen.size(); i++)
        for (size_t j = i + 1; j < seen.size(); j++)
            EXPECT_NE(seen[i].current, seen[j].current);
}

} // namespace
