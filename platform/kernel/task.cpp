// Tasks: this program's task and the children it started, the task-list walk,
// notification callbacks and the reaping of ended children. A child is reaped
// only by kernel_poll_children (waitpid on its own pid, never a SIGCHLD
// handler) and leaves the task list only after its end has been delivered.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel/kernel_state.h"

enum {
    MODULE_NAME_LENGTH = 8,   // characters of a module name, as in DOS file names
    SIGNAL_EXIT_BASE = 128,   // a child ended by signal N reports this + N
    LOST_EXIT_CODE = 0xFF,    // reported when the host reaped the child itself
    FIRST_CHILD_CAPACITY = 8, // children the task list first makes room for
};

HTASK kernel_child_task(WORD serial)
{
    return (HTASK)(uintptr_t)(KERNEL_CHILD_TASK_BASE + serial);
}

HINSTANCE kernel_child_instance(WORD serial)
{
    return (HINSTANCE)(uintptr_t)(KERNEL_CHILD_INSTANCE_BASE + serial);
}

HMODULE kernel_child_module(WORD serial)
{
    return (HMODULE)(uintptr_t)(KERNEL_CHILD_MODULE_BASE + serial);
}

HINSTANCE kernel_instance(void)
{
    return (HINSTANCE)(uintptr_t)KERNEL_PROGRAM_INSTANCE;
}

HTASK kernel_program_task(void)
{
    return (HTASK)(uintptr_t)KERNEL_PROGRAM_TASK;
}

// Index of the child whose task is TASK, or -1.
static int find_child(HTASK task)
{
    for (int i = 0; i < kernel_state.child_count; i++)
        if (kernel_child_task(kernel_state.children[i].serial) == task)
            return i;
    return -1;
}

WORD kernel_take_serial(void)
{
    for (;;) {
        WORD serial = kernel_state.next_serial;
        kernel_state.next_serial = serial + 1 >= KERNEL_CHILD_SERIAL_LIMIT ? 1 : serial + 1;
        if (find_child(kernel_child_task(serial)) < 0)
            return serial;
    }
}

int kernel_add_child(pid_t pid, WORD serial, const char* path)
{
    if (kernel_state.child_count == kernel_state.child_capacity) {
        int grown = kernel_state.child_capacity == 0 ? FIRST_CHILD_CAPACITY
                                                     : kernel_state.child_capacity * 2;
        KernelChild* table = (KernelChild*)realloc(kernel_state.children, grown * sizeof *table);
        if (table == nullptr)
            return 0;
        kernel_state.children = table;
        kernel_state.child_capacity = grown;
    }
    char* copy = strdup(path);
    if (copy == nullptr)
        return 0;
    KernelChild* child = &kernel_state.children[kernel_state.child_count++];
    child->pid = pid;
    child->parent = getpid();
    child->pidfd = (int)syscall(SYS_pidfd_open, pid, 0); // close-on-exec by nature
    child->serial = serial;
    child->state = CHILD_RUNNING;
    child->exit_code = 0;
    child->path = copy;
    return 1;
}

// Takes the child at INDEX out of the task list.
static void remove_child(int index)
{
    KernelChild* child = &kernel_state.children[index];
    if (child->pidfd >= 0)
        close(child->pidfd);
    free(child->path);
    int after = kernel_state.child_count - index - 1;
    memmove(&kernel_state.children[index], &kernel_state.children[index + 1],
            after * sizeof *kernel_state.children);
    kernel_state.child_count--;
}

HTASK GetCurrentTask(void)
{
    return kernel_state.current_task != nullptr ? kernel_state.current_task : kernel_program_task();
}

BOOL IsTask(HTASK task)
{
    return task == kernel_program_task() || (task != nullptr && find_child(task) >= 0);
}

int kernel_children_running(void)
{
    return kernel_state.child_count > 0;
}

int kernel_child_wait_fds(int* fds, int max)
{
    int n = 0;
    for (int i = 0; i < kernel_state.child_count && n < max; i++) {
        const KernelChild* child = &kernel_state.children[i];
        if (child->state == CHILD_RUNNING && child->pidfd >= 0)
            fds[n++] = child->pidfd;
    }
    return n;
}

// ---- Task list -----------------------------------------------------------

// Module name of the task list: the file name of PATH without its extension,
// upper case, at most MODULE_NAME_LENGTH characters.
static void module_name(const char* path, char* out, size_t size)
{
    const char* slash = path != nullptr ? strrchr(path, '/') : nullptr;
    const char* name = slash != nullptr ? slash + 1 : (path != nullptr ? path : "");
    size_t n = 0;
    while (name[n] != '\0' && name[n] != '.' && n < MODULE_NAME_LENGTH && n + 1 < size) {
        char c = name[n];
        out[n] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
        n++;
    }
    out[n] = '\0';
}

// The task handle of list position POSITION (0: this program, then the
// children in start order), or null past the end.
static HTASK task_at(int position)
{
    if (position == 0)
        return kernel_program_task();
    if (position <= kernel_state.child_count)
        return kernel_child_task(kernel_state.children[position - 1].serial);
    return nullptr;
}

// Fills ENTRY for list position POSITION; FALSE past the end of the list.
static BOOL fill_entry(TASKENTRY* entry, int position)
{
    HTASK task = task_at(position);
    if (task == nullptr)
        return FALSE;
    DWORD size = entry->dwSize;
    memset(entry, 0, sizeof *entry);
    entry->dwSize = size;
    entry->hTask = task;
    if (position == 0) {
        entry->hTaskParent = nullptr;
        entry->hInst = kernel_instance();
        entry->hModule = (HMODULE)(uintptr_t)KERNEL_PROGRAM_MODULE;
        module_name(kernel_module_path(), entry->szModule, sizeof entry->szModule);
    } else {
        const KernelChild* child = &kernel_state.children[position - 1];
        entry->hTaskParent = kernel_program_task();
        entry->hInst = kernel_child_instance(child->serial);
        entry->hModule = kernel_child_module(child->serial);
        module_name(child->path, entry->szModule, sizeof entry->szModule);
    }
    entry->hNext = (HANDLE)task_at(position + 1);
    return TRUE;
}

// The list position of TASK, or -1.
static int position_of(HTASK task)
{
    if (task == kernel_program_task())
        return 0;
    int index = find_child(task);
    return index < 0 ? -1 : index + 1;
}

// 1 when the caller's record has a size the task-list calls accept.
static int entry_size_ok(const TASKENTRY* entry)
{
    return entry != nullptr &&
           (entry->dwSize == KERNEL_TASKENTRY_SIZE || entry->dwSize == sizeof(TASKENTRY));
}

BOOL TaskFirst(TASKENTRY* entry)
{
    return entry_size_ok(entry) && fill_entry(entry, 0);
}

BOOL TaskNext(TASKENTRY* entry)
{
    if (!entry_size_ok(entry) || entry->hNext == nullptr)
        return FALSE;
    int position = position_of((HTASK)entry->hNext);
    return position >= 0 && fill_entry(entry, position);
}

BOOL TaskFindHandle(TASKENTRY* entry, HTASK task)
{
    if (!entry_size_ok(entry))
        return FALSE;
    int position = position_of(task);
    return position >= 0 && fill_entry(entry, position);
}

// ---- Notifications ---------------------------------------------------------

BOOL NotifyRegister(HTASK task, LPFNNOTIFYCALLBACK callback, WORD flags)
{
    if (task == nullptr)
        task = GetCurrentTask();
    if (task != kernel_program_task() || callback == nullptr ||
        kernel_state.notify_count == KERNEL_MAX_NOTIFY)
        return FALSE;
    KernelNotify* slot = &kernel_state.notify[kernel_state.notify_count++];
    slot->task = task;
    slot->callback = callback;
    slot->flags = flags;
    slot->id = kernel_state.next_notify_id++;
    return TRUE;
}

BOOL NotifyUnRegister(HTASK task)
{
    if (task == nullptr)
        task = GetCurrentTask();
    // The newest registration of the task goes first.
    for (int i = kernel_state.notify_count - 1; i >= 0; i--) {
        if (kernel_state.notify[i].task != task)
            continue;
        int after = kernel_state.notify_count - i - 1;
        memmove(&kernel_state.notify[i], &kernel_state.notify[i + 1],
                after * sizeof kernel_state.notify[0]);
        kernel_state.notify_count--;
        return TRUE;
    }
    return FALSE;
}

// 1 while the registration with ID is still in force.
static int still_registered(unsigned id)
{
    for (int i = 0; i < kernel_state.notify_count; i++)
        if (kernel_state.notify[i].id == id)
            return 1;
    return 0;
}

// Calls the registered callbacks, newest first, with NFY_EXITTASK and the
// exit code, while TASK is the current task. A callback that returns nonzero
// has taken the notification and the rest are not called. The callbacks may
// register, unregister, start children or pump; a snapshot keeps the walk safe.
static void deliver_exit(HTASK task, int exit_code)
{
    KernelNotify snapshot[KERNEL_MAX_NOTIFY];
    int count = kernel_state.notify_count;
    memcpy(snapshot, kernel_state.notify, count * sizeof snapshot[0]);
    HTASK previous = kernel_state.current_task;
    kernel_state.current_task = task;
    for (int i = count - 1; i >= 0; i--) {
        if (!still_registered(snapshot[i].id))
            continue;
        if (snapshot[i].callback(NFY_EXITTASK, (DWORD)LOBYTE(exit_code)) != 0)
            break;
    }
    kernel_state.current_task = previous;
}

// Exit code of a wait status: the exit status, or 128 + the signal number.
static int exit_code_of(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return SIGNAL_EXIT_BASE + WTERMSIG(status);
    return 0;
}

// Reaps every running child that has ended; each becomes CHILD_ENDED.
static void reap_children(void)
{
    for (int i = 0; i < kernel_state.child_count; i++) {
        KernelChild* child = &kernel_state.children[i];
        if (child->state != CHILD_RUNNING)
            continue;
        int status = 0;
        pid_t got = waitpid(child->pid, &status, WNOHANG);
        if (got == child->pid) {
            child->state = CHILD_ENDED;
            child->exit_code = exit_code_of(status);
        } else if (got < 0 && errno == ECHILD) {
            // Reaped by someone else: the code is lost, report a failure.
            child->state = CHILD_ENDED;
            child->exit_code = LOST_EXIT_CODE;
        }
    }
}

int kernel_poll_children(void)
{
    reap_children();
    int delivered = 0;
    // Callbacks may change the list (start or, by pumping, end children):
    // look the next ended child up afresh after each delivery.
    for (;;) {
        int index = -1;
        for (int i = 0; i < kernel_state.child_count && index < 0; i++)
            if (kernel_state.children[i].state == CHILD_ENDED)
                index = i;
        if (index < 0)
            break;
        KernelChild* child = &kernel_state.children[index];
        child->state = CHILD_DELIVERING;
        HTASK task = kernel_child_task(child->serial);
        deliver_exit(task, child->exit_code);
        int now = find_child(task);
        if (now >= 0)
            remove_child(now);
        delivered++;
    }
    return delivered;
}

void kernel_tasks_reset(void)
{
    for (int i = 0; i < kernel_state.child_count; i++) {
        KernelChild* child = &kernel_state.children[i];
        // A forked copy of this program resets its own record without
        // touching the processes its parent started.
        if (child->state == CHILD_RUNNING && child->parent == getpid()) {
            kill(child->pid, SIGKILL);
            while (waitpid(child->pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (child->pidfd >= 0)
            close(child->pidfd);
        free(child->path);
    }
    free(kernel_state.children);
    kernel_state.children = nullptr;
    kernel_state.child_count = 0;
    kernel_state.child_capacity = 0;
}
