// Program runs in a child process through the harness: the previous
// instance, the arguments and the command line, the reported version, the
// failure switches, message boxes and dialogs after the end of input, the
// exit code of a killed run and the immediate exit from an exit handler.
#include "tests/platform/support.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/resource.h"
#include "tests/platform/demo.h"

namespace
{

// The body prints what it was given and the parent test compares that text, so handles are reduced
// to 0 or 1: their values are no fixed part of the result. The 7 shows that the body's return
// value becomes the exit code.
static int print_start(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show)
{
    printf("instance %d previous %d show %d line [%s]\n", instance != 0, previous != 0, show, line);
    for (int i = 0; i < platform_argc; i++)
        printf("arg %d [%s]\n", i, platform_argv[i]);
    DWORD v = GetVersion();
    // The major version sits in the low byte and the minor in the high byte of the low word:
    // 0x5F03 gives 3 and 0x5F = 95, printed as 3.95.
    printf("version %d.%d\n", LOBYTE(LOWORD(v)), HIBYTE(LOWORD(v)));
    return 7;
}
// Passed as the `before` function of a run, so that run_body is chosen before WinMain looks at it.
static void use_print_start()
{
    run_body = print_start;
}

TEST(Run, ArgumentsPreviousInstanceAndVersionReachWinMain)
{
    // The command line leaves out the program's name and joins the rest with blanks, without
    // quotes. Only the argument vector still shows that "a b" was one argument.
    HarnessRun first = HarnessRunWinMain({"/x/prog", "a b", "/50LINES"}, "", false,
                                         HarnessOptions(), use_print_start);
    EXPECT_EQ(first.exit_code, 7);
    EXPECT_EQ(first.transcript, "instance 1 previous 0 show 1 line [a b /50LINES]\n"
                                "arg 0 [/x/prog]\narg 1 [a b]\narg 2 [/50LINES]\n"
                                "version 3.10\n");
    HarnessOptions options;
    options.version = 0x5F03;
    HarnessRun second = HarnessRunWinMain({"/x/prog"}, "", true, options, use_print_start);
    EXPECT_EQ(second.transcript, "instance 1 previous 1 show 1 line []\narg 0 [/x/prog]\n"
                                 "version 3.95\n");
}

static int box_twice(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int a = MessageBox(0, "Cannot create window", "ERROR", MB_OK);
    int b = MessageBox(0, "Second", "Question", MB_OKCANCEL);
    // Both answers fit in one exit code: OK (1) and then Cancel (2) give 1 * 10 + 2 = 12.
    return a * 10 + b;
}
static void use_box_twice()
{
    run_body = box_twice;
}

TEST(Run, MessageBoxesGoToStandardErrorAndAreAnswered)
{
    static const struct {
        const char* input;
        int code;
    } cases[] = {
        {"x\r\x1b", 12}, // x is ignored, Enter answers, Esc cancels the second
        {" ", 11},       // Space, then the end of input answers with the button
        {"", 11},
    };
    for (const auto& c : cases) {
        HarnessRun run =
            HarnessRunWinMain({"prog"}, c.input, false, HarnessOptions(), use_box_twice);
        EXPECT_EQ(run.exit_code, c.code) << c.input;
        EXPECT_EQ(run.errors, "ERROR: Cannot create window\nQuestion: Second\n");
        // The body prints nothing itself, so text here would mean that a box had leaked into
        // standard output.
        EXPECT_EQ(run.transcript, "");
    }
}

static const DialogControl edit_controls[] = {
    {DLGCTL_EDIT, 1000, "", 46, 6, 145, 12, WS_BORDER | WS_TABSTOP},
    {DLGCTL_BUTTON, 1, "OK", 81, 23, 32, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
static const DialogTemplate edit_dialog = {
    MAKEINTRESOURCE(200), "Params", DS_MODALFRAME, 0, 0, 195, 40, 8,
    "MS Sans Serif",      2,        edit_controls};
// Carries the text out of the dialog: edit_proc fills it before the dialog ends, and dialog_run
// prints it after DialogBox has returned.
static char typed[64];
static BOOL CALLBACK edit_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    // Either command closes the dialog, and the result tells them apart: 10 for command 1, 20 for
    // command 2.
    if (message == WM_COMMAND && (wParam == 1 || wParam == 2)) {
        GetDlgItemText(dialog, 1000, typed, sizeof typed);
        EndDialog(dialog, (int)wParam * 10);
        return TRUE;
    }
    return FALSE;
}
static int dialog_run(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Registration comes first because DialogBox names the template only by its number, 200, which
    // must be the same in both places.
    PlatformRegisterDialog(&edit_dialog);
    int r = DialogBox(instance, MAKEINTRESOURCE(200), 0, edit_proc);
    printf("[%s]\n", typed);
    return r;
}
static void use_dialog()
{
    run_body = dialog_run;
}

TEST(Run, DialogTakesTypedKeysAndGetsCommandTwoAtTheEndOfInput)
{
    // The carriage return presses the default button, which sends command 1. The second run lacks
    // it, so the input ends with the dialog still open.
    HarnessRun ok = HarnessRunWinMain({"prog"}, "/w\r", false, HarnessOptions(), use_dialog);
    EXPECT_EQ(ok.exit_code, 10);
    EXPECT_EQ(ok.transcript, "[/w]\n");
    HarnessRun ended = HarnessRunWinMain({"prog"}, "/w", false, HarnessOptions(), use_dialog);
    EXPECT_EQ(ended.exit_code, 20);
}

static int alloc_run(HINSTANCE, HINSTANCE, LPSTR, int)
{
    HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 16);
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, 16);
    // One decimal digit for each allocation: 10 means that the first succeeded and the second
    // failed, 11 would mean that the switch had no effect.
    int code = (a != 0) * 10 + (b != 0);
    if (a)
        GlobalFree(a);
    return code;
}
static void use_alloc_failing()
{
    run_body = alloc_run;
    HarnessFailGlobalAllocAfter(1);
}
static int create_run(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // A window that was created in spite of the switch would end the run with 0 instead of 4.
    return demo_create(instance) == 0 ? 4 : 0;
}
static void use_create_failing()
{
    run_body = create_run;
    HarnessFailNextCreateWindow();
}

TEST(Run, FailureSwitchesApplyInTheChild)
{
    EXPECT_EQ(HarnessRunWinMain({"prog"}, "", false, HarnessOptions(), use_alloc_failing).exit_code,
              10);
    EXPECT_EQ(
        HarnessRunWinMain({"prog"}, "", false, HarnessOptions(), use_create_failing).exit_code, 4);
}

static int killed_run(HINSTANCE, HINSTANCE, LPSTR, int)
{
    raise(SIGTERM);
    // Reached only if the signal does not end the process; the exit code 0 would then fail the
    // test.
    return 0;
}
static void use_killed()
{
    run_body = killed_run;
}

TEST(Run, KilledRunReportsTheSignal)
{
    EXPECT_EQ(HarnessRunWinMain({"prog"}, "", false, HarnessOptions(), use_killed).exit_code,
              128 + SIGTERM);
}

static void exit_now_handler(void)
{
    // Runs while exit is already under way, where calling exit again is undefined. The code 9 must
    // replace the 0 that exit_now_run returned.
    PlatformExitNow(9);
}
static int exit_now_run(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    atexit(exit_now_handler);
    HWND hwnd = demo_create(instance);
    for (const char* p = "bye"; *p; p++)
        PostMessage(hwnd, WM_CHAR, (WPARAM)*p, 0);
    MSG msg;
    // PeekMessage returns 0 once the queue is empty, so the loop ends by itself; GetMessage would
    // wait for more. The three characters must be dispatched before the return for "bye" to be on
    // the final screen.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    return 0;
}
static void use_exit_now()
{
    run_body = exit_now_run;
}

TEST(Run, ExitNowFromAnExitHandlerWritesTheFinalScreen)
{
    HarnessRun run = HarnessRunWinMain({"prog"}, "", false, HarnessOptions(), use_exit_now);
    EXPECT_EQ(run.exit_code, 9);
    EXPECT_EQ(run.transcript, "bye\n");
}

} // namespace
