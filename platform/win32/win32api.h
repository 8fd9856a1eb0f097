// The classic windowing calls on a Windows host: the system's own headers
// declare almost everything; this header adds what the 32-bit and 64-bit
// calls no longer offer (tasks and their notifications, the 16-bit mapping
// calls, WM_CTLCOLOR, dialog procedures answering BOOL) and puts the
// backend's versions in place of the few calls whose meaning differs (text
// drawn one cell per character, ScrollDC in logical units, programs started
// as tasks, dialogs and the icon from the program's own templates).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stddef.h>
#include <stdint.h>

// ---- Tasks and their notifications -----------------------------------------

// A task (HTASK, declared by the system) is a small non-zero number carried
// in a handle type: 1 is this program, every started child gets one of its own.

typedef BOOL(CALLBACK* LPFNNOTIFYCALLBACK)(WORD, DWORD);

// The task record of the task-list calls. Callers set dwSize to 40, the size
// of the original record; the calls accept 40 whatever sizeof says.
typedef struct tagTASKENTRY {
    DWORD dwSize;
    HTASK hTask;
    HTASK hTaskParent;
    HINSTANCE hInst;
    HMODULE hModule;
    WORD wSS;
    WORD wSP;
    WORD wStackTop;
    WORD wStackMinimum;
    WORD wStackBottom;
    WORD wcEvents;
    HGLOBAL hQueue;
    char szModule[10];
    WORD wPSPOffset;
    HANDLE hNext;
} TASKENTRY;

#define NF_NORMAL 0
#define NFY_UNKNOWN 0
#define NFY_LOADSEG 1
#define NFY_FREESEG 2
#define NFY_STARTDLL 3
#define NFY_STARTTASK 4
#define NFY_EXITTASK 5
#define NFY_DELMODULE 6

HTASK GetCurrentTask(void);
BOOL IsTask(HTASK task);
BOOL NotifyRegister(HTASK task, LPFNNOTIFYCALLBACK callback, WORD flags);
BOOL NotifyUnRegister(HTASK task);
BOOL TaskFirst(TASKENTRY* entry);
BOOL TaskNext(TASKENTRY* entry);
BOOL TaskFindHandle(TASKENTRY* entry, HTASK task);

// Starts a program as a child task: >= 32 is the child's instance, which the
// task list reports as the task's hInst.
UINT win32_win_exec(LPCSTR command_line, UINT show);
#define WinExec win32_win_exec

// A procedure instance is the procedure itself. The generic procedure type
// is one that converts to and from every procedure type without complaint.
typedef void (*PLATFORM_FARPROC)(void);
#define FARPROC PLATFORM_FARPROC
#undef MakeProcInstance
#undef FreeProcInstance
static inline FARPROC MakeProcInstance(FARPROC proc, HINSTANCE)
{
    return proc;
}
static inline void FreeProcInstance(FARPROC) {}

// The free memory in bytes, at most what a DWORD holds.
#undef GetFreeSpace
static inline DWORD GetFreeSpace(UINT)
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullAvailPhys > 0xFFFFFFFFull ? 0xFFFFFFFFul : (DWORD)status.ullAvailPhys;
}

// ---- The 16-bit mapping calls: the previous value packed x low, y high ------

DWORD win32_set_window_org(HDC dc, int x, int y);
DWORD win32_set_window_ext(HDC dc, int x, int y);
DWORD win32_set_viewport_org(HDC dc, int x, int y);
DWORD win32_set_viewport_ext(HDC dc, int x, int y);
#define SetWindowOrg win32_set_window_org
#define SetWindowExt win32_set_window_ext
#define SetViewportOrg win32_set_viewport_org
#define SetViewportExt win32_set_viewport_ext

// ---- Drawing ------------------------------------------------------------------

// Draws each code page 437 character of TEXT into its own cell: the i-th
// character at logical (x + i, y), clipped to that cell, so any font fits.
BOOL win32_text_out(HDC dc, int x, int y, LPCSTR text, int count);
#undef TextOut
#define TextOut win32_text_out

// ScrollDC with DX, DY, SCROLL and CLIP in logical units; the uncovered area
// comes back in client pixels.
BOOL win32_scroll_dc(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                     RECT* update_rect);
#define ScrollDC win32_scroll_dc

// ---- Dialogs: procedures answer BOOL, colours come as WM_CTLCOLOR ------------

// One message for every control colour request: wParam is the control's HDC,
// LOWORD(lParam) the control's handle value, HIWORD(lParam) a CTLCOLOR_ code.
#define WM_CTLCOLOR 0x0019

typedef BOOL(CALLBACK* DLGPROC16)(HWND, UINT, WPARAM, LPARAM);

// Runs the dialog NAME of the program's registered templates.
int win32_dialog_box(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC16 proc);
#undef DialogBox
#define DialogBox win32_dialog_box

// The registered icon NAME, else the system's.
HICON win32_load_icon(HINSTANCE instance, LPCSTR name);
#undef LoadIcon
#define LoadIcon win32_load_icon

// ---- The platform's own calls -----------------------------------------------

// The run-time's argument count and vector, as the process entry left them:
// argument 0 is the program's full path. WinMain hands their addresses on.
extern int platform_argc;
extern char** platform_argv;

// Ends the process at once from anywhere, also from inside an atexit handler:
// flushes the standard streams and ends without running the handlers again.
[[noreturn]] void PlatformExitNow(int code);

// An output of the program could not be written: says so on standard error
// as "PROGRAM: FILE: REASON", and from then on an exit status of 0 becomes 1.
void PlatformReportOutputError(const char* file, int error);

// CODE as the program ends with it: 1 for 0 once an output was lost.
int win32_exit_status(int code);
