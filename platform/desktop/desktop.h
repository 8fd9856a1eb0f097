// The virtual desktop's one state record and the helpers its files share:
// windows, classes, the task's message queue, device contexts, GDI objects,
// surfaces, the caret, menus, modal loops and the presenter in use. Handles
// are table indices plus one, so 0 is never a valid handle.
// Only the files of platform/desktop/ and the virtual backend's entry and harness
// include it.
#pragma once

#include <limits.h>

#include "platform/presenter.h"
#include "platform/resource.h"
#include "platform/winapi.h"

// ---- Sizes and metrics -------------------------------------------------------

enum {
    DESKTOP_MAX_WINDOWS = 96,
    DESKTOP_MAX_CLASSES = 32,
    DESKTOP_MAX_DCS = 32,
    DESKTOP_MAX_OBJECTS = 256,
    DESKTOP_MAX_MENUS = 32,
    DESKTOP_MAX_MENU_ITEMS = 32,
    DESKTOP_MAX_MODALS = 8,
    DESKTOP_MAX_DIALOGS = 32,
    DESKTOP_MAX_ICONS = 16,
    DESKTOP_QUEUE_SIZE = 1024,
    DESKTOP_MAX_COLORS = 256,
    REGION_MAX_RECTS = 8,
    WINDOW_TEXT_SIZE = 256,
    // Any file name of the host and its terminating zero: programs register
    // a class under their own file name.
    CLASS_NAME_SIZE = NAME_MAX + 1,
    MENU_TEXT_SIZE = 64,
    DESKTOP_WINDOW = 1, // handle of the desktop window (slot 0)
};

// System metrics of the virtual desktop, in pixels.
enum {
    METRIC_CAPTION = 20,  // SM_CYCAPTION: the caption bar's height
    METRIC_BORDER = 1,    // SM_CXBORDER, SM_CYBORDER
    METRIC_FRAME = 4,     // SM_CXFRAME, SM_CYFRAME: a sizing frame
    METRIC_DLGFRAME = 4,  // SM_CXDLGFRAME, SM_CYDLGFRAME
    METRIC_MENU = 18,     // SM_CYMENU
    METRIC_SCROLLBAR = 16 // SM_CXVSCROLL, SM_CYHSCROLL
};

// Masks of the type fields: control styles (button and static kinds),
// message box types (MB_OK, MB_OKCANCEL) and WM_SYSCOMMAND's command.
enum { CONTROL_TYPE_MASK = 0x0F, MB_TYPE_MASK = 0x0F, SC_COMMAND_MASK = 0xFFF0 };

// The stock system font's cell, in device pixels under MM_TEXT.
enum { SYSTEM_FONT_WIDTH = 8, SYSTEM_FONT_HEIGHT = 16 };

// How long PeekMessage yields while a child runs, and how long a wait with a
// running child sleeps between looks at the children.
enum { CHILD_YIELD_MS = 5, CHILD_WAIT_MS = 10 };

// ---- Regions -----------------------------------------------------------------

// A union of up to REGION_MAX_RECTS rectangles; more collapse to their box.
typedef struct Region {
    int count;                    // rectangles in use (0: empty)
    RECT rects[REGION_MAX_RECTS]; // non-empty rectangles
} Region;

void region_clear(Region* r);
void region_add(Region* r, const RECT* rect);
void region_union(Region* dest, const Region* src);
BOOL region_box(const Region* r, RECT* box); // FALSE when empty
BOOL rect_intersect(RECT* out, const RECT* a, const RECT* b);
BOOL rect_empty(const RECT* r);

// ---- Surfaces ----------------------------------------------------------------

// One pixel: what was last drawn over it. Colours are indices into the
// desktop's colour table, so a pixel takes five bytes.
typedef struct Pixel {
    BYTE ch;     // character code (0: nothing drawn, or erased)
    BYTE fg, bg; // colour table indices
    BYTE gx, gy; // position inside the glyph cell (0, 0: its origin)
} Pixel;

// The text grid last used on a surface: where TextOut put its cells.
typedef struct TextLayout {
    BOOL set; // FALSE: nothing drawn yet (the system font under MM_TEXT)
    int mode; // mapping mode
    LONG wox, woy, wex, wey, vox, voy, vex, vey;
    LONG font_w, font_h; // character cell in logical units
} TextLayout;

// Rows left behind by a scroll show the pixels that moved out of them by
// sharing the moved row's buffer until one of the two is drawn on; each
// buffer counts the rows showing it (a RowHead before its pixels). Buffers
// nobody shows wait in SPARE for the next row that needs one.
//
// The rows of one line of text differ only in their pixels' glyph rows, so
// they share one buffer too: each row may name a band of columns whose
// pixels it shows with a glyph row of its own. Inside a band the buffer's
// pixels all hold one glyph row (the band's first row's). Opaque text over
// all rows of such a line is drawn once into their buffer; any other
// drawing on one of the rows first gives that row pixels of its own.
typedef struct RowBand {
    LONG left, right; // the band's columns (empty: the row shows its buffer as it is)
    BYTE gy;          // the glyph row its pixels show
} RowBand;

// Characters of text the surface remembers: the cells TextOut fills in one run.
enum { SURFACE_LINE_CHARS = 256 };

// The last opaque text drawn over whole rows as one line, in cells of one
// width, and the buffer it left, held by a reference so that nothing draws
// on it again: the same text in the same cells and colours over whole rows
// gives the same pixels, so those rows show that buffer too.
typedef struct SurfaceLine {
    Pixel* buffer;         // null: none kept
    LONG left, cell_width; // the first cell's left edge, every cell's width
    int count;             // characters
    BYTE fg, bg;           // colour table indices
    char text[SURFACE_LINE_CHARS];
} SurfaceLine;

// Rows are buffers that several rows may show (a blank surface is one
// buffer shown by every row): drawing on a row first gives it one of its own.
typedef struct Surface {
    int width, height; // client size in pixels
    Pixel** rows;      // HEIGHT row pointers of WIDTH pixels each (ch, fg, bg, gx: read freely)
    RowBand* bands;    // HEIGHT bands: the glyph row is read through surface_glyph_row
    Pixel** spare;     // room for HEIGHT unused row buffers
    int spare_count;
    TextLayout layout; // grid of the last TextOut
    SurfaceLine line;  // the last text over whole rows
} Surface;

// The glyph row of the pixel at X, Y of S (inside it).
static inline BYTE surface_glyph_row(const Surface* s, int x, int y)
{
    const RowBand* b = &s->bands[y];
    return x >= b->left && x < b->right ? b->gy : s->rows[y][x].gy;
}

BOOL surface_resize(Surface* s, int width, int height, BYTE bg);
void surface_free(Surface* s);

// ---- Records -------------------------------------------------------------------

typedef struct WindowClass {
    BOOL used;
    WNDCLASS cls;
    char name[CLASS_NAME_SIZE];
} WindowClass;

enum { SHOW_NORMAL = 0, SHOW_MINIMIZED = 1, SHOW_MAXIMIZED = 2 };

// What kind of window a slot holds.
enum {
    WKIND_APP = 0,     // a program's window (with a surface when top-level)
    WKIND_DESKTOP = 1, // the desktop window
    WKIND_MODAL = 2,   // a dialog or message box window
    WKIND_CONTROL = 3, // a dialog control
};

typedef struct Window {
    BOOL used;
    int kind;     // WKIND_*
    int cls;      // class index, -1 for internal windows
    WNDPROC proc; // window procedure
    HWND parent;  // controls: their dialog; others 0
    DWORD style;  // WS_* bits
    RECT rect;    // outer rectangle in screen pixels
    RECT restore; // rectangle to return to from a show state
    int show;     // SHOW_*
    BOOL visible; // shown (ShowWindow with other than SW_HIDE)
    char text[WINDOW_TEXT_SIZE];
    int id;              // controls: the control id
    int control_kind;    // controls: DialogControlKind
    int limit;           // edit controls: the length limit
    int caret;           // edit controls: the caret position in TEXT
    COLORREF text_color; // controls: colours from WM_CTLCOLOR
    COLORREF back_color;
    Surface surface;   // top-level program windows
    Region update;     // invalid area, client pixels
    BOOL update_erase; // the background is erased at BeginPaint
    HMENU sysmenu;     // system menu, 0 until asked for
    DLGPROC dlgproc;   // modal windows of dialogs
    HWND last_focus;   // modal windows: the control with the focus
    BOOL destroying;   // inside DestroyWindow
} Window;

typedef struct DeviceContext {
    BOOL used;
    HWND hwnd;  // window whose client area it draws on
    BOOL paint; // from BeginPaint: clipped to CLIP
    RECT clip;  // paint rectangle (client pixels)
    int mode;   // mapping mode
    LONG wox, woy, wex, wey, vox, voy, vex, vey;
    COLORREF text_color, back_color;
    int bk_mode;
    HGDIOBJ font, brush, pen;
} DeviceContext;

enum { OBJ_NONE = 0, OBJ_BRUSH = 1, OBJ_FONT = 2, OBJ_REGION = 3, OBJ_PEN = 4 };

typedef struct GdiObject {
    int kind;            // OBJ_*
    BOOL stock;          // stock objects cannot be deleted
    COLORREF color;      // brushes and pens
    BOOL null_brush;     // NULL_BRUSH paints nothing
    LONG font_w, font_h; // fonts: cell in logical units
    Region region;       // regions
} GdiObject;

typedef struct MenuItem {
    char text[MENU_TEXT_SIZE];
    UINT id;
    UINT flags; // MF_*
} MenuItem;

typedef struct Menu {
    BOOL used;
    HWND owner; // window whose system menu it is
    int count;
    MenuItem items[DESKTOP_MAX_MENU_ITEMS];
} Menu;

typedef struct QueuedMessage {
    MSG msg;
    KeyEvent key; // key messages: the event that made them
    BOOL is_key;
} QueuedMessage;

// A modal loop in progress: a message box, a dialog or the system menu.
typedef struct Modal {
    int kind;         // MODAL_*
    HWND hwnd;        // its window (message boxes and dialogs)
    HWND prev_active; // activated again when it ends
    BOOL done;
    int result;
    int end_answers; // answers given at the end of input so far
    // message boxes
    UINT type;
    char caption[128];
    char text[1024];
    // dialogs
    const DialogTemplate* dialog;
    // menus
    HMENU menu;
    HWND menu_owner;
    int selected;
} Modal;

typedef struct Desktop {
    BOOL started;
    const Presenter* presenter; // shows the desktop and gives input
    int width, height;          // desktop size in pixels
    Window windows[DESKTOP_MAX_WINDOWS];
    WindowClass classes[DESKTOP_MAX_CLASSES];
    DeviceContext dcs[DESKTOP_MAX_DCS];
    GdiObject objects[DESKTOP_MAX_OBJECTS];
    Menu menus[DESKTOP_MAX_MENUS];
    COLORREF colors[DESKTOP_MAX_COLORS]; // colour table of the surfaces
    int color_count;
    QueuedMessage queue[DESKTOP_QUEUE_SIZE]; // ring
    int queue_head, queue_count;
    BOOL quit_posted;
    int quit_code;
    KeyEvent current_key;  // the key event being handled
    BOOL current_key_down; // it is a key-down message
    HWND active, focus;    // activation and keyboard focus
    // caret (one for the desktop)
    HWND caret_owner; // 0: no caret
    int caret_w, caret_h, caret_x, caret_y;
    int caret_hide; // hide count: shown at 0
    // modal loops, innermost last
    Modal modals[DESKTOP_MAX_MODALS];
    int modal_count;
    // resources
    const DialogTemplate* dialogs[DESKTOP_MAX_DIALOGS];
    int dialog_count;
    LPCSTR icons[DESKTOP_MAX_ICONS];
    int icon_count;
    // switches and counters
    BOOL fail_next_create;
    int beeps;
    BOOL final_written; // the final screen went to the transcript
    BOOL finished;      // the presenter's finish has run
    int orphan_waits;   // waits after the end of input with no window to close
    int end_closes;     // close requests that answered the end of input
    // Polling: ACTIVITY counts what the program did on the desktop (drawing
    // contexts taken, messages posted or sent); PEEK_ACTIVITY is its value
    // when the last PeekMessage returned, so an empty look with the two still
    // equal is an idle poll.
    unsigned activity, peek_activity;
    // TRUE during GetInputState's look, which counts as idle.
    BOOL input_look;
    HWND newest; // the newest top-level program window
    // One past the highest window, menu and class slots taken since the
    // start: the looks through the tables stop there, so that they touch no
    // more of them than was used.
    int window_end, menu_end, class_end;
} Desktop;

extern Desktop desktop;

// ---- Shared helpers --------------------------------------------------------------

// Copies SRC (null: empty) into DEST of SIZE bytes, cut to fit, always ended.
static inline void copy_text(char* dest, size_t size, const char* src)
{
    size_t i = 0;
    if (size == 0)
        return;
    for (; src && src[i] && i + 1 < size; i++)
        dest[i] = src[i];
    dest[i] = 0;
}

// Windows (window.cpp).
Window* window_of(HWND hwnd);                     // null unless a live window
HWND hwnd_of(int index);                          // the handle of table slot INDEX
BOOL is_top_level_app(const Window* w);           // a program's own top-level window
void client_rect_of(const Window* w, RECT* rect); // client area in screen pixels
// A window of KIND without a class and without messages (dialogs, controls,
// message boxes); 0 when the table is full.
HWND window_create_internal(int kind, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                            HWND parent, WNDPROC proc);
void window_activate(HWND hwnd);              // WM_ACTIVATE to the old and the new active window
HWND window_next_top_level(HWND after);       // a visible, non-minimised one after AFTER, or 0
BOOL resource_name_equal(LPCSTR a, LPCSTR b); // numbers, or strings without regard to case

// The queue and input (message.cpp).
void queue_post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const KeyEvent* key);
void queue_post_front(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const KeyEvent* key);
void queue_purge(HWND hwnd);                   // drops what is queued for HWND
BOOL desktop_queue_empty(void);                // nothing posted, no quit, nothing to paint
void desktop_route_key(const KeyEvent* event); // to the innermost modal, else queued
// The presenter's next INPUT_*, with running children polled meanwhile;
// INPUT_CHILD_ENDED when a child's end was delivered and nothing else came.
int desktop_wait_input(KeyEvent* event);
enum { INPUT_CHILD_ENDED = 100 };
void desktop_post_close(void); // WM_CLOSE to the main window
void desktop_refresh(void);    // the presenter shows the desktop

// Modal loops (modal.cpp, menu.cpp, dialog.cpp).
Modal* modal_push(int kind); // null when too deeply nested
void modal_pop(Modal* m);
Modal* modal_top(void);
int desktop_run_modal(Modal* m);                 // runs until done; returns the result
void modal_answer_end(Modal* m);                 // the answer at the end of input
void modal_key(Modal* m, const KeyEvent* event); // a key for the modal
Modal* modal_of_window(HWND hwnd);               // the modal whose window (or control) it is
HWND modal_window(LPCSTR caption, DWORD style, int cx, int cy, WNDPROC proc); // centred
void modal_close_window(Modal* m); // destroys its window; activation back
void menu_key(Modal* m, const KeyEvent* event);
void dialog_control_key(Modal* m, const KeyEvent* event);
void open_system_menu(HWND hwnd); // the modal system menu; WM_SYSCOMMAND when chosen
void menu_reset_system(HMENU menu, const Window* w); // back to the standard items
void menu_free_for(HWND hwnd);
void desktop_remove_dialog(LPCSTR name);
LRESULT CALLBACK dialog_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK control_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// GDI (gdi.cpp).
BYTE color_index(COLORREF color); // its colour table index, added when new
COLORREF color_of_index(BYTE index);
GdiObject* object_of(HGDIOBJ handle, int kind); // null unless live and of KIND (OBJ_NONE: any)
HGDIOBJ object_new(int kind);                   // null when the table is full
void gdi_reset_stock(void);                     // the stock objects in their slots
LRESULT desktop_erase_background(HWND hwnd, HDC hdc); // fills with the class brush; 1 if done
HDC desktop_control_dc(HWND hwnd);                    // a context for WM_CTLCOLOR
BOOL desktop_dc_colors(HDC hdc, COLORREF* text, COLORREF* back);
LONG map_x(const DeviceContext* dc, LONG x); // logical to device, rounded half away from 0
LONG map_y(const DeviceContext* dc, LONG y);
void caret_destroy_for(HWND hwnd); // the caret goes with its window

// The view and the transcript (view.cpp).
int view_grid(const Window* w, int* cols, int* rows); // the text grid; 0 without a surface
void view_cell_origin(const Window* w, int col, int row, int* x, int* y); // device pixels
// Text rows whose glyph origin lies in device rows [FIRST_Y, LAST_Y) leave
// the screen: they go to the presenter's transcript.
void surface_rows_text(HWND hwnd, int first_y, int last_y);
// The final screen of HWND to the transcript, once per run.
void desktop_write_final_screen(HWND hwnd);

// ---- Lifecycle (process entry and harness) -------------------------------------

// Throws every window, class, object and modal away and starts an empty
// desktop of WIDTH x HEIGHT that PRESENTER shows; opens the presenter.
// Returns 1, or 0 when the presenter cannot open.
int desktop_start(const Presenter* presenter, int width, int height);
// Frees everything without sending any message (harness stop).
void desktop_stop(void);
// The program ends: the final screen to the transcript if still owed, then
// the presenter's finish and close. Runs once.
void desktop_finish(void);
// Utf-8 of one code page 437 character (0 shows as a blank); returns bytes.
int cp437_utf8(BYTE ch, char* out);
