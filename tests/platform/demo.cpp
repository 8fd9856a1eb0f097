// The demo program: it keeps its text in a grid and draws it with TextOut
// under a grid mapping (logical unit = one cell), as a console window would.
#include "tests/platform/demo.h"

#include <string.h>

// demo_proc logs here until 256 entries are in; later messages are dropped. A new demo resets only
// the count, so entries at or past demo_message_count are stale.
UINT demo_messages[256];
int demo_message_count;

// One global state serves the window procedure and the create functions, so only one demo can
// exist at a time.
static struct DemoState {
    HWND hwnd;
    HFONT font;
    // Rows hold blanks and no terminating NUL, so each TextOut passes its length.
    char text[DEMO_MAX_ROWS][DEMO_MAX_COLS];
    int cols, rows; // grid size
    int row, col;   // cursor, from 0
} demo;

// The grid mapping: cell (c, r) from 1 fills the client area.
static void grid_mapping(HDC dc)
{
    RECT client;
    GetClientRect(demo.hwnd, &client);
    // The mapping is set up anew for each context from the current client size. With 20 columns
    // over 160 pixels, logical x 1 maps to device 0 and x 21 to device 160.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, demo.cols, demo.rows);
    SetViewportExt(dc, client.right, client.bottom);
    SetViewportOrg(dc, 0, 0);
    SetWindowOrg(dc, 1, 1);
    SelectObject(dc, demo.font);
    SetTextColor(dc, RGB(192, 192, 192));
    SetBkColor(dc, RGB(0, 0, 128));
}

static void paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    grid_mapping(dc);
    for (int r = 0; r < demo.rows; r++)
        TextOut(dc, 1, r + 1, demo.text[r], demo.cols);
    EndPaint(hwnd, &ps);
}

// Draws the one cell at the cursor.
static void draw_cell(int r, int c)
{
    HDC dc = GetDC(demo.hwnd);
    grid_mapping(dc);
    TextOut(dc, c + 1, r + 1, &demo.text[r][c], 1);
    ReleaseDC(demo.hwnd, dc);
}

// Scrolls the grid up one row: pixels move, the new row is painted later.
static void scroll_up(void)
{
    // The source and target rows overlap, hence memmove. With 4 rows, rows 1 to 3 land on 0 to 2
    // and the last is blanked.
    memmove(demo.text[0], demo.text[1], sizeof demo.text[0] * (size_t)(demo.rows - 1));
    memset(demo.text[demo.rows - 1], ' ', sizeof demo.text[0]);
    HDC dc = GetDC(demo.hwnd);
    grid_mapping(dc);
    // Right and bottom are exclusive: a 20 x 4 grid gives {1, 2, 21, 5}, which is rows 2 to 4.
    RECT area = {1, 2, demo.cols + 1, demo.rows + 1};
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    RECT uncovered;
    ScrollDC(dc, 0, -1, &area, nullptr, update, &uncovered);
    // No erase is needed, since paint fills whole rows.
    InvalidateRgn(demo.hwnd, update, FALSE);
    DeleteObject(update);
    ReleaseDC(demo.hwnd, dc);
}

static void type_char(int ch)
{
    if (ch == '\r') {
        demo.col = 0;
        if (demo.row == demo.rows - 1)
            scroll_up();
        else
            demo.row++;
        return;
    }
    if (ch == 27) {
        // Posting lets this message finish first. DefWindowProc then destroys the window, and
        // WM_DESTROY ends the message loop.
        PostMessage(demo.hwnd, WM_CLOSE, 0, 0);
        return;
    }
    // There is no wrapping: characters past the last column are dropped until Enter.
    if (demo.col >= demo.cols)
        return;
    // Store before drawing, because draw_cell reads the character from the grid.
    demo.text[demo.row][demo.col] = (char)ch;
    draw_cell(demo.row, demo.col);
    demo.col++;
}

static LRESULT CALLBACK demo_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (demo_message_count < 256)
        demo_messages[demo_message_count++] = message;
    switch (message) {
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_CHAR:
        type_char((int)wParam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

HWND demo_create(HINSTANCE instance)
{
    return demo_create_sized(instance, DEMO_COLS, DEMO_ROWS, DEMO_CELL_W, DEMO_CELL_H);
}

HWND demo_create_sized(HINSTANCE instance, int cols, int rows, int cell_w, int cell_h)
{
    memset(&demo, 0, sizeof demo);
    // Each size falls back on its own: 80 columns are kept, 81 or 0 become 20. At least 2 rows are
    // required.
    demo.cols = cols > 0 && cols <= DEMO_MAX_COLS ? cols : DEMO_COLS;
    demo.rows = rows > 1 && rows <= DEMO_MAX_ROWS ? rows : DEMO_ROWS;
    memset(demo.text, ' ', sizeof demo.text);
    // Reset before CreateWindow, which already sends messages to demo_proc.
    demo_message_count = 0;
    WNDCLASS cls = {};
    cls.style = CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT;
    cls.lpfnWndProc = demo_proc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursor(0, IDC_ARROW);
    cls.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    cls.lpszClassName = "Demo";
    RegisterClass(&cls);
    demo.font = CreateFont(1, 1, 0, 0, 0, 0, 0, 0, OEM_CHARSET, 0, 0, 0, FIXED_PITCH, "Terminal");
    RECT r = {0, 0, demo.cols * cell_w, demo.rows * cell_h};
    // This grows r from the client size to the outer size, so left and top may turn negative and
    // the width is a difference.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    demo.hwnd = CreateWindow("Demo", "Demo", WS_OVERLAPPEDWINDOW, 10, 10, r.right - r.left,
                             r.bottom - r.top, 0, 0, instance, nullptr);
    if (demo.hwnd) {
        ShowWindow(demo.hwnd, SW_SHOWNORMAL);
        UpdateWindow(demo.hwnd);
    }
    return demo.hwnd;
}

int demo_main(HINSTANCE instance)
{
    return demo_main_sized(instance, 0, 0, DEMO_CELL_W, DEMO_CELL_H);
}

int demo_main_sized(HINSTANCE instance, int cols, int rows, int cell_w, int cell_h)
{
    if (!demo_create_sized(instance, cols, rows, cell_w, cell_h))
        return 1;
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    DeleteObject(demo.font);
    return 5;
}
