// Child tasks on Windows: a program started with WinExec is in the task list
// with its instance, its end is delivered from inside the message pump with
// the child as the current task and the low byte of its exit code as data,
// and only then does it leave the task list.
#include <string.h>

#include "platform/hostfile.h"
#include "support.h"

static struct Seen {
    int calls;
    WORD notification;
    DWORD data;
    HTASK current;
} seen;

static BOOL CALLBACK record_end(WORD notification, DWORD data)
{
    seen.calls++;
    seen.notification = notification;
    seen.data = data;
    seen.current = GetCurrentTask();
    return FALSE;
}

// The task of the child with INSTANCE, or null.
static HTASK task_of(HINSTANCE instance)
{
    TASKENTRY entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = 40;
    for (BOOL more = TaskFirst(&entry); more; more = TaskNext(&entry))
        if (entry.hInst == instance)
            return entry.hTask;
    return NULL;
}

// Pumps messages until the notification has come, for at most 20 s.
static void pump_until_notified(void)
{
    for (int i = 0; i < 2000 && seen.calls == 0; i++) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (seen.calls == 0)
            Sleep(10);
    }
}

struct ExitCase {
    const char* command;
    DWORD data;
};

TEST(Task, ChildEndComesThroughThePumpWithItsExitCodesLowByte)
{
    const ExitCase cases[] = {{"exit 7", 7}, {"exit 0", 0}, {"exit 300", 300 & 0xFF}};
    HTASK program = GetCurrentTask();
    ASSERT_TRUE(NotifyRegister(NULL, record_end, NF_NORMAL));
    for (const ExitCase& c : cases) {
        seen = Seen{};
        char line[128];
        ASSERT_GT(host_command_line(line, sizeof line, c.command), 0u);
        UINT started = WinExec(line, SW_HIDE);
        ASSERT_GE(started, 32u) << c.command;
        HTASK child = task_of((HINSTANCE)(uintptr_t)started);
        ASSERT_NE(child, nullptr) << c.command;
        EXPECT_NE(child, program);
        // The child is a task until its end has been delivered, even once it
        // has ended: nothing is delivered outside the pump.
        Sleep(300);
        EXPECT_TRUE(IsTask(child)) << c.command;
        EXPECT_EQ(seen.calls, 0) << c.command;
        pump_until_notified();
        EXPECT_EQ(seen.calls, 1) << c.command;
        EXPECT_EQ(seen.notification, NFY_EXITTASK) << c.command;
        EXPECT_EQ(seen.data, c.data) << c.command;
        EXPECT_EQ(seen.current, child) << c.command;
        EXPECT_EQ(GetCurrentTask(), program) << c.command;
        EXPECT_FALSE(IsTask(child)) << c.command;
        EXPECT_EQ(task_of((HINSTANCE)(uintptr_t)started), nullptr) << c.command;
    }
    NotifyUnRegister(NULL);
}

TEST(Task, AProgramThatIsNotThereDoesNotStart)
{
    EXPECT_LT(WinExec("no-such-program-anywhere.exe", SW_HIDE), 32u);
}

TEST(Task, TaskListStartsWithTheProgramAndAcceptsTheOldRecordSize)
{
    TASKENTRY entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = 40;
    ASSERT_TRUE(TaskFirst(&entry));
    EXPECT_EQ(entry.hTask, GetCurrentTask());
    EXPECT_TRUE(TaskFindHandle(&entry, GetCurrentTask()));
    EXPECT_TRUE(IsTask(GetCurrentTask()));
    entry.dwSize = 8;
    EXPECT_FALSE(TaskFirst(&entry));
}
