// Modal things: message boxes, dialogs from templates (Enter, Esc, editing,
// the length limit, colours, a missing template) and the system menu.
#include "tests/platform/support.h"

#include <string.h>

#include "platform/resource.h"

namespace
{

// Adds nothing to DesktopTest; it gives the suite its name and serves as the base of DialogTest.
struct ModalTest : DesktopTest {
};

TEST_F(ModalTest, MessageBoxIsAnsweredByEnterEscOrSpaceAndRecorded)
{
    // Esc gives IDCANCEL only where there is a Cancel button; a box with OK alone answers IDOK.
    // The letters x and y belong to no button and are passed over until Enter arrives. When the
    // input runs out, the box answers IDOK even though it has Cancel, so it cannot wait forever.
    static const struct {
        const char* input;
        UINT type;
        int result;
    } cases[] = {
        {"\r", MB_OK, IDOK},         {"\x1b", MB_OK, IDOK},
        {" ", MB_OK, IDOK},          {"\x1b", MB_OKCANCEL, IDCANCEL},
        {"xy\r", MB_OKCANCEL, IDOK}, {"", MB_OKCANCEL, IDOK}, // the end of input
    };
    for (const auto& c : cases) {
        HarnessSetInput(c.input);
        EXPECT_EQ(MessageBox(0, "Cannot create window", "ERROR", c.type), c.result) << c.input;
    }
    // The record holds one entry per box in the order shown, as caption, colon and text, so six
    // cases give six entries.
    std::vector<std::string> boxes = HarnessMessageBoxes();
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[0], "ERROR: Cannot create window");
    EXPECT_EQ(ViewModalCount(), 0);
}

TEST_F(ModalTest, MessageBoxTakesTheFocusAndGivesItBack)
{
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    // Opening the window already sent focus messages; without this they would be counted along
    // with those caused by the box.
    received.clear();
    HarnessSetInput("\r");
    MessageBox(hwnd, "Cannot load DOSAPP.FON.\nThe default system font will be used.", "Warning",
               MB_OK);
    // The order matters: the owner loses the focus when the box opens and regains it when the box
    // closes.
    EXPECT_EQ(messages_of(hwnd, {WM_KILLFOCUS, WM_SETFOCUS}),
              (std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}));
    EXPECT_EQ(GetFocus(), hwnd);
    EXPECT_EQ(HarnessMessageBoxes()[0],
              "Warning: Cannot load DOSAPP.FON.\nThe default system font will be used.");
}

TEST_F(ModalTest, MessageBeepIsCounted)
{
    MessageBeep(0);
    MessageBeep(0);
    EXPECT_EQ(HarnessBeeps(), 2);
}

// A dialog like the parameter dialog: a label, an edit control and OK.
static const DialogControl param_controls[] = {
    {DLGCTL_STATIC, -1, "&Parameters:", 5, 8, 40, 8, SS_LEFT},
    {DLGCTL_EDIT, 1000, "", 46, 6, 145, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {DLGCTL_BUTTON, 1, "OK", 81, 23, 32, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
// Found by number. The 3 before the controls is their count and must follow the length of
// param_controls, since the array is passed as a bare pointer.
static const DialogTemplate param_dialog = {MAKEINTRESOURCE(200),
                                            "Command Line Parameters",
                                            DS_MODALFRAME | WS_CAPTION | WS_SYSMENU,
                                            0,
                                            0,
                                            195,
                                            40,
                                            8,
                                            "MS Sans Serif",
                                            3,
                                            param_controls};
// Found by name. It shares the controls of the other template, so param_proc and the control ids
// work for both.
static const DialogTemplate named_dialog = {"AboutBox",
                                            "About",
                                            DS_MODALFRAME | WS_CAPTION | WS_SYSMENU,
                                            0,
                                            0,
                                            165,
                                            61,
                                            8,
                                            "MS Sans Serif",
                                            3,
                                            param_controls};

// Filled by param_proc only when the dialog ends with OK, so after a cancel it keeps whatever it
// held before.
static char dialog_text[128];
// The command ids in order of arrival. After 16 entries further ones are still acted on but no
// longer recorded, which keeps the index inside the array.
static int dialog_commands[16];
static int dialog_command_count;
// The window named in wParam of WM_INITDIALOG, that is, the control due to receive the focus.
static HWND init_focus_wparam;

// Common procedure of the dialog tests, also called by editing_proc and focus_proc for what they
// do not handle. It ends the dialog with 1 for OK and 0 for Cancel, and passes its findings to the
// tests through the static variables above.
static BOOL CALLBACK param_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        init_focus_wparam = (HWND)wParam;
        // Set before the first key can arrive, so the limit covers the whole input. Returning TRUE
        // then leaves it to the dialog to set the focus.
        SendDlgItemMessage(dialog, 1000, EM_LIMITTEXT, 5, 0);
        return TRUE;
    case WM_CTLCOLOR:
        // The high word of lParam tells the kind of control. Only static text gets light grey; for
        // the others FALSE keeps the default colours, which is why the edit control is expected to
        // be white.
        if (HIWORD(lParam) == CTLCOLOR_STATIC) {
            SetBkColor((HDC)wParam, RGB(192, 192, 192));
            return (BOOL)(uintptr_t)GetStockObject(LTGRAY_BRUSH);
        }
        return FALSE;
    case WM_COMMAND:
        if (dialog_command_count < 16)
            dialog_commands[dialog_command_count++] = (int)wParam;
        if (wParam == IDOK) {
            // The text is read before EndDialog, while the edit control certainly still exists.
            GetDlgItemText(dialog, 1000, dialog_text, sizeof dialog_text);
            EndDialog(dialog, 1);
        } else if (wParam == IDCANCEL) {
            EndDialog(dialog, 0);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// Fixture that registers both templates for each test, which is why a test may remove one, and
// empties the recorded text and commands.
struct DialogTest : ModalTest {
    void SetUp() override
    {
        ModalTest::SetUp();
        PlatformRegisterDialog(&param_dialog);
        PlatformRegisterDialog(&named_dialog);
        dialog_text[0] = 0;
        dialog_command_count = 0;
    }
};

TEST_F(DialogTest, EnterChoosesTheDefaultButtonWithTheEditedText)
{
    // In the second row f, g and h are refused, leaving "abcde". In the third, two Backspaces turn
    // "abc" into "a" and x makes it "ax"; the hex escape ends before that x because x is not a hex
    // digit. Unlike a message box, a dialog takes the end of input as Cancel.
    static const struct {
        const char* input;
        int result;
        const char* text;
    } cases[] = {
        {"abc\r", 1, "abc"},
        {"abcdefgh\r", 1, "abcde"},  // the length limit of 5
        {"abc\x08\x08x\r", 1, "ax"}, // Backspace
        {"\x1b", 0, ""},             // Esc: command 2
        {"abc", 0, ""},              // the end of input: command 2
    };
    for (const auto& c : cases) {
        // Needed because a cancelled dialog does not write the text; the result of the row before
        // would otherwise still be there.
        dialog_text[0] = 0;
        HarnessSetInput(c.input);
        EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(200), 0, param_proc), c.result) << c.input;
        EXPECT_STREQ(dialog_text, c.text) << c.input;
    }
    // One beep for each refused character, and none from the other rows.
    EXPECT_EQ(HarnessBeeps(), 3); // "fgh" past the limit
}

// Keys typed from inside the dialog's own loop, and what the view showed.
static ModalView seen_view;
// The focused window after the editing keys, to be compared with the control announced in
// WM_INITDIALOG.
static HWND seen_focus;
// Posts itself WM_USER during WM_INITDIALOG, so that the keys are typed from the running loop of
// the dialog and not while it is still being set up.
static BOOL CALLBACK editing_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        PostMessage(dialog, WM_USER, 0, 0);
        return param_proc(dialog, message, wParam, lParam);
    }
    if (message == WM_USER) {
        // With the caret as a bar: a and c give "ac|", Left "a|c", b "ab|c", End "abc|", d
        // "abcd|", Home "|abcd", Delete "|bcd" and Right "b|cd". Hence the text "bcd" and the
        // caret at 1.
        const KeyEvent keys[] = {KeyEventForByte('a'),
                                 KeyEventForByte('c'),
                                 HarnessKey(VK_LEFT, 75, 0, -1, TRUE),
                                 KeyEventForByte('b'),
                                 HarnessKey(VK_END, 79, 0, -1, TRUE),
                                 KeyEventForByte('d'),
                                 HarnessKey(VK_HOME, 71, 0, -1, TRUE),
                                 HarnessKey(VK_DELETE, 83, 0, -1, TRUE),
                                 HarnessKey(VK_RIGHT, 77, 0, -1, TRUE)};
        for (const KeyEvent& k : keys)
            HarnessPostKey(k);
        seen_focus = GetFocus();
        // Taken after the editing keys but before Enter, since Enter ends the dialog and its view
        // would be gone.
        ViewModal(ViewModalCount() - 1, &seen_view);
        HarnessPostKey(KeyEventForByte('\r'));
        return TRUE;
    }
    return param_proc(dialog, message, wParam, lParam);
}

TEST_F(DialogTest, EditingKeysMoveTheCaretInsideTheText)
{
    // The input is empty, so the posted WM_USER has to be handled before the end of input is acted
    // on; otherwise the dialog would be cancelled and return 0.
    HarnessSetInput("");
    EXPECT_EQ(DialogBox(0, "aboutbox", 0, editing_proc), 1); // the name without regard to case
    EXPECT_STREQ(dialog_text, "bcd");
    ASSERT_EQ(seen_view.kind, MODAL_DIALOG);
    EXPECT_STREQ(seen_view.caption, "About");
    ASSERT_EQ(seen_view.control_count, 3);
    // Controls appear in the order of the template: the label at 0, the edit control at 1 and the
    // button at 2.
    const ModalControlView& edit = seen_view.controls[1];
    EXPECT_EQ(edit.kind, DLGCTL_EDIT);
    EXPECT_STREQ(edit.text, "bcd");
    EXPECT_EQ(edit.caret, 1);
    EXPECT_TRUE(edit.focused);
    EXPECT_TRUE(seen_view.controls[2].is_default);
    // WM_CTLCOLOR: the static text asked for light grey.
    EXPECT_EQ(seen_view.controls[0].back_color, RGB(192, 192, 192));
    EXPECT_EQ(seen_view.controls[1].back_color, RGB(255, 255, 255));
    EXPECT_EQ(init_focus_wparam, seen_focus);
}

TEST_F(DialogTest, DialogEndsWithActivationBackOnItsOwner)
{
    HWND hwnd = make_plain(10, 10);
    HarnessPump();
    // Drops the activation from opening the window, so the two WM_ACTIVATE messages counted below
    // are the loss to the dialog and the return from it.
    received.clear();
    HarnessSetInput("\x1b");
    EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(200), hwnd, param_proc), 0);
    EXPECT_EQ(GetActiveWindow(), hwnd);
    EXPECT_EQ(GetFocus(), hwnd);
    EXPECT_EQ(messages_of(hwnd, {WM_ACTIVATE}).size(), 2u);
    EXPECT_EQ(dialog_commands[0], IDCANCEL);
}

// Keys that move the focus inside the dialog, and the control they reach.
static std::vector<KeyEvent> focus_keys;
// Holds 1000 for the edit control, 1 for another focused window and 0 when nothing has the focus.
static int focused_id;
// Types focus_keys from inside the dialog's loop, notes where the focus went, then sends Esc. The
// dialog thus ends with 0 unless one of the keys has already ended it.
static BOOL CALLBACK focus_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        PostMessage(dialog, WM_USER, 0, 0);
        return TRUE;
    }
    if (message == WM_USER) {
        for (const KeyEvent& k : focus_keys)
            HarnessPostKey(k);
        focused_id = GetFocus() ? (int)(GetFocus() == GetDlgItem(dialog, 1000) ? 1000 : 1) : 0;
        HarnessPostKey(KeyEventForByte(27));
        return TRUE;
    }
    return param_proc(dialog, message, wParam, lParam);
}

TEST_F(DialogTest, TabAndMnemonicsMoveTheFocus)
{
    // The label has no WS_TABSTOP, so Tab moves between the edit control and OK only: one Tab
    // gives 1, two wrap to 1000, and Shift+Tab wraps backwards to 1. Alt+P names the label, which
    // cannot take the focus and passes it to the control after it; the Tab in front makes that
    // move visible.
    static const struct {
        const char* name;
        std::vector<KeyEvent> keys;
        int focused;
    } cases[] = {
        {"first tab stop", {}, 1000},
        {"tab", {KeyEventForByte('\t')}, 1},
        {"tab wraps", {KeyEventForByte('\t'), KeyEventForByte('\t')}, 1000},
        {"shift tab", {HarnessKey(VK_TAB, 15, KEYMOD_SHIFT, 9)}, 1},
        {"alt letter of the label",
         {KeyEventForByte('\t'), HarnessKey('P', 25, KEYMOD_ALT, 'p')},
         1000},
    };
    for (const auto& c : cases) {
        focus_keys = c.keys;
        HarnessSetInput("");
        EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(200), 0, focus_proc), 0) << c.name;
        EXPECT_EQ(focused_id, c.focused) << c.name;
    }
}

TEST_F(DialogTest, SpaceOnTheFocusedButtonPressesIt)
{
    // Tab is needed first, as Space in the edit control would be typed as text. The result 1 shows
    // that the button was pressed before the Esc from focus_proc could cancel.
    focus_keys = {KeyEventForByte('\t'), KeyEventForByte(' ')};
    HarnessSetInput("");
    EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(200), 0, focus_proc), 1);
}

// A dialog procedure that ignores every command.
static BOOL CALLBACK stubborn_proc(HWND, UINT message, WPARAM, LPARAM)
{
    // True for WM_INITDIALOG alone, so EndDialog is never called from here.
    return message == WM_INITDIALOG;
}

TEST_F(DialogTest, DialogThatIgnoresCommandTwoStillEndsAfterTheEndOfInput)
{
    // Enter and Esc send commands 1 and 2, and both are ignored. Once the input is used up, the
    // dialog ends by itself with IDCANCEL; without that rule its loop would never return.
    HarnessSetInput("\r\x1b");
    EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(200), 0, stubborn_proc), IDCANCEL);
    EXPECT_EQ(ViewModalCount(), 0);
}

TEST_F(DialogTest, MissingTemplateGivesMinusOne)
{
    // The number 300 was never registered, and 200 is removed on the next line. Both give -1,
    // which differs from the 0 and 1 that param_proc passes to EndDialog.
    EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(300), 0, param_proc), -1);
    HarnessRemoveTemplate(MAKEINTRESOURCE(200));
    EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(200), 0, param_proc), -1);
    // A failed start must not leave a half-opened dialog on the modal stack.
    EXPECT_EQ(ViewModalCount(), 0);
}

} // namespace
