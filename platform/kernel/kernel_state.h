// The kernel part's one program-wide state record: global memory blocks, the
// task list with the children this program started, notification callbacks,
// font resources and the settings of the process entry and the harness.
// Only the files of platform/kernel/ include this header. A zero-filled record with its
// member defaults is the start state; kernel_reset frees what it owns first.
#pragma once

#include <sys/types.h>

#include "platform/kernel.h"

// Handle values. Every handle fits 16 bits, as the original handles did, so
// that a caller may keep one in a 16-bit field.
enum {
    KERNEL_PROGRAM_INSTANCE = 0x0100, // this program's instance
    KERNEL_PROGRAM_MODULE = 0x0180,   // this program's module
    KERNEL_PROGRAM_TASK = 0x0200,     // this program's task
    KERNEL_CHILD_INSTANCE_BASE = 0x2000,
    KERNEL_CHILD_TASK_BASE = 0x6000,
    KERNEL_CHILD_MODULE_BASE = 0xA000,
    KERNEL_CHILD_SERIAL_LIMIT = 0x4000, // child serials run 1 .. limit - 1, then wrap
};

enum {
    KERNEL_DEFAULT_VERSION = 0x0A03, // 3.10: major 3 in the low byte, minor 10 above it
    KERNEL_TASKENTRY_SIZE = 40,      // the size field callers of the task list give
    KERNEL_MAX_NOTIFY = 16,          // notification callbacks registered at once
};

// Whether a child still runs, has been reaped, or is having its end delivered.
enum {
    CHILD_RUNNING = 0,    // not yet reaped
    CHILD_ENDED = 1,      // reaped; its end notification is still to come
    CHILD_DELIVERING = 2, // its end notification is being delivered now
};

// One global memory block. data is null in a free slot.
typedef struct KernelBlock {
    void* data; // the block's bytes (never moves while the block exists)
    DWORD size; // bytes requested
    UINT flags; // GMEM_* given to GlobalAlloc
    int locks;  // lock count
} KernelBlock;

// One child program started by WinExec, in the task list until its end has
// been delivered.
typedef struct KernelChild {
    pid_t pid;     // the host process
    pid_t parent;  // the process that started it (a forked copy may not reap it)
    int pidfd;     // readable once the process has ended; -1 where the host has none
    WORD serial;   // gives the child's task, instance and module handles
    int state;     // CHILD_*
    int exit_code; // 0..255: exit status, or 128 + signal number (once reaped)
    char* path;    // the program path that was run (malloc'd)
} KernelChild;

// One registered notification callback.
typedef struct KernelNotify {
    HTASK task;                  // the task it was registered for
    LPFNNOTIFYCALLBACK callback; // what to call
    WORD flags;                  // NF_* given at registration
    unsigned id;                 // registration number, to spot removal during delivery
} KernelNotify;

// One font resource name added and not yet removed as often.
typedef struct KernelFont {
    char* name; // as first given (malloc'd); compared without regard to case
    int count;  // additions not yet removed
} KernelFont;

typedef struct KernelState {
    KernelBlock* blocks = nullptr; // global memory; handle = index + 1
    int block_count = 0;           // slots in blocks
    int alloc_budget = -1;         // allocations left before GlobalAlloc fails; -1: never fails

    KernelChild* children = nullptr; // this program's children, in start order
    int child_count = 0;             // entries used in children
    int child_capacity = 0;          // entries allocated in children
    WORD next_serial = 1;            // serial for the next child
    HTASK current_task = nullptr;    // the ending child during its notification; null: the program

    KernelNotify notify[KERNEL_MAX_NOTIFY] = {}; // registrations, oldest first
    int notify_count = 0;                        // entries used in notify
    unsigned next_notify_id = 1;                 // id for the next registration

    KernelFont* fonts = nullptr; // font resources added
    int font_count = 0;          // entries used in fonts

    char* module_path = nullptr;            // GetModuleFileName's answer; null: /proc/self/exe
    DWORD version = KERNEL_DEFAULT_VERSION; // GetVersion's answer
    UINT error_mode = 0;                    // SetErrorMode's current value
    int child_output_null = 0;              // 1: children's stdout and stderr go to /dev/null
    int output_failed = 0;                  // 1: an output was lost; exit status 0 becomes 1
} KernelState;

extern KernelState kernel_state;

// The handles of the child with SERIAL.
HTASK kernel_child_task(WORD serial);
HINSTANCE kernel_child_instance(WORD serial);
HMODULE kernel_child_module(WORD serial);

// The module path in force: the one set for the program, else /proc/self/exe.
const char* kernel_module_path(void);

// Appends a started child to the task list; 1 on success, 0 without memory
// (the caller then ends the process it started).
int kernel_add_child(pid_t pid, WORD serial, const char* path);
// A serial that no child in the task list uses.
WORD kernel_take_serial(void);

// Frees the parts of the record each file owns (used by kernel_reset).
void kernel_memory_reset(void);
void kernel_tasks_reset(void);
void kernel_fonts_reset(void);
void kernel_profile_reset(void);
