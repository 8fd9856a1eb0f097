// The desktop's state record and its lifecycle: a fresh start with a
// presenter, the quiet stop of the harness, the finish at program end and the
// immediate exit. The desktop window lives in slot 0 of the window table.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/desktop/desktop.h"
#include "platform/kernel.h"

Desktop desktop;

// 0 while the record is still as the program was loaded (all zero), so the
// first start need not touch its pages to clear it.
static int desktop_used;

int platform_argc = 0;
char** platform_argv = nullptr;

// Frees every surface and clears the record, keeping nothing.
static void desktop_clear(void)
{
    if (!desktop_used)
        return;
    for (int i = 0; i < desktop.window_end; i++)
        surface_free(&desktop.windows[i].surface);
    memset(&desktop, 0, sizeof desktop);
}

// Puts the desktop window into slot 0.
static void make_desktop_window(void)
{
    Window* w = &desktop.windows[0];
    w->used = TRUE;
    desktop.window_end = 1;
    w->kind = WKIND_DESKTOP;
    w->cls = -1;
    w->visible = TRUE;
    w->rect.right = desktop.width;
    w->rect.bottom = desktop.height;
}

int desktop_start(const Presenter* presenter, int width, int height)
{
    desktop_clear();
    desktop_used = 1;
    desktop.width = width > 0 ? width : 1024;
    desktop.height = height > 0 ? height : 768;
    desktop.presenter = presenter;
    make_desktop_window();
    gdi_reset_stock();
    desktop.started = TRUE;
    if (presenter && presenter->open && !presenter->open()) {
        desktop.presenter = nullptr;
        return 0;
    }
    return 1;
}

void desktop_stop(void)
{
    const Presenter* p = desktop.presenter;
    BOOL finished = desktop.finished;
    desktop_clear();
    if (p && !finished && p->close)
        p->close();
}

void desktop_finish(void)
{
    if (desktop.finished)
        return;
    desktop.finished = TRUE;
    HWND main = ViewMainWindow();
    if (main)
        desktop_write_final_screen(main);
    if (desktop.presenter && desktop.presenter->finish)
        desktop.presenter->finish();
    if (desktop.presenter && desktop.presenter->close)
        desktop.presenter->close();
}

[[noreturn]] void PlatformExitNow(int code)
{
    desktop_finish();
    fflush(NULL);
    _exit(kernel_exit_status(code));
}
