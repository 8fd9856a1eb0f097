// The console window itself: snapping of the client area to the seven cell
// sizes, the Enlarge and Reduce chains, the About box and its spare dialog,
// the placement kept in the window profile, and the console fonts.
#include "tests/console/shell_support.h"

#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/hostfile.h"

namespace
{

// Room for a window profile path in the tests.
enum { PROFILE_OUT_SIZE = 4200 };

// Fixture for tests that need the window open from the start. Both helpers send the window a
// message, pump the harness until the resize has settled and return the client size that resulted,
// so a test compares pairs and not window state.
class Window : public ConsoleFixture
{
  protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        start_console();
    }
    // Asks for a client area of W x H as a drag would, and reads the result.
    std::pair<int, int> drag_to(int w, int h)
    {
        // The size travels in the message alone. The window itself is not moved first, so any
        // change in the client area comes from the console's own handling of WM_SIZE.
        SendMessage(state->hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
        HarnessPump();
        int cw, ch;
        client_size(&cw, &ch);
        return {cw, ch};
    }
    // Sends a system menu command straight to the window, without opening the menu, and returns
    // the client size afterwards.
    std::pair<int, int> command(UINT id)
    {
        SendMessage(state->hwnd, WM_SYSCOMMAND, id, 0);
        HarnessPump();
        int cw, ch;
        client_size(&cw, &ch);
        return {cw, ch};
    }
};

typedef std::pair<int, int> Size;

// The client area is 80 columns by 25 rows of one cell size, so 8 x 12 cells give 640 x 300. The
// width is settled first: 440 lies halfway between 400 and 480 and goes down, while 441 goes up.
// Where two cells share a width the height decides: at width 8 the halfway mark is 250, so 240
// gives 200 and 260 gives 300.
TEST_F(Window, SnapsTheClientAreaToACellSize)
{
    struct {
        Size drag, snapped;
    } cases[] = {
        {{650, 260}, {640, 300}}, // 8 x 12 cells
        {{650, 240}, {640, 200}}, // 8 x 8
        {{360, 100}, {320, 150}}, // 4 x 6
        {{440, 100}, {400, 300}}, // 5 x 12
        {{441, 100}, {480, 200}}, // 6 x 8
        {{600, 100}, {560, 300}}, // 7 x 12
        {{900, 500}, {800, 450}}, // 10 x 18: the desktop holds it
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.snapped, drag_to(c.drag.first, c.drag.second))
            << c.drag.first << " x " << c.drag.second;
}

// The chain is ordered by cell width, then by height, so the client height may shrink on an
// Enlarge: 5 x 12 cells (400 x 300) are followed by 6 x 8 (480 x 200).
TEST_F(Window, EnlargeAndReduceStepThroughTheCellSizes)
{
    ASSERT_EQ(Size(320, 150), drag_to(360, 100));
    // Six steps lead from the smallest size to the largest. The repeated last entry checks that
    // one more Enlarge at the end of the chain changes nothing.
    std::vector<Size> up = {{400, 300}, {480, 200}, {560, 300}, {640, 200},
                            {640, 300}, {800, 450}, {800, 450}};
    for (const Size& s : up)
        EXPECT_EQ(s, command(SYSCMD_ENLARGE));
    // The way back visits the same sizes in reverse, and the repeated 320 x 150 checks the lower
    // end.
    std::vector<Size> down = {{640, 300}, {640, 200}, {560, 300}, {480, 200},
                              {400, 300}, {320, 150}, {320, 150}};
    for (const Size& s : down)
        EXPECT_EQ(s, command(SYSCMD_REDUCE));
}

TEST_F(Window, MinimisingDoesNotResize)
{
    ASSERT_EQ(Size(640, 200), drag_to(650, 240));
    ShowWindow(state->hwnd, SW_MINIMIZE);
    HarnessPump();
    // A minimised window reports a client size of 0 x 0. Snapping that like a drag would pick the
    // smallest cell, and the restored window would come back at 320 x 150 instead of 640 x 200.
    SendMessage(state->hwnd, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    ShowWindow(state->hwnd, SW_RESTORE);
    HarnessPump();
    int w, h;
    client_size(&w, &h);
    EXPECT_EQ(Size(640, 200), Size(w, h));
}

// The same window on a desktop of 760 x 560, which is too narrow for the largest cell: 80 columns
// of 10 pixels need 800.
class SmallDesktop : public Window
{
  protected:
    void SetUp() override
    {
        // Calls the base SetUp and not Window's, because Window's would start the console before
        // the desktop size is set, and the options are read at the start.
        ConsoleFixture::SetUp();
        options.desktop_width = 760;
        options.desktop_height = 560;
        start_console();
    }
};

// Both ways of growing must respect the desktop: Enlarge has no further step from 640 x 300, and a
// drag to 900 x 500 snaps back to it instead of to 800 x 450.
TEST_F(SmallDesktop, EnlargeStopsAtTheLargestCellThatFits)
{
    ASSERT_EQ(Size(640, 300), drag_to(650, 260));
    EXPECT_EQ(Size(640, 300), command(SYSCMD_ENLARGE));
    EXPECT_EQ(Size(640, 300), drag_to(900, 500));
}

// What a probe window saw of the innermost modal dialog.
std::string probe_caption, probe_version;
// probe_proc appends to this list and does not empty it, so a test that reads it clears it first.
std::vector<std::string> probe_items; // menu items as "text id", "-" for a separator

// A dialog or menu runs its own message loop, and the test's code is blocked until that loop ends.
// A WM_USER message posted beforehand is dispatched by the loop to this window, which can then
// record what is on screen.
LRESULT CALLBACK probe_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_USER)
        return DefWindowProc(hwnd, message, wParam, lParam);
    ModalView view;
    int count = ViewModalCount();
    // Modal views are indexed from the outside in, so count - 1 is the innermost. With none open
    // the recorded strings keep the values they had, which is how a test sees that nothing was
    // shown.
    if (count > 0 && ViewModal(count - 1, &view)) {
        probe_caption = view.caption;
        for (int i = 0; i < view.item_count; i++)
            probe_items.push_back(view.items[i].separator ? std::string("-")
                                                          : std::string(view.items[i].text) + " " +
                                                                std::to_string(view.items[i].id));
        for (int i = 0; i < view.control_count; i++)
            if (view.controls[i].id == ABOUT_VERSION)
                probe_version = view.controls[i].text;
    }
    return 0;
}

class About : public Window
{
  protected:
    // Opens the About box with a probe message queued, which the dialog's own
    // loop dispatches while it is shown; Enter then ends the dialog.
    void open_about()
    {
        probe_caption.clear();
        probe_version.clear();
        WNDCLASS cls = {};
        cls.lpfnWndProc = probe_proc;
        cls.hInstance = app_instance;
        cls.lpszClassName = "Probe";
        RegisterClass(&cls);
        HWND probe = CreateWindow("Probe", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  app_instance, nullptr);
        // The console window must be the active one again after the probe window is created, so
        // that the input goes to it.
        SetActiveWindow(state->hwnd);
        HarnessSetEndless(false);
        HarnessSetInput("\r");
        // Posted before the About command is sent, because that SendMessage does not return until
        // the dialog has closed.
        PostMessage(probe, WM_USER, 0, 0);
        SendMessage(state->hwnd, WM_SYSCOMMAND, SYSCMD_ABOUT, 0);
        DestroyWindow(probe);
        HarnessSetEndless(true);
    }
};

// The version is compared with its trailing spaces, which belong to the text the dialog shows.
TEST_F(About, ShowsDialog300WithTheVersion)
{
    open_about();
    EXPECT_EQ("About DUX Configurator (ZIRUVA)", probe_caption);
    EXPECT_EQ("1.0.1c          ", probe_version);
    EXPECT_TRUE(IsWindow(state->hwnd));
}

// With the first template removed, the About command must fall back to the spare one. The spare
// uses the same ABOUT_VERSION control id, which is how probe_proc finds the version text in either
// dialog.
TEST_F(About, FallsBackToDialog400)
{
    // The template points to this array, and static storage keeps both valid for as long as the
    // harness may refer to them.
    static const DialogControl controls[] = {
        {DLGCTL_STATIC, ABOUT_VERSION, "", 5, 5, 40, 8, WS_CHILD | WS_VISIBLE},
        {DLGCTL_BUTTON, IDOK, "OK", 5, 20, 32, 14, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON},
    };
    static const DialogTemplate spare = {MAKEINTRESOURCE(ABOUT_DIALOG_SPARE),
                                         "Spare About",
                                         DS_MODALFRAME | WS_CAPTION,
                                         0,
                                         0,
                                         100,
                                         40,
                                         8,
                                         "MS Sans Serif",
                                         2,
                                         controls};
    HarnessRemoveTemplate(MAKEINTRESOURCE(ABOUT_DIALOG));
    PlatformRegisterDialog(&spare);
    open_about();
    EXPECT_EQ("Spare About", probe_caption);
    EXPECT_EQ("1.0.1c          ", probe_version);
}

// With neither template available the command must be harmless: no caption is recorded and the
// console window survives.
TEST_F(About, NothingShownWithoutEitherDialog)
{
    HarnessRemoveTemplate(MAKEINTRESOURCE(ABOUT_DIALOG));
    open_about();
    EXPECT_EQ("", probe_caption);
    EXPECT_TRUE(IsWindow(state->hwnd));
}

TEST_F(About, AltSpaceOpensTheSystemMenuWithTheThreeItems)
{
    probe_items.clear();
    WNDCLASS cls = {};
    cls.lpfnWndProc = probe_proc;
    cls.hInstance = app_instance;
    cls.lpszClassName = "Probe";
    RegisterClass(&cls);
    HWND probe = CreateWindow("Probe", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              app_instance, nullptr);
    SetActiveWindow(state->hwnd);
    HarnessSetEndless(false);
    // Escape is there to close the menu; without it the menu's loop would have no key to end on.
    HarnessSetInput("\x1b");
    HarnessPostKey(HarnessKey(VK_SPACE, 57, KEYMOD_ALT, ' '));
    PostMessage(probe, WM_USER, 0, 0);
    HarnessPump();
    DestroyWindow(probe);
    HarnessSetEndless(true);
    // Neither the Alt+Space nor the Escape may reach the program as typed input.
    EXPECT_EQ(std::vector<int>{}, ring_bytes());
    // The range below starts five items before the end, which is only valid if there are at least
    // that many.
    ASSERT_GE(probe_items.size(), 5u);
    // Only the tail is compared, since the console's own items follow the standard ones of the
    // system menu.
    std::vector<std::string> tail(probe_items.end() - 5, probe_items.end());
    EXPECT_EQ((std::vector<std::string>{"-", "&Reduce 101", "&Enlarge 100", "-", "&About... 102"}),
              tail);
}

// ---- Placement -----------------------------------------------------------------

class Placement : public ConsoleFixture
{
};

// Closing the window is what writes the profile. The expected values come from GetWindowRect and
// not from the numbers passed to MoveWindow, because snapping may alter the size, and they must be
// read while the window still exists.
TEST_F(Placement, SavedWhenTheWindowIsDestroyed)
{
    start_console();
    MoveWindow(state->hwnd, 100, 50, 660, 340, TRUE);
    HarnessPump();
    RECT r;
    GetWindowRect(state->hwnd, &r);
    DestroyWindow(state->hwnd);
    EXPECT_EQ(nullptr, state->screen);
    std::string ini = program + ".ini";
    // The default of -1 makes a missing key show up as a mismatch.
    EXPECT_EQ(r.left, (LONG)GetPrivateProfileInt("TERMPANE Window", "Left", -1, ini.c_str()));
    EXPECT_EQ(r.top, (LONG)GetPrivateProfileInt("TERMPANE Window", "Top", -1, ini.c_str()));
    EXPECT_EQ(r.right - r.left,
              (LONG)GetPrivateProfileInt("TERMPANE Window", "Width", -1, ini.c_str()));
    EXPECT_EQ(r.bottom - r.top,
              (LONG)GetPrivateProfileInt("TERMPANE Window", "Height", -1, ini.c_str()));
    EXPECT_NE(std::string::npos, read_file(ini).find("[TERMPANE Window]"));
}

// The file is compared as a whole, so any write at all is noticed, including one that stores the
// position of the minimised window.
TEST_F(Placement, NotSavedWhenMinimised)
{
    write_file(program + ".ini", "[TERMPANE Window]\nLeft=7\nTop=8\nWidth=660\nHeight=340\n");
    start_console();
    ShowWindow(state->hwnd, SW_MINIMIZE);
    HarnessPump();
    DestroyWindow(state->hwnd);
    EXPECT_EQ("[TERMPANE Window]\nLeft=7\nTop=8\nWidth=660\nHeight=340\n",
              read_file(program + ".ini"));
}

// Left and Top come from the file. Width and Height are missing from it and fall back to 640 and
// 300. The window rectangle then shows that the position was really used.
TEST_F(Placement, ReadFromTheProfileWithDefaults)
{
    write_file(program + ".ini", "[TERMPANE Window]\nLeft=33\nTop=44\n");
    start_console();
    int left, top, width, height;
    read_window_placement(&left, &top, &width, &height);
    EXPECT_EQ(33, left);
    EXPECT_EQ(44, top);
    EXPECT_EQ(640, width);
    EXPECT_EQ(300, height);
    RECT r;
    GetWindowRect(state->hwnd, &r);
    EXPECT_EQ(33, r.left);
    EXPECT_EQ(44, r.top);
}

// The program path must be changed before start_console, which passes it on as argument 0.
TEST_F(Placement, ProfileOfAProgramWithAnExtensionReplacesIt)
{
    program = dir.file("tool.exe");
    start_console();
    DestroyWindow(state->hwnd);
    EXPECT_TRUE(file_exists(dir.file("tool.ini")));
    EXPECT_FALSE(file_exists(dir.file("tool.exe.ini")));
}

// A program installed in a directory it cannot write: its window profile
// lives under the user's configuration directory, "termpane/" in it.
class InstalledPlacement : public ConsoleFixture
{
  protected:
    std::string bin, config;
    // Does not start the console, so that each test can first prepare the profiles and the
    // directory mode.
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        bin = dir.file("bin");
        config = dir.file("config");
        mkdir(bin.c_str(), 0755);
        program = bin + "/shelltest";
        // Both variables are recorded before either is changed, or TearDown would restore the
        // test's own value.
        keep_env("XDG_CONFIG_HOME");
        keep_env("HOME");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override
    {
        // The console goes down first, while the environment is still the test's own, because
        // destroying a window may save its placement. The directory then becomes writable again so
        // that TempDir, destroyed after TearDown, can delete what is in it.
        ConsoleFixture::TearDown();
        chmod(bin.c_str(), 0755);
        for (auto& e : saved)
            if (e.second.first)
                setenv(e.first.c_str(), e.second.second.c_str(), 1);
            else
                unsetenv(e.first.c_str());
    }
    // Copies the value, since a later setenv may invalidate the pointer from getenv. The flag
    // tells an unset variable from an empty one.
    void keep_env(const char* name)
    {
        const char* v = getenv(name);
        saved.push_back({name, {v != nullptr, v ? v : ""}});
    }
    // The placement left in FILE after a window moved to 21, 22 is closed.
    int saved_left(const std::string& file)
    {
        // A missing file or key gives -1, which no test here expects.
        return (int)GetPrivateProfileInt("TERMPANE Window", "Left", -1, file.c_str());
    }
    void move_and_close()
    {
        start_console();
        MoveWindow(state->hwnd, 21, 22, 660, 340, TRUE);
        HarnessPump();
        DestroyWindow(state->hwnd);
    }
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};

// The configuration directory must not even be created when it is not needed.
TEST_F(InstalledPlacement, AWritableProgramDirectoryKeepsTheProfileBesideTheProgram)
{
    move_and_close();
    EXPECT_EQ(21, saved_left(program + ".ini"));
    EXPECT_FALSE(file_exists(config));
}

// Neither the configuration directory nor its subdirectory exists beforehand, so saving has to
// make both.
TEST_F(InstalledPlacement, AReadOnlyProgramDirectorySavesUnderTheConfigurationDirectory)
{
    chmod(bin.c_str(), 0555);
    move_and_close();
    EXPECT_FALSE(file_exists(program + ".ini"));
    EXPECT_EQ(21, saved_left(config + "/termpane/shelltest.ini"));
    struct stat st;
    ASSERT_EQ(0, stat((config + "/termpane").c_str(), &st));
    // The mask drops the file type bits and leaves the permissions, which must give access to the
    // owner alone.
    EXPECT_EQ(0700u, st.st_mode & 0777);
}

TEST_F(InstalledPlacement, TheInstalledProfileIsReadWhileTheUserHasNone)
{
    write_file(program + ".ini", "[TERMPANE Window]\nLeft=31\n");
    // The mode changes only after the profile is written, since a read-only directory accepts no
    // new file.
    chmod(bin.c_str(), 0555);
    int left, top, width, height;
    start_console();
    read_window_placement(&left, &top, &width, &height);
    EXPECT_EQ(31, left);
}

// Both profiles exist with different values, so the 41 can only come from the user's file and not
// from the 31 beside the program.
TEST_F(InstalledPlacement, TheUsersProfileIsReadFirst)
{
    write_file(program + ".ini", "[TERMPANE Window]\nLeft=31\n");
    mkdir(config.c_str(), 0700);
    mkdir((config + "/termpane").c_str(), 0700);
    write_file(config + "/termpane/shelltest.ini", "[TERMPANE Window]\nLeft=41\n");
    chmod(bin.c_str(), 0555);
    int left, top, width, height;
    start_console();
    read_window_placement(&left, &top, &width, &height);
    EXPECT_EQ(41, left);
}

// Asks for the write path directly and starts no console. The directory is read-only, so each case
// has to resolve to a configuration directory.
TEST_F(InstalledPlacement, HomeGivesTheDefaultConfigurationDirectory)
{
    struct {
        const char* xdg; // null: unset
        bool home_used;  // ~/.config, else $XDG_CONFIG_HOME
    } cases[] = {
        {nullptr, true},
        {"", true},
        {"relative/dir", true}, // only an absolute path counts
        {"ABS", false},
    };
    std::string home = dir.file("home");
    mkdir(home.c_str(), 0755);
    setenv("HOME", home.c_str(), 1);
    chmod(bin.c_str(), 0555);
    for (const auto& c : cases) {
        if (!c.xdg)
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", strcmp(c.xdg, "ABS") == 0 ? config.c_str() : c.xdg, 1);
        char out[PROFILE_OUT_SIZE];
        ASSERT_TRUE(window_profile_place(program.c_str(), HOST_SETTINGS_WRITE, out, sizeof out));
        std::string expected =
            (c.home_used ? home + "/.config" : config) + "/termpane/shelltest.ini";
        EXPECT_EQ(expected, out) << (c.xdg ? c.xdg : "(unset)");
    }
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    char out[PROFILE_OUT_SIZE];
    ASSERT_TRUE(window_profile_place(program.c_str(), HOST_SETTINGS_WRITE, out, sizeof out));
    EXPECT_EQ(program + ".ini", out); // nowhere else to go
}

// The extension is looked for in the file name only: the dot in "/x.d/prog" belongs to the
// directory, so ".ini" is appended. In "/x/VUDEVOR.EXE" it replaces the extension, and the case of
// the name is kept.
TEST(WindowProfilePath, NamesAndLongPaths)
{
    char out[4200];
    ASSERT_TRUE(window_profile_path("/x/vudevor", out, sizeof out));
    EXPECT_STREQ("/x/vudevor.ini", out);
    ASSERT_TRUE(window_profile_path("/x.d/prog", out, sizeof out));
    EXPECT_STREQ("/x.d/prog.ini", out);
    ASSERT_TRUE(window_profile_path("/x/VUDEVOR.EXE", out, sizeof out));
    EXPECT_STREQ("/x/VUDEVOR.ini", out);
    std::string longer = "/" + std::string(200, 'd') + "/" + std::string(100, 'n');
    ASSERT_TRUE(window_profile_path(longer.c_str(), out, sizeof out));
    EXPECT_EQ(longer + ".ini", out);
    // The result needs 306 characters and a terminator, so a buffer of 50 must be refused instead
    // of receiving a shortened path.
    EXPECT_FALSE(window_profile_path(longer.c_str(), out, 50));
    EXPECT_STREQ("vudevor", program_file_name("/x/vudevor"));
}

// Four directory names of 30 characters, each with its slash, add 124 characters to the path, well
// past the 80 checked below.
TEST_F(Placement, LongProgramPathKeepsItsProfile)
{
    std::string deep = dir.path;
    for (int i = 0; i < 4; i++) {
        deep += "/" + std::string(30, 'a' + i);
        // mkdir makes one level at a time, so each parent is made before its child.
        mkdir(deep.c_str(), 0755);
    }
    program = deep + "/shelltest";
    ASSERT_GT(program.size(), 80u);
    start_console();
    DestroyWindow(state->hwnd);
    EXPECT_TRUE(file_exists(program + ".ini"));
}

// ---- Long program names -----------------------------------------------------------

// Program file names of any length the host allows start the console: the
// window is made under a class of that name, titled from it, and its
// placement is saved next to the program.
struct NameLengthCase {
    size_t length; // of the file name, its ".exe" included
};

// The values lie just below, at and above 64, then go up to the longest file name the host allows.
const NameLengthCase name_length_cases[] = {{63}, {64}, {65}, {100}, {200}, {NAME_MAX}};

class LongName : public ConsoleFixture, public ::testing::WithParamInterface<NameLengthCase>
{
};

TEST_P(LongName, StartsTitledAndKeepsItsProfile)
{
    // For length 63 the stem has 59 characters: "L" and 58 times "o". The ".ini" name is as long
    // as the ".exe" one, so even at NAME_MAX the profile's name is still allowed.
    size_t stem = GetParam().length - strlen(".exe");
    program = dir.file("L" + std::string(stem - 1, 'o') + ".exe");
    start_console();
    // An ASSERT that fails inside start_console does not end this test. Without this check the
    // next line would use a null state.
    ASSERT_FALSE(HasFatalFailure()) << "the console did not start";
    ASSERT_NE(nullptr, state->hwnd);
    char title[256];
    GetWindowText(state->hwnd, title, sizeof title);
    std::string expected = "L" + std::string(stem - 1, 'o');
    // The title holds at most 127 characters of the stem. Length 200 has a stem of 196 and is cut,
    // while length 100 with its 96 shows whole.
    EXPECT_EQ(expected.substr(0, 127), title);
    DestroyWindow(state->hwnd);
    EXPECT_TRUE(file_exists(dir.file("L" + std::string(stem - 1, 'o') + ".ini")));
}

INSTANTIATE_TEST_SUITE_P(Names, LongName, ::testing::ValuesIn(name_length_cases),
                         [](const ::testing::TestParamInfo<NameLengthCase>& info) {
                             // Names each case after its length, as in "length_63", so that a
                             // failure shows which one it was.
                             return "length_" + std::to_string(info.param.length);
                         });

// Without an argument vector the module path is the program's name, whole
// however long: the title and the profile come from its real file name.
TEST_F(Placement, ModulePathLongerThanATitle)
{
    std::string deep = dir.path;
    for (int i = 0; i < 3; i++) {
        deep += "/" + std::string(60, 'a' + i);
        mkdir(deep.c_str(), 0755);
    }
    std::string module = deep + "/LONGMOD.EXE";
    ASSERT_GT(module.size(), 200u);
    options.module_path = module;
    HarnessStart(options);
    HarnessSetEndless(true);
    app_instance = current_instance();
    register_console_resources();
    load_console_fonts();
    ASSERT_EQ(1, console_init(app_instance, nullptr, SW_SHOW, 80, 25, 128, nullptr, nullptr));
    state = console_state(GetCurrentTask());
    // Tells TearDown that there is a console and a harness to take down.
    started = true;
    HarnessPump();
    EXPECT_EQ(module, state->program_name);
    char title[256];
    GetWindowText(state->hwnd, title, sizeof title);
    // The title is the stem with only its first letter in capitals, while the profile below keeps
    // the file name's own case.
    EXPECT_STREQ("Longmod", title);
    DestroyWindow(state->hwnd);
    EXPECT_TRUE(file_exists(deep + "/LONGMOD.ini"));
}

// ---- Fonts -----------------------------------------------------------------------

TEST(Fonts, AddedAndRemovedOnceWithBroadcasts)
{
    HarnessStart();
    load_console_fonts();
    EXPECT_NE(nullptr, console_font);
    EXPECT_TRUE(HarnessMessageBoxes().empty());
    unload_console_fonts();
    EXPECT_EQ(nullptr, console_font);
    // RemoveFontResource fails for a font that is not loaded, so these calls show that unloading
    // left none of the three behind.
    EXPECT_FALSE(RemoveFontResource("dosapp.fon"));
    EXPECT_FALSE(RemoveFontResource("cga80woa.fon"));
    EXPECT_FALSE(RemoveFontResource("ega80woa.fon"));
    unload_console_fonts(); // a second removal does nothing
    HarnessStop();
}

TEST(Fonts, MinorVersion95AddsDosappAndApp850)
{
    HarnessOptions options;
    // The low byte is the major version, 3, and the high byte 0x5F is the minor version, 95.
    options.version = 0x5F03;
    HarnessStart(options);
    load_console_fonts();
    EXPECT_TRUE(HarnessMessageBoxes().empty());
    unload_console_fonts();
    // Only dosapp.fon is removed again; app850.fon stays added.
    EXPECT_FALSE(RemoveFontResource("dosapp.fon"));
    // Success here proves that the font was still loaded, and the call also removes it.
    EXPECT_TRUE(RemoveFontResource("app850.fon"));
    EXPECT_FALSE(RemoveFontResource("cga80woa.fon"));
    HarnessStop();
}

} // namespace
