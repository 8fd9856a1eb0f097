// The test harness of the virtual desktop: start a fresh desktop inside a test
// process (no process entry), feed keys, run the queue, read what was drawn,
// watch message boxes and beeps, and switch on the failures that start-up
// must survive. Runs on the headless presenter with input and transcript in
// memory instead of the standard streams.
#pragma once

#include <string>
#include <vector>

#include "platform/presenter.h"
#include "platform/winapi.h"

struct HarnessOptions {
    int desktop_width = 1024;
    int desktop_height = 768;
    DWORD version = 0x0A03;  // what GetVersion reports (3.10)
    std::string module_path; // GetModuleFileName; default: a path in the temp dir
};

// Throws the old desktop away (windows, classes, queues, resources, memory,
// tasks) and starts an empty one with the headless presenter in memory.
void HarnessStart(const HarnessOptions& options = HarnessOptions());
void HarnessStop();

// Headless key bytes (the same table as standard input in a real run), read
// when the program waits with nothing queued. After them, input has ended.
void HarnessSetInput(const std::string& bytes);
// Appends more bytes; input has not ended while bytes remain.
void HarnessAddInput(const std::string& bytes);
// When set, the end of input is never reached: waits with nothing queued and
// no input return at once instead of producing close requests.
void HarnessSetEndless(bool endless);

// Posts a key press straight to the focused window's queue (WM_KEYDOWN or
// WM_SYSKEYDOWN with its lParam) and its release, as a presenter would.
void HarnessPostKey(const KeyEvent& event);
// Convenience: a key by virtual key, scan code and modifiers, with the
// character it types (-1 for none).
KeyEvent HarnessKey(UINT vk, UINT scan, UINT mods = 0, int ch = -1, BOOL extended = FALSE);

// Runs the message loop of the task until its queue is empty (no waiting):
// PeekMessage, TranslateMessage, DispatchMessage. Returns messages handled.
int HarnessPump();

// The text grid of a window (the console's surface), as characters or as
// UTF-8 rows without trailing blanks.
std::vector<TextCell> HarnessReadCells(HWND hwnd, int* cols, int* rows);
std::vector<std::string> HarnessReadRows(HWND hwnd);

// The headless transcript written so far (scrolled-out rows, then the final
// screen once the window is destroyed or HarnessFinish runs).
std::string HarnessTranscript();
void HarnessFinish();

// Message boxes shown so far, as "CAPTION: text", and MessageBeep calls.
std::vector<std::string> HarnessMessageBoxes();
int HarnessBeeps();

// Failure switches: the next CreateWindow fails; global allocations fail
// after N more succeed (-1: never); a registered template disappears.
void HarnessFailNextCreateWindow();
void HarnessFailGlobalAllocAfter(int successes);
void HarnessRemoveTemplate(LPCSTR name);

// The raw pixel at (x, y) of a window's surface, for tests of drawing.
typedef struct SurfacePixel {
    BYTE ch;     // character drawn over the pixel (0: nothing drawn yet)
    COLORREF fg; // text colour
    COLORREF bg; // background colour
    BYTE gx, gy; // where in its glyph cell the pixel lies (0, 0: the origin)
} SurfacePixel;
BOOL HarnessPixel(HWND hwnd, int x, int y, SurfacePixel* out);

// Result of a program run in a child process with its own desktop.
struct HarnessRun {
    int exit_code = -1;     // exit status, or 128 + signal
    std::string transcript; // standard output
    std::string errors;     // standard error
};
// Forks, starts a fresh desktop in the child with INPUT as its headless
// input, runs WinMain with ARGS (argument 0 first) and PREVIOUS as the
// previous instance, and ends through exit with WinMain's result, as the
// process entry does. OPTIONS apply in the child; an empty module path
// becomes ARGS[0], as in a real run. The harness refers to WinMain weakly:
// a test binary must define it or pull in the object that does (a run
// without one ends with exit code 1 and says so on its standard error).
HarnessRun HarnessRunWinMain(const std::vector<std::string>& args, const std::string& input,
                             bool previous_instance = false,
                             const HarnessOptions& options = HarnessOptions(),
                             void (*before)(void) = nullptr);
