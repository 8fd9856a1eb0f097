// The icon and the two dialog templates of the program, as static data: the
// desktop keeps pointers to them, so they must live as long as the program.
// Positions and sizes are dialog units.
#include "resources/resources.h"

// Styles shared by the controls of both dialogs.
#define CHILD_VISIBLE (WS_CHILD | WS_VISIBLE)

// Dialog 200: one edit line for more command-line arguments. No Cancel button:
// Esc and Close give command 2.
static const DialogControl parameter_controls[] = {
    {DLGCTL_STATIC, -1, "&Parameters:", 5, 8, 40, 8, CHILD_VISIBLE | SS_LEFT},
    {DLGCTL_EDIT, PARAMETER_EDIT, "", 46, 6, 145, 12,
     CHILD_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL},
    {DLGCTL_BUTTON, IDOK, "OK", 81, 23, 32, 14, CHILD_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
};

static const DialogTemplate parameter_dialog = {
    MAKEINTRESOURCE(PARAMETER_DIALOG),
    "Command Line Parameters",
    DS_MODALFRAME | WS_CAPTION | WS_SYSMENU,
    20,
    20,
    195,
    40,
    8,
    "MS Sans Serif",
    sizeof parameter_controls / sizeof parameter_controls[0],
    parameter_controls,
};

// Dialog 300: the About box; control 401 receives the version text.
static const DialogControl about_controls[] = {
    {DLGCTL_BUTTON, IDOK, "OK", 66, 39, 32, 14, CHILD_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {DLGCTL_ICON, -1, "APPLICATION_ICON", 10, 10, 18, 20, CHILD_VISIBLE | SS_ICON},
    {DLGCTL_STATIC, -1, "           TAMVEL", 38, 10, 62, 8, CHILD_VISIBLE | SS_LEFT},
    {DLGCTL_STATIC, -1, "     ZIRUVA Version: ", 38, 21, 78, 8, CHILD_VISIBLE | SS_LEFT},
    {DLGCTL_STATIC, ABOUT_VERSION, "", 116, 21, 41, 8, CHILD_VISIBLE | SS_LEFT},
};

static const DialogTemplate about_dialog = {
    MAKEINTRESOURCE(ABOUT_DIALOG),
    "About DUX Configurator (ZIRUVA)",
    DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
    20,
    20,
    165,
    61,
    8,
    "MS Sans Serif",
    sizeof about_controls / sizeof about_controls[0],
    about_controls,
};

// Hands the icon and both templates to the desktop.
void register_console_resources(void)
{
    PlatformRegisterIcon(APPLICATION_ICON);
    PlatformRegisterDialog(&parameter_dialog);
    PlatformRegisterDialog(&about_dialog);
}
