// The console shell tests' application routine, fixture and file helpers.
#include "tests/console/shell_support.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// Gives the console tests a main routine, temporary files and a live console to drive.
// application::main hands control to test_body, or to print_arguments while that pointer is null.
// For fixture tests, SetUp only picks a program path in the temporary directory, so a test can
// still change the path or the options before start_console. That call starts the harness, then
// registers resources and loads fonts, and only then runs console_startup; TearDown takes the
// pieces down in reverse.
int (*test_body)(int argc, char** argv) = nullptr;

int print_arguments(int argc, char** argv)
{
    WORD info[8] = {0};
    get_screen_info(info);
    print_formatted("argc=%d\n", argc);
    for (int i = 1; i < argc; i++)
        print_formatted("argv[%d]=[%s]\n", i, argv[i]);
    print_formatted("rows=%d\n", info[3]);
    print_formatted("wait=%d\n", console_state(GetCurrentTask())->wait_on_exit);
    return 0;
}

namespace application
{
int main(int argc, char** argv)
{
    return test_body != nullptr ? test_body(argc, argv) : print_arguments(argc, argv);
}
} // namespace application

TempDir::TempDir()
{
    char pattern[] = "/tmp/console_shell_XXXXXX";
    path = mkdtemp(pattern);
    owner = getpid();
}

TempDir::~TempDir()
{
    // A forked run ends through exit and runs static destructors too: only the
    // process that made the directory removes it.
    if (getpid() != owner)
        return;
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", path.c_str());
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text, int mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // The inner block has closed and flushed the stream by now, so a mode without write permission
    // cannot stop the text. chmod also sets the exact bits, whatever the umask is.
    chmod(path.c_str(), mode);
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

HINSTANCE current_instance()
{
    TASKENTRY entry = {};
    entry.dwSize = 40;
    TaskFindHandle(&entry, GetCurrentTask());
    return entry.hInst;
}

void ConsoleFixture::SetUp()
{
    program = dir.file("shelltest");
}

void ConsoleFixture::start_console()
{
    HarnessStart(options);
    HarnessSetEndless(true);
    app_instance = current_instance();
    register_console_resources();
    load_console_fonts();
    // Static storage keeps the argument pointers valid after this function returns.
    static char* argv_store[2];
    static std::string program_store;
    program_store = program;
    argv_store[0] = &program_store[0];
    argv_store[1] = nullptr;
    int argc = 1;
    char** argv = argv_store;
    // A failed ASSERT leaves only this function. state then stays null and started false, which
    // makes TearDown return at once.
    ASSERT_EQ(1, console_startup(app_instance, nullptr, SW_SHOW, 80, 25, 128, &argc, &argv));
    state = console_state(GetCurrentTask());
    HarnessPump();
    started = true;
}

void ConsoleFixture::TearDown()
{
    if (!started)
        return;
    // A test may have destroyed the window itself, which leaves screen null.
    if (state->screen != nullptr && IsWindow(state->hwnd))
        DestroyWindow(state->hwnd);
    state->hwnd = nullptr;
    state->interrupt_handler = nullptr;
    unload_console_fonts();
    HarnessStop();
}

std::vector<int> ConsoleFixture::ring_bytes()
{
    std::vector<int> bytes;
    while (key_ready())
        bytes.push_back(get_key());
    return bytes;
}

void ConsoleFixture::client_size(int* w, int* h)
{
    RECT r;
    GetClientRect(state->hwnd, &r);
    *w = r.right - r.left;
    *h = r.bottom - r.top;
}
