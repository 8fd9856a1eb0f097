// Inside the headless presenter: pictures of the main window as PNG files.
// The window's surface is drawn pixel by pixel with a code page 437 bitmap
// font read at run time from the console fonts of the system, the message
// boxes, dialogs and menus over it as boxes of text cells.
#pragma once

#include <stddef.h>

#include "platform/presenter.h"

// The environment variables that ask for a picture: the file to write, the
// number of keys read before the picture is taken (unset: the final screen)
// and the font file to use instead of the system's console fonts.
#define PICTURE_FILE_VARIABLE "TERMPANE_SCREENSHOT"
#define PICTURE_AT_VARIABLE "TERMPANE_SCREENSHOT_AT"
#define PICTURE_FONT_VARIABLE "TERMPANE_SCREENSHOT_FONT"
// Set to 1 with PICTURE_AT_VARIABLE: the system menu is opened (as Alt+Space
// opens it) when the keys have been read, and the picture shows it.
#define PICTURE_MENU_VARIABLE "TERMPANE_SCREENSHOT_MENU"

// Reads the picture variables and, when a picture is asked for, loads the
// fonts. 1 when the run can go on; 0 with the reason in WHY when a variable
// is wrong or no font can be read.
int picture_setup(char* why, size_t size);
// Forgets the request and the fonts.
void picture_reset(void);
// The program waits for key KEYS_READ + 1: takes the picture asked for at
// that key. After the end of input, KEYS_READ is -1 (a picture asked for at
// a key beyond the input is taken at the first such wait). Returns 1 with a
// key in *PRESS that the presenter hands on first (the system menu's key),
// after which the picture is taken at the next wait.
int picture_at_wait(long keys_read, KeyEvent* press);
// The final screen of HWND is being handed over: takes the picture asked for
// at the end.
void picture_at_final(HWND hwnd);

// Writes the main window HWND as it shows now (boxes included) to PATH with
// the fonts loaded by picture_setup or picture_load_fonts. 1 on success; 0
// with the reason in WHY.
int picture_write(HWND hwnd, const char* path, char* why, size_t size);
// Loads the fonts from FONT_FILE, or from the system's console fonts when it
// is null. 1 on success; 0 with the reason in WHY.
int picture_load_fonts(const char* font_file, char* why, size_t size);
