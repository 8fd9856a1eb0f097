// Inside the platform: what the desktop (windows, messages, presenters, the
// harness and the process entry) asks of the kernel part (memory, tasks,
// child programs, private profiles, font resources). Not for code above
// platform/.
#pragma once

#include "platform/winapi.h"

// Forgets every task, child, memory block, font resource and setting, and
// starts again with this program as the one task (the harness's fresh start).
void kernel_reset(void);

// The program's own instance handle (WinMain's first argument) and task.
HINSTANCE kernel_instance(void);
HTASK kernel_program_task(void);

// Reaps children that have ended and delivers each end to the registered
// notification callbacks (NFY_EXITTASK, with the ending child as the current
// task). Called only from inside PeekMessage and WaitMessage. Returns the
// number of ends delivered.
int kernel_poll_children(void);

// 1 while a child started by this program has not had its end delivered.
int kernel_children_running(void);

// Settings for the process entry and the harness.
void kernel_set_module_path(const char* path);      // GetModuleFileName's answer
void kernel_set_version(DWORD version);             // GetVersion's answer (default 0x0A03)
void kernel_fail_alloc_after(int successes);        // GlobalAlloc fails after N more (-1: never)
void kernel_set_child_output_null(int null_output); // children's stdout/stderr to /dev/null

// 1 once PlatformReportOutputError was called: the run's exit status 0 is
// to become 1.
int kernel_output_failed(void);
// The exit status for CODE: 1 instead of 0 once an output failed.
int kernel_exit_status(int code);

// Splits LINE into arguments the way the C run-time splits a command tail:
// blanks and tabs separate arguments; double quotes group (and are dropped);
// 2n backslashes before a double quote give n backslashes and the quote
// groups, 2n + 1 backslashes before one give n backslashes and a literal
// quote, and other backslashes are literal. Returns a null-terminated vector
// in one malloc'd block (free it with free) and its length in *COUNT; null
// without memory.
char** kernel_split_command_line(const char* line, int* count);

// Host descriptors that become readable when a running child ends (one pidfd
// per child not yet reaped), for a wait that watches input and children
// together. Writes at most MAX of them to FDS; returns how many.
int kernel_child_wait_fds(int* fds, int max);
