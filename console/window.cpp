// The console window as the desktop sees it: its window class, the console
// fonts added for the life of the program, creation at the placement kept in
// the window profile (section "TERMPANE Window"), the extra system-menu items,
// and the work done when the window is destroyed.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "console/console_internal.h"
#include "platform/hostfile.h"
#include "resources/resources.h"

// The window profile's section and its four keys, with their defaults.
static const char placement_section[] = "TERMPANE Window";

static const struct {
    const char* key;
    int fallback;
} placement_keys[] = {
    {"Left", 0},
    {"Top", 0},
    {"Width", 640},
    {"Height", 300},
};

// The console font files of the platform, removed again at the end, with the
// warning shown when one cannot be added.
static const struct {
    const char* file;
    const char* warning;
} console_font_files[] = {
    {"dosapp.fon", "Cannot load DOSAPP.FON.\nThe default system font will be used."},
    {"cga80woa.fon", "Cannot load CGA80WOA.FON.\nThe default system font will be used."},
    {"ega80woa.fon", "Cannot load EGA80WOA.FON.\n.The default system font will be used."},
};

// The fonts a platform of minor version 95 gets instead, added without messages.
static const char* const console_fonts_95[] = {"dosapp.fon", "app850.fon"};
#define MINOR_VERSION_95 95

// The items appended to the system menu, in order (a null text: a separator).
static const struct {
    UINT id;
    const char* text;
} system_menu_items[] = {
    {0, NULL}, {SYSCMD_REDUCE, "&Reduce"},  {SYSCMD_ENLARGE, "&Enlarge"},
    {0, NULL}, {SYSCMD_ABOUT, "&About..."},
};

// The window class style: repaint all on every size change, byte-aligned client.
#define CONSOLE_CLASS_STYLE (CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT)

// Room for the window profile's path: any host path and its new extension.
#define PROFILE_PATH_SIZE (PATH_MAX + 8)

// The folder of the user's configuration directory that holds the window
// profiles of programs installed where they cannot write.
static const char profile_folder[] = "termpane";

// 1 while the console fonts are added: they are removed exactly once.
static int fonts_loaded;

// The file name part of a program path.
const char* program_file_name(const char* path)
{
    const char* slash = host_last_separator(path);
    return slash != NULL ? slash + 1 : path;
}

// The window profile next to the program, for any length of path.
int window_profile_path(const char* path, char* out, size_t size)
{
    const char* name = program_file_name(path);
    const char* dot = strrchr(name, '.');
    size_t keep = dot != NULL && dot != name ? (size_t)(dot - path) : strlen(path);
    if (keep + sizeof ".ini" > size)
        return 0;
    memcpy(out, path, keep);
    memcpy(out + keep, ".ini", sizeof ".ini");
    return 1;
}

int window_profile_place(const char* path, int purpose, char* out, size_t size)
{
    char beside[PROFILE_PATH_SIZE];
    return window_profile_path(path, beside, sizeof beside) &&
           host_settings_path(beside, profile_folder, purpose, out, size);
}

// Registers a window class of the console window under CLASS_NAME.
void register_console_class(HINSTANCE instance, const char* class_name)
{
    WNDCLASS cls;
    memset(&cls, 0, sizeof cls);
    cls.style = CONSOLE_CLASS_STYLE;
    cls.lpfnWndProc = console_window_proc;
    cls.hInstance = instance;
    cls.hIcon = LoadIcon(instance, APPLICATION_ICON);
    cls.hCursor = LoadCursor(NULL, IDC_ARROW);
    cls.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    cls.lpszMenuName = NULL;
    cls.lpszClassName = class_name;
    RegisterClass(&cls);
}

// Tells every top-level window that the font table changed.
static void broadcast_font_change(void)
{
    SendMessage(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

// Adds the console fonts to the system and creates the console font.
void load_console_fonts(void)
{
    if (HIBYTE(LOWORD(GetVersion())) == MINOR_VERSION_95) {
        for (size_t i = 0; i < sizeof console_fonts_95 / sizeof console_fonts_95[0]; i++)
            AddFontResource(console_fonts_95[i]);
    } else {
        for (size_t i = 0; i < sizeof console_font_files / sizeof console_font_files[0]; i++) {
            if (AddFontResource(console_font_files[i].file))
                broadcast_font_change();
            else
                MessageBox(NULL, console_font_files[i].warning, "Warning", MB_OK);
        }
    }
    console_font =
        CreateFont(1, 1, 0, 0, 0, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, "Terminal");
    fonts_loaded = 1;
}

// Deletes the console font and removes the fonts added; only once.
void unload_console_fonts(void)
{
    if (!fonts_loaded)
        return;
    fonts_loaded = 0;
    if (console_font != NULL)
        DeleteObject(console_font);
    console_font = NULL;
    for (size_t i = 0; i < sizeof console_font_files / sizeof console_font_files[0]; i++)
        if (RemoveFontResource(console_font_files[i].file))
            broadcast_font_change();
}

// The window's remembered rectangle, with the defaults for missing keys.
void read_window_placement(int* left, int* top, int* width, int* height)
{
    ConsoleState* state = console_state(GetCurrentTask());
    int* values[] = {left, top, width, height};
    char path[PROFILE_PATH_SIZE];
    int have_path =
        window_profile_place(state->program_name, HOST_SETTINGS_READ, path, sizeof path);
    for (size_t i = 0; i < sizeof placement_keys / sizeof placement_keys[0]; i++) {
        int fallback = placement_keys[i].fallback;
        *values[i] = have_path ? (int)GetPrivateProfileInt(placement_section, placement_keys[i].key,
                                                           fallback, path)
                               : fallback;
    }
}

// Moves a second instance's window one caption further, back to an eighth of
// the screen once it passes a quarter of it.
static void cascade(int* left, int* top)
{
    int screen_cx = GetSystemMetrics(SM_CXSCREEN);
    int screen_cy = GetSystemMetrics(SM_CYSCREEN);
    int caption = GetSystemMetrics(SM_CYCAPTION);
    *left += caption;
    *top += caption;
    if (*top > screen_cy / 4)
        *top = screen_cy / 8;
    if (*left > screen_cx / 4)
        *left = screen_cx / 8;
}

// Appends Reduce, Enlarge and About to the window's system menu.
static void add_system_menu_items(HWND hwnd)
{
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    if (menu == NULL)
        return;
    for (size_t i = 0; i < sizeof system_menu_items / sizeof system_menu_items[0]; i++) {
        if (system_menu_items[i].text == NULL)
            AppendMenu(menu, MF_SEPARATOR, 0, NULL);
        else
            AppendMenu(menu, MF_STRING, system_menu_items[i].id, system_menu_items[i].text);
    }
}

// Creates, shows and clears the console window; 1, or 0 after "Cannot create window".
int create_console_window(HINSTANCE instance, HINSTANCE previous, int show)
{
    ConsoleState* state = console_state(GetCurrentTask());
    int left, top, width, height;
    read_window_placement(&left, &top, &width, &height);
    if (previous != NULL)
        cascade(&left, &top);
    HWND hwnd = CreateWindow(program_file_name(state->program_name), "", WS_OVERLAPPEDWINDOW, left,
                             top, width, height, NULL, NULL, instance, NULL);
    if (hwnd == NULL) {
        error_box("Cannot create window");
        return 0;
    }
    state->hwnd = hwnd;
    set_title(NULL);
    ShowWindow(hwnd, show);
    place_caret(1);
    clear_area(0);
    add_system_menu_items(hwnd);
    UpdateWindow(hwnd);
    return 1;
}

// Writes the window's rectangle into the window profile.
static void save_window_placement(HWND hwnd, const char* program_name)
{
    char path[PROFILE_PATH_SIZE];
    if (!window_profile_place(program_name, HOST_SETTINGS_WRITE, path, sizeof path))
        return;
    RECT r;
    GetWindowRect(hwnd, &r);
    const LONG values[] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    for (size_t i = 0; i < sizeof placement_keys / sizeof placement_keys[0]; i++) {
        char text[16];
        snprintf(text, sizeof text, "%d", (int)values[i]);
        WritePrivateProfileString(placement_section, placement_keys[i].key, text, path);
    }
}

// Unlocks and frees one of the console's memory blocks.
static void free_block(HGLOBAL* handle)
{
    if (*handle == NULL)
        return;
    GlobalUnlock(*handle);
    GlobalFree(*handle);
    *handle = NULL;
}

// Unlocks and frees both memory blocks of the console.
void free_console_buffers(ConsoleState* state)
{
    free_block(&state->screen_handle);
    free_block(&state->typeahead_handle);
    state->screen = NULL;
    state->cursor_cell = NULL;
    state->win_origin = NULL;
    state->typeahead = NULL;
    state->typeahead_in = NULL;
    state->typeahead_out = NULL;
}

// WM_DESTROY: closes the redirection, saves the placement, frees the buffers.
int console_destroyed(HWND hwnd)
{
    ConsoleState* state = console_state(GetCurrentTask());
    if (state->redirect_file != NULL) {
        if (fclose(state->redirect_file) != 0)
            redirection_lost(errno);
        state->redirect_file = NULL;
    }
    if (!IsIconic(hwnd))
        save_window_placement(hwnd, state->program_name);
    free_console_buffers(state);
    PostQuitMessage(0);
    return 0;
}

// A start-up failure in an owner-less "ERROR" box.
int error_box(const char* text)
{
    MessageBox(NULL, text, "ERROR", MB_OK);
    return 0;
}
