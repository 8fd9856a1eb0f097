// Tasks on Windows: this program is task 1, and every program started with
// WinExec becomes a child task with an instance number of its own. One
// waiting thread per child posts the child's end to a message-only window,
// so the end is delivered from inside the program's own message pump: the
// registered notification runs with the ending child as the current task and
// the low byte of its exit code as its data. A child stays in the task list,
// with IsTask true, until that notification has been delivered.
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/win32/win32api.h"

// The message the waiting threads post: wParam is the child's slot.
#define WM_CHILD_ENDED (WM_APP + 1)
#define CHILD_SLOTS 16
// WinExec results from this value up are a child's instance.
#define FIRST_CHILD_INSTANCE 32
#define PROGRAM_TASK ((HTASK)(uintptr_t)1)
#define TASKENTRY_MIN_SIZE 40

typedef struct Child {
    int in_use;
    HTASK task;
    HINSTANCE instance;
    HANDLE process;
    HANDLE waiter; // the thread that waits for the process
    DWORD exit_code;
    char module[10];
} Child;

static struct TaskState {
    HTASK current;             // null: the program itself
    LPFNNOTIFYCALLBACK notify; // the program's registered notification
    HWND notify_window;        // message-only window the waiters post to
    uintptr_t next_number;     // the next child's task and instance number
    Child children[CHILD_SLOTS];
} tasks;

HTASK GetCurrentTask(void)
{
    return tasks.current != NULL ? tasks.current : PROGRAM_TASK;
}

static Child* child_of_task(HTASK task)
{
    for (Child& child : tasks.children)
        if (child.in_use && child.task == task)
            return &child;
    return NULL;
}

BOOL IsTask(HTASK task)
{
    return task == PROGRAM_TASK || child_of_task(task) != NULL;
}

BOOL NotifyRegister(HTASK task, LPFNNOTIFYCALLBACK callback, WORD flags)
{
    (void)flags;
    if (task != NULL && task != PROGRAM_TASK)
        return FALSE;
    tasks.notify = callback;
    return TRUE;
}

BOOL NotifyUnRegister(HTASK task)
{
    if (task != NULL && task != PROGRAM_TASK)
        return FALSE;
    tasks.notify = NULL;
    return TRUE;
}

// Fills ENTRY for list position INDEX (0: the program, then the children in
// use in slot order); 0 past the end.
static BOOL fill_entry(TASKENTRY* entry, int index)
{
    if (entry == NULL || entry->dwSize < TASKENTRY_MIN_SIZE)
        return FALSE;
    DWORD size = entry->dwSize;
    memset(entry, 0, sizeof *entry);
    entry->dwSize = size;
    entry->hNext = (HANDLE)(uintptr_t)(index + 1);
    if (index == 0) {
        entry->hTask = PROGRAM_TASK;
        entry->hInst = GetModuleHandleA(NULL);
        entry->hModule = entry->hInst;
        return TRUE;
    }
    int seen = 0;
    for (const Child& child : tasks.children) {
        if (!child.in_use || ++seen != index)
            continue;
        entry->hTask = child.task;
        entry->hTaskParent = PROGRAM_TASK;
        entry->hInst = child.instance;
        entry->hModule = child.instance;
        memcpy(entry->szModule, child.module, sizeof entry->szModule);
        return TRUE;
    }
    return FALSE;
}

BOOL TaskFirst(TASKENTRY* entry)
{
    return fill_entry(entry, 0);
}

BOOL TaskNext(TASKENTRY* entry)
{
    return entry != NULL && fill_entry(entry, (int)(uintptr_t)entry->hNext);
}

BOOL TaskFindHandle(TASKENTRY* entry, HTASK task)
{
    for (int index = 0; fill_entry(entry, index); index++)
        if (entry->hTask == task)
            return TRUE;
    return FALSE;
}

// ---- The children's ends ---------------------------------------------------------

// Delivers the end of the child in SLOT: the notification runs with the child
// as the current task, then the child leaves the task list.
static void deliver_end(int slot)
{
    Child* child = &tasks.children[slot];
    if (!child->in_use)
        return;
    if (child->waiter != NULL) {
        WaitForSingleObject(child->waiter, INFINITE);
        CloseHandle(child->waiter);
    }
    CloseHandle(child->process);
    if (tasks.notify != NULL) {
        HTASK kept = tasks.current;
        tasks.current = child->task;
        tasks.notify(NFY_EXITTASK, child->exit_code & 0xFF);
        tasks.current = kept;
    }
    memset(child, 0, sizeof *child);
}

static LRESULT CALLBACK notify_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHILD_ENDED && wParam < CHILD_SLOTS) {
        deliver_end((int)wParam);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The message-only window the waiting threads post to; null when it cannot be made.
static HWND notify_window(void)
{
    if (tasks.notify_window != NULL)
        return tasks.notify_window;
    WNDCLASSA cls;
    memset(&cls, 0, sizeof cls);
    cls.lpfnWndProc = notify_window_proc;
    cls.hInstance = GetModuleHandleA(NULL);
    cls.lpszClassName = "TaskEnds";
    RegisterClassA(&cls);
    tasks.notify_window =
        CreateWindowExA(0, "TaskEnds", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, cls.hInstance, NULL);
    return tasks.notify_window;
}

// The waiting thread of one child: its end becomes a posted message.
static unsigned __stdcall wait_for_child(void* parameter)
{
    int slot = (int)(uintptr_t)parameter;
    Child* child = &tasks.children[slot];
    WaitForSingleObject(child->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child->process, &code);
    child->exit_code = code;
    PostMessageA(tasks.notify_window, WM_CHILD_ENDED, (WPARAM)slot, 0);
    return 0;
}

// The module name of a command line: its program's file name without
// directory and extension, upper case, at most 8 characters.
static void module_name(const char* line, char* out, size_t size)
{
    const char* start = line;
    int quoted = *start == '"';
    if (quoted)
        start++;
    const char* end = start;
    while (*end != '\0' && (quoted ? *end != '"' : (*end != ' ' && *end != '\t')))
        end++;
    const char* name = start;
    for (const char* p = start; p < end; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    size_t n = 0;
    for (const char* p = name; p < end && *p != '.' && n + 1 < size && n < 8; p++)
        out[n++] = (char)((*p >= 'a' && *p <= 'z') ? *p - 'a' + 'A' : *p);
    out[n] = '\0';
}

UINT win32_win_exec(LPCSTR command_line, UINT show)
{
    int slot = 0;
    while (slot < CHILD_SLOTS && tasks.children[slot].in_use)
        slot++;
    if (slot == CHILD_SLOTS || notify_window() == NULL)
        return 0;
    size_t length = strlen(command_line);
    char* line = (char*)malloc(length + 1); // CreateProcess may write into it
    if (line == NULL)
        return 0;
    memcpy(line, command_line, length + 1);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = (WORD)show;
    PROCESS_INFORMATION process;
    BOOL started = CreateProcessA(NULL, line, NULL, NULL, FALSE, CREATE_NO_WINDOW, NULL, NULL,
                                  &startup, &process);
    free(line);
    if (!started) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 2 : error == ERROR_PATH_NOT_FOUND ? 3 : 0;
    }
    CloseHandle(process.hThread);
    Child* child = &tasks.children[slot];
    uintptr_t number = FIRST_CHILD_INSTANCE + tasks.next_number++ % 0x7FFF;
    child->in_use = 1;
    child->task = (HTASK)(number + 1);
    child->instance = (HINSTANCE)number;
    child->process = process.hProcess;
    module_name(command_line, child->module, sizeof child->module);
    child->waiter =
        (HANDLE)_beginthreadex(NULL, 0, wait_for_child, (void*)(uintptr_t)slot, 0, NULL);
    if (child->waiter == NULL) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &child->exit_code);
        PostMessageA(tasks.notify_window, WM_CHILD_ENDED, (WPARAM)slot, 0);
    }
    return (UINT)number;
}
