// The program's resources: the icon "Application_icon", dialog 200 (the
// "Command Line Parameters" prompt) and dialog 300 (the About box), kept as
// static templates and handed to the desktop's resource registration.
#pragma once

#include "platform/resource.h"

// Control identifiers the dialog procedures use.
enum {
    PARAMETER_DIALOG = 200,   // the "Command Line Parameters" dialog
    PARAMETER_EDIT = 1000,    // its edit control
    ABOUT_DIALOG = 300,       // the About box
    ABOUT_DIALOG_SPARE = 400, // the About box tried when dialog 300 cannot be shown
    ABOUT_VERSION = 401,      // the About box's version text
};

// The icon of the window class and of the About box.
#define APPLICATION_ICON "Application_icon"

// Registers the icon and both dialog templates with the desktop; called first
// thing at start-up. Calling it again registers the same static data again.
void register_console_resources(void);
