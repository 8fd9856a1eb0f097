// The boundary between the virtual desktop and the presenters that show it.
// A presenter is an input source (key events, close requests, the end of
// input) and an output sink (it shows the desktop's state, read through the
// view calls below). The desktop owns every behaviour: routing keys to menus,
// dialogs, message boxes and windows; presenters only translate and draw.
#pragma once

#include <string.h>

#include "platform/resource.h"
#include "platform/winapi.h"

// ---- Key events ------------------------------------------------------------

enum {
    KEYMOD_SHIFT = 1,
    KEYMOD_CTRL = 2,
    KEYMOD_ALT = 4,
};

typedef struct KeyEvent {
    UINT vk;       // virtual-key code; 0 when the event is a character only
    UINT scan;     // PC keyboard scan code (bits 16-23 of lParam)
    BOOL extended; // extended-key flag (bit 24 of lParam)
    UINT mods;     // KEYMOD_* held while the key went down
    int ch;        // code page 437 character the key types, or -1 for none
} KeyEvent;

// What a presenter's read_input found.
enum {
    INPUT_NONE = 0,   // nothing within the timeout
    INPUT_KEY = 1,    // *event holds a key press
    INPUT_END = 2,    // input has ended for good (end of file, hang-up)
    INPUT_CLOSE = 3,  // a close request from outside (SIGTERM, SIGINT)
    INPUT_RESIZE = 4, // the terminal changed size; refresh
};

typedef struct Presenter {
    const char* name; // "headless" or "tty"
    // Takes over the output; 1 on success, 0 after printing why not.
    int (*open)(void);
    // Gives the terminal back exactly as it was; safe to call more than once.
    void (*close)(void);
    // Restores the terminal with async-signal-safe calls only (fatal signals).
    void (*close_from_signal)(void);
    // Waits up to TIMEOUT_MS (-1: without limit) for one input.
    int (*read_input)(KeyEvent* event, int timeout_ms);
    // The program looked for a message and found none (PeekMessage): one
    // input that is already there, never waiting. IDLE is 1 when the program
    // did nothing on the desktop since its last look, as a polling loop does.
    int (*poll_input)(KeyEvent* event, BOOL idle);
    // The desktop changed: show it (the view calls below say what it holds).
    void (*refresh)(void);
    // ROWS text rows (UTF-8, trailing blanks dropped) of a top-level window
    // go to the transcript: rows a full-width scroll moved out at the top of
    // its client area, and once, the final screen of the main window when it
    // is destroyed or the program ends (trailing empty rows dropped).
    void (*rows_scrolled_out)(HWND hwnd, const char* const* rows, int count);
    // A message box was shown (headless: "CAPTION: text" on standard error).
    void (*message_box_shown)(LPCSTR caption, LPCSTR text);
    // The program ends now: flush what is still owed (the desktop has
    // already handed over the final screen through rows_scrolled_out).
    void (*finish)(void);
} Presenter;

extern const Presenter headless_presenter;
extern const Presenter tty_presenter;

// ---- The view: what presenters and tests read ------------------------------

typedef struct TextCell {
    BYTE ch; // code page 437 character
    BYTE fg; // palette index 0-15 of the text colour
    BYTE bg; // palette index 0-15 of the background
} TextCell;

// The text grid of a window's surface, read from what was actually drawn:
// a cell per glyph origin. COLS and ROWS receive the grid's size; at most
// MAX_COLS x MAX_ROWS cells are stored in row order. 1 when the window exists.
BOOL ViewReadText(HWND hwnd, TextCell* cells, int max_cols, int max_rows, int* cols, int* rows);

// One pixel of a window's surface as it was drawn.
typedef struct ViewPixel {
    BYTE ch;     // character drawn over the pixel (0: nothing, or erased)
    BYTE gx, gy; // where in its glyph cell the pixel lies (0, 0: the origin)
    COLORREF fg; // text colour
    COLORREF bg; // background colour
} ViewPixel;

// The pixels of a window's surface (its client area): WIDTH and HEIGHT
// receive its size; at most MAX_WIDTH x MAX_HEIGHT pixels are stored in row
// order (PIXELS may be null to ask the size only). 1 when the window exists.
BOOL ViewReadPixels(HWND hwnd, ViewPixel* pixels, int max_width, int max_height, int* width,
                    int* height);

// The device pixel where text cell COL, ROW of a window's grid begins (COLS
// and ROWS give the corner past the last cell). 1 when the window exists.
BOOL ViewCellOrigin(HWND hwnd, int col, int row, int* x, int* y);

// The Unicode code point that shows code page 437 character CH (0 is a
// blank; 1-31 and 127 are the glyphs of the control range).
int ViewCp437Unicode(BYTE ch);

// TRUE once the final screen of the run has gone to rows_scrolled_out (its
// call for the final screen is the first one for which this holds).
BOOL ViewFinalScreenGiven(void);

// The one text row of a surface as UTF-8 without trailing blanks.
int ViewRowUtf8(HWND hwnd, int row, char* out, int size);

// The main top-level window being shown (the active one, else the newest).
HWND ViewMainWindow(void);

// The caret in text cells of its window: column and row from 0, its height
// in eighths of a cell and whether it shows (created, hide count 0, focused).
BOOL ViewCaret(HWND* owner, int* col, int* row, int* top_eighths, int* height_eighths,
               BOOL* visible);

// Modal things over the desktop, innermost last.
enum { MODAL_MESSAGEBOX = 1, MODAL_DIALOG = 2, MODAL_MENU = 3 };

typedef struct ModalControlView {
    int kind; // DialogControlKind of platform/resource.h
    int id;
    char text[256];   // current text (an edit control's contents)
    int x, y, cx, cy; // dialog units
    BOOL focused;
    BOOL is_default;     // the default push button
    int caret;           // edit controls: caret position in the text
    COLORREF text_color; // colours the dialog procedure chose (WM_CTLCOLOR)
    COLORREF back_color;
} ModalControlView;

typedef struct ModalMenuItem {
    char text[64]; // "&Restore" style text; empty for a separator
    UINT id;
    BOOL separator;
    BOOL grayed;
} ModalMenuItem;

typedef struct ModalView {
    int kind; // MODAL_*
    char caption[128];
    char text[1024]; // message box text
    int cx, cy;      // dialog size in dialog units
    int control_count;
    ModalControlView controls[16];
    int item_count; // menu items
    ModalMenuItem items[16];
    int selected;        // selected menu item
    COLORREF back_color; // dialogs: background (WM_CTLCOLOR with CTLCOLOR_DLG)
} ModalView;

int ViewModalCount(void);
BOOL ViewModal(int index, ModalView* out);

// MessageBeep calls so far: a presenter that can sound one does so when the
// count has grown since its last refresh.
int ViewBeepCount(void);

// Cell x palette: the 16 colours as RGB, for presenters that map COLORREFs.
COLORREF ViewPaletteColor(int index);

// ---- Keys shared by the presenters ------------------------------------------

// The key press that types BYTE the way the headless presenter reads its
// input: a printable ASCII byte is its key on a US PC keyboard (Shift where
// the character needs it), CR and LF are Enter, 27 Esc, 8 and 127 Backspace,
// 9 Tab, 1-26 Ctrl with that letter, 0 and 28-31 exactly that byte as a
// character, and 128-255 the code page 437 character itself.
KeyEvent KeyEventForByte(int byte);

// ---- Laying out the boxes (shared by the presenters) -------------------------

// The most lines a message box shows of its text.
enum { MAX_BOX_LINES = 32 };

// The cells TEXT takes; with MNEMONICS, each "&" that marks the next
// character takes none.
static inline int box_text_cells(const char* text, BOOL mnemonics)
{
    int n = 0;
    for (const char* p = text; *p; p++, n++)
        if (mnemonics && *p == '&' && p[1])
            p++;
    return n;
}

// Splits TEXT into at most MAX lines of at most WIDTH cells, at blanks
// where it can and at every line feed: STARTS and LENS receive each line's
// start and length. Returns the number of lines.
static inline int box_wrap_lines(const char* text, int width, const char* starts[], int lens[],
                                 int max)
{
    int count = 0;
    const char* p = text;
    while (*p && count < max) {
        const char* end = strchr(p, '\n');
        int len = end ? (int)(end - p) : (int)strlen(p);
        int take = len;
        if (take > width) {
            take = width;
            for (int i = width; i > 0; i--)
                if (p[i] == ' ') {
                    take = i;
                    break;
                }
        }
        starts[count] = p;
        lens[count++] = take;
        p += take;
        if ((*p == ' ' && take < len) || *p == '\n')
            p++;
    }
    return count;
}

// Where a message box puts its parts, in cells from its frame's top left.
typedef struct MessageBoxLayout {
    const char* starts[MAX_BOX_LINES]; // the lines of the text (box_wrap_lines)
    int lens[MAX_BOX_LINES];
    int lines;
    int height, width; // the frame
    int button_row;
    int buttons; // the buttons below: none means a lone "OK"
    int button_col[16], button_width[16];
    const char* button_text[16];
    BOOL button_lit[16]; // the focused button, else the default one
} MessageBoxLayout;

// Lays out message box M on a screen COLS cells wide: the text wrapped to
// fit, the frame as wide as the caption, the longest line and the row of
// buttons need, the buttons centred on the row below the text.
static inline void box_layout_message(const ModalView* m, int cols, MessageBoxLayout* l)
{
    int width = cols - 6 > 10 ? cols - 6 : 10;
    l->lines = box_wrap_lines(m->text, width, l->starts, l->lens, MAX_BOX_LINES);
    int w = (int)strlen(m->caption) + 4, row_cells = 0;
    for (int i = 0; i < l->lines; i++)
        if (l->lens[i] + 4 > w)
            w = l->lens[i] + 4;
    BOOL any_focus = FALSE;
    for (int i = 0; i < m->control_count; i++)
        if (m->controls[i].kind == DLGCTL_BUTTON) {
            row_cells += box_text_cells(m->controls[i].text, TRUE) + 6;
            any_focus |= m->controls[i].focused;
        }
    if (row_cells == 0)
        row_cells = 8;
    if (row_cells + 4 > w)
        w = row_cells + 4;
    l->height = l->lines + 4;
    l->width = w;
    l->button_row = l->lines + 2;
    l->buttons = 0;
    int col = (w - row_cells) / 2 + 1;
    for (int i = 0; i < m->control_count; i++) {
        const ModalControlView* c = &m->controls[i];
        if (c->kind != DLGCTL_BUTTON)
            continue;
        int k = l->buttons++;
        l->button_width[k] = box_text_cells(c->text, TRUE) + 4;
        l->button_col[k] = col;
        l->button_text[k] = c->text;
        l->button_lit[k] = any_focus ? c->focused : c->is_default;
        col += l->button_width[k] + 2;
    }
    if (l->buttons == 0)
        l->button_col[0] = col;
}
