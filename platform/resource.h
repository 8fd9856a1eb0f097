// Program resources on the virtual desktop: dialog templates and icons that a
// program registers at start-up, found again by DialogBox and LoadIcon. Names
// are either strings (compared without regard to case) or MAKEINTRESOURCE
// numbers. The desktop keeps only the pointers: templates live in static data.
#pragma once

#include "platform/winapi.h"

enum DialogControlKind {
    DLGCTL_STATIC = 1, // static text (SS_LEFT) or icon (SS_ICON)
    DLGCTL_EDIT = 2,
    DLGCTL_BUTTON = 3, // push button; BS_DEFPUSHBUTTON marks the default
    DLGCTL_ICON = 4,
};

typedef struct DialogControl {
    int kind;    // DialogControlKind
    int id;      // control id (-1: none)
    LPCSTR text; // caption, or the icon's resource name
    int x, y;    // position in dialog units
    int cx, cy;  // size in dialog units
    DWORD style; // WS_* | ES_* | BS_* | SS_* bits
} DialogControl;

typedef struct DialogTemplate {
    LPCSTR name;    // resource name: string or MAKEINTRESOURCE(n)
    LPCSTR caption; // title bar text
    DWORD style;    // DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | ...
    int x, y;       // position in dialog units
    int cx, cy;     // size in dialog units
    int point_size; // font size in points
    LPCSTR face;    // font face
    int control_count;
    const DialogControl* controls;
} DialogTemplate;

// Registers a dialog template for INSTANCE's resources (any instance of the
// program finds it). Returns 1.
BOOL PlatformRegisterDialog(const DialogTemplate* dialog);

// Registers an icon resource by name. Returns 1.
BOOL PlatformRegisterIcon(LPCSTR name);
