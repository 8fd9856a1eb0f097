// The system menu: its standard items, appended items, EnableMenuItem, and
// the menu opened from the keyboard with Alt+Space, whose choice arrives as
// WM_SYSCOMMAND.
#include "tests/platform/support.h"

namespace
{

// Keys fed to the open menu from inside its loop, and its view then.
static std::vector<KeyEvent> typed;
// Copied before the keys are typed, so it shows the menu as it opened.
static ModalView seen;
// The WM_SYSCOMMAND values that reached the window, except SC_KEYMENU, which is the request that
// opens the menu and not a choice made in it.
static std::vector<WPARAM> commands;

// The host window: WM_USER, dispatched by the menu's loop, types the keys.
static LRESULT CALLBACK host_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The menu is the innermost modal at this point, hence the index count - 1.
    if (message == WM_USER) {
        ViewModal(ViewModalCount() - 1, &seen);
        for (const KeyEvent& k : typed)
            HarnessPostKey(k);
        // Keys that choose nothing may leave the menu open. The extra Esc closes it, so that the
        // pump in open_and_type can return; if the menu has already closed, the key is not sent,
        // as it would go to the window.
        if (ViewModalCount() > 0)
            HarnessPostKey(HarnessKey(VK_ESCAPE, 1, 0, 27));
        return 0;
    }
    if (message == WM_SYSCOMMAND && wParam != SC_KEYMENU)
        commands.push_back(wParam);
    // The test's own items end here. Standard commands go on to DefWindowProc, which carries them
    // out, so SC_MINIMIZE and SC_CLOSE really act on the window.
    if (message == WM_SYSCOMMAND && wParam >= 100 && wParam <= 102)
        return 0;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Fixture with one normal window whose system menu gets five more items behind the seven standard
// ones. Commands and view are cleared after the pump, so a test starts without traces of the
// window's creation.
struct MenuTest : DesktopTest {
    HWND hwnd = 0;
    HMENU menu = 0;
    void SetUp() override
    {
        DesktopTest::SetUp();
        WNDCLASS cls = {};
        cls.lpfnWndProc = host_proc;
        cls.lpszClassName = "Host";
        RegisterClass(&cls);
        hwnd = CreateWindow("Host", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        menu = GetSystemMenu(hwnd, FALSE);
        ASSERT_NE(menu, nullptr);
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_STRING, 101, "&Reduce");
        AppendMenu(menu, MF_STRING, 100, "&Enlarge");
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_STRING, 102, "&About...");
        HarnessPump();
        commands.clear();
        memset(&seen, 0, sizeof seen);
    }
    // Opens the menu with Alt+Space and types KEYS into it.
    std::vector<WPARAM> open_and_type(const std::vector<KeyEvent>& keys)
    {
        // The keys must be stored before the pump, since host_proc reads them while the menu is
        // open. Alt+Space is posted ahead of WM_USER so that the menu's own loop is the one that
        // dispatches the message.
        typed = keys;
        commands.clear();
        HarnessPostKey(HarnessKey(VK_SPACE, 57, KEYMOD_ALT, ' '));
        PostMessage(hwnd, WM_USER, 0, 0);
        HarnessPump();
        EXPECT_EQ(ViewModalCount(), 0);
        return commands;
    }
};

const KeyEvent up = HarnessKey(VK_UP, 72, 0, -1, TRUE);
const KeyEvent down = HarnessKey(VK_DOWN, 80, 0, -1, TRUE);
const KeyEvent enter = KeyEventForByte('\r');
const KeyEvent esc = KeyEventForByte(27);

TEST_F(MenuTest, KeysChooseItemsThatArriveAsSystemCommands)
{
    // The menu opens on Restore, so three downs reach Minimize and one up wraps to About, 102. E
    // belongs to Enlarge alone and chooses it at once; R is shared by Restore and Reduce, so it
    // only moves on to Reduce and needs Enter.
    static const struct {
        const char* name;
        std::vector<KeyEvent> keys;
        std::vector<WPARAM> commands;
    } cases[] = {
        {"arrows", {down, down, down, enter}, {SC_MINIMIZE}},
        {"up wraps", {up, enter}, {102}},
        {"letter", {KeyEventForByte('e')}, {100}},
        {"shared letter steps", {KeyEventForByte('r'), enter}, {101}},
        {"grayed Restore", {enter}, {}},
        {"esc", {esc}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(open_and_type(c.keys), c.commands) << c.name;
        // The first case really minimizes the window. Restoring it makes Restore grayed again, as
        // the later cases expect.
        ShowWindow(hwnd, SW_RESTORE);
    }
}

TEST_F(MenuTest, ViewListsStandardItemsThenAppendedOnes)
{
    // With no keys, host_proc just copies the view and sends Esc.
    open_and_type({});
    ASSERT_EQ(seen.kind, MODAL_MENU);
    static const char* texts[] = {"&Restore", "&Move",          "&Size", "Mi&nimize", "Ma&ximize",
                                  "",         "&Close\tAlt+F4", "",      "&Reduce",   "&Enlarge",
                                  "",         "&About..."};
    ASSERT_EQ(seen.item_count, 12);
    for (int i = 0; i < 12; i++)
        EXPECT_STREQ(seen.items[i].text, texts[i]) << i;
    EXPECT_TRUE(seen.items[0].grayed); // Restore: the window is normal
    EXPECT_FALSE(seen.items[3].grayed);
    EXPECT_TRUE(seen.items[5].separator);
    EXPECT_EQ(seen.items[6].id, (UINT)SC_CLOSE);
    EXPECT_EQ(seen.selected, 0);
}

TEST_F(MenuTest, GrayedItemsCannotBeChosen)
{
    // The return value is the state before the call, so each call also checks the effect of the
    // one before; an unknown id gives -1.
    EXPECT_EQ(EnableMenuItem(menu, 100, MF_BYCOMMAND | MF_GRAYED), (UINT)MF_ENABLED);
    EXPECT_EQ(open_and_type({KeyEventForByte('e')}), std::vector<WPARAM>{});
    EXPECT_EQ(EnableMenuItem(menu, 100, MF_BYCOMMAND | MF_ENABLED), (UINT)MF_GRAYED);
    EXPECT_EQ(open_and_type({KeyEventForByte('e')}), std::vector<WPARAM>{100});
    EXPECT_EQ(EnableMenuItem(menu, 999, MF_BYCOMMAND | MF_GRAYED), (UINT)-1);
    EXPECT_EQ(GetSystemMenu(hwnd, FALSE), menu); // the same menu each time
}

TEST_F(MenuTest, CloseFromTheMenuClosesTheWindow)
{
    // C is the letter of Close only, so it is chosen without Enter. host_proc records the command
    // and leaves it to DefWindowProc, which destroys the window.
    open_and_type({KeyEventForByte('c')});
    EXPECT_FALSE(IsWindow(hwnd));
}

} // namespace
