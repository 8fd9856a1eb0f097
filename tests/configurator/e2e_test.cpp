// End-to-end runs of the vudevor program in the headless presenter: each case
// gets its own temporary directory with its own copy of the program (so the
// window profile beside it is not shared) and of its DUX.INI fixture, a file
// of keys on standard input, and is compared with golden files: the
// transcript, the exit code, DUX.INI, DUX.bak and DUX.old afterwards.
// CONFIGURATOR_UPDATE_GOLDEN=1 rewrites the golden files from the runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Where DUX.INI lies and how the program is to find it.
enum Where {
    IN_CURRENT_DIR, // the current directory
    ON_DUXPATH,     // a directory named by DUXPATH
    ON_PATH,        // a directory named by PATH
};

// What else the directory holds before the run.
enum Setup {
    NOTHING_MORE,
    BACKUP_IS_DIRECTORY, // DUX.bak is a directory
    BACKUP_READ_ONLY,    // DUX.bak is a read-only file
};

struct E2ECase {
    const char* name;    // folder under e2e/ with keys and golden files
    const char* fixture; // DUX.INI to start from (under e2e/fixtures/); null: none
    Where where;
    Setup setup;
    int exit_code;
};

static const E2ECase e2e_cases[] = {
    {"first_run", nullptr, IN_CURRENT_DIR, NOTHING_MORE, 0},
    {"decline_create", nullptr, IN_CURRENT_DIR, NOTHING_MORE, 1},
    {"esc_create", nullptr, IN_CURRENT_DIR, NOTHING_MORE, 1},
    {"all_changed", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 0},
    {"help_shown", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 0},
    {"save_declined", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 0},
    {"invalid_values", "invalid.ini", IN_CURRENT_DIR, NOTHING_MORE, 0},
    {"esc_status", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 1},
    {"esc_choice", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 1},
    {"esc_line", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 1},
    {"esc_number", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 1},
    {"esc_decimal", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 1},
    {"esc_save", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 1},
    {"missing_section", "no_optimization.ini", IN_CURRENT_DIR, NOTHING_MORE, 1},
    {"backup_directory", "base.ini", IN_CURRENT_DIR, BACKUP_IS_DIRECTORY, 1},
    {"backup_read_only", "base.ini", IN_CURRENT_DIR, BACKUP_READ_ONLY, 1},
    {"found_on_duxpath", "base.ini", ON_DUXPATH, NOTHING_MORE, 0},
    {"found_on_path", "base.ini", ON_PATH, NOTHING_MORE, 0},
    {"input_ends_early", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 3},
    {"unloadable_kept", "key_first.ini", IN_CURRENT_DIR, NOTHING_MORE, 0},
    {"control_byte_refused", "base.ini", IN_CURRENT_DIR, NOTHING_MORE, 0},
};

// Names a case by its folder in test listings.
static void PrintTo(const E2ECase& c, std::ostream* os)
{
    *os << c.name;
}

static const char READ_ONLY_BACKUP[] = "an old backup\r\n";

static std::string ReadText(const fs::path& path, bool* exists = nullptr)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (exists)
        *exists = file != nullptr;
    if (!file)
        return text;
    char chunk[8192];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    fclose(file);
    return text;
}

static void WriteText(const fs::path& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

// Runs PROGRAM with ARGS in DIR with ENV, standard input from KEYS; returns
// the exit code (128 + signal when killed), transcript and errors in the two
// files.
static int RunProgram(const fs::path& program, const fs::path& dir,
                      const std::vector<std::string>& env, const fs::path& keys,
                      const fs::path& out, const fs::path& err,
                      const std::vector<std::string>& args = {})
{
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(120);
        int in = open(keys.c_str(), O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0)
            _exit(121);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> envp;
        for (const std::string& s : env)
            envp.push_back(const_cast<char*>(s.c_str()));
        envp.push_back(nullptr);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(122);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Compares ACTUAL (present or not) with the golden file GOLDEN, or rewrites
// the golden file in update mode. An absent golden file means "must not exist".
static void CheckGolden(const fs::path& golden, const std::string& actual, bool actual_exists,
                        bool update)
{
    if (update) {
        if (actual_exists)
            WriteText(golden, actual);
        else
            fs::remove(golden);
        return;
    }
    bool expected_exists = false;
    std::string expected = ReadText(golden, &expected_exists);
    EXPECT_EQ(actual_exists, expected_exists) << golden;
    if (actual_exists && expected_exists) {
        EXPECT_EQ(actual, expected) << golden;
    }
}

class EndToEnd : public ::testing::TestWithParam<E2ECase>
{
};

TEST_P(EndToEnd, RunMatchesGoldenFiles)
{
    const E2ECase& c = GetParam();
    bool update = getenv("CONFIGURATOR_UPDATE_GOLDEN") != nullptr;
    fs::path data = fs::path(CONFIGURATOR_TEST_DATA) / "e2e";
    fs::path expected = data / c.name;
    char pattern[] = "/tmp/vudevor-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path dir = pattern;
    fs::path work = dir / "work";
    fs::path found = dir / "found";
    fs::create_directories(work);
    fs::create_directories(found);
    fs::path ini_dir = c.where == IN_CURRENT_DIR ? work : found;

    fs::path program = dir / "vudevor";
    fs::copy_file(VUDEVOR_PATH, program);
    fs::permissions(program, fs::perms::owner_all);
    if (c.fixture)
        fs::copy_file(data / "fixtures" / c.fixture, ini_dir / "DUX.INI");
    if (c.setup == BACKUP_IS_DIRECTORY)
        fs::create_directory(ini_dir / "DUX.bak");
    if (c.setup == BACKUP_READ_ONLY) {
        WriteText(ini_dir / "DUX.bak", READ_ONLY_BACKUP);
        fs::permissions(ini_dir / "DUX.bak", fs::perms::owner_read | fs::perms::group_read);
    }

    std::vector<std::string> env = {"TERMPANE_PRESENTER=headless", "HOME=" + dir.string(),
                                    "LC_ALL=C"};
    env.push_back(c.where == ON_PATH ? "PATH=" + found.string() : "PATH=/usr/bin:/bin");
    env.push_back(c.where == ON_DUXPATH ? "DUXPATH=" + found.string() : "DUXPATH=");
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (getenv(name))
            env.push_back(std::string(name) + "=" + getenv(name));
    }

    int code = RunProgram(program, work, env, expected / "keys", dir / "stdout", dir / "stderr");
    std::string transcript = ReadText(dir / "stdout");
    EXPECT_EQ(code, c.exit_code) << "stderr:\n" << ReadText(dir / "stderr");
    CheckGolden(expected / "transcript", transcript, true, update);
    bool ini_exists = false;
    bool bak_exists = false;
    std::string ini = ReadText(ini_dir / "DUX.INI", &ini_exists);
    std::string bak;
    if (c.setup == NOTHING_MORE)
        bak = ReadText(ini_dir / "DUX.bak", &bak_exists);
    CheckGolden(expected / "DUX.INI", ini, ini_exists, update);
    if (c.setup == NOTHING_MORE)
        CheckGolden(expected / "DUX.bak", bak, bak_exists, update);
    // A copy kept of an unloadable file holds its exact bytes.
    bool old_exists = false;
    std::string old = ReadText(ini_dir / "DUX.old", &old_exists);
    CheckGolden(expected / "DUX.old", old, old_exists, update);
    if (old_exists && c.fixture) {
        EXPECT_EQ(old, ReadText(data / "fixtures" / c.fixture));
    }
    if (c.setup == BACKUP_READ_ONLY) {
        EXPECT_EQ(ReadText(ini_dir / "DUX.bak"), READ_ONLY_BACKUP);
    }
    if (c.setup == BACKUP_IS_DIRECTORY) {
        EXPECT_TRUE(fs::is_directory(ini_dir / "DUX.bak"));
    }
    if (c.fixture && c.exit_code != 0) {
        EXPECT_EQ(ini, ReadText(data / "fixtures" / c.fixture)) << "DUX.INI must stay as it was";
    }

    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir, error))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
    fs::remove_all(dir, error);
}

INSTANTIATE_TEST_SUITE_P(Vudevor, EndToEnd, ::testing::ValuesIn(e2e_cases),
                         [](const ::testing::TestParamInfo<E2ECase>& info) {
                             return std::string(info.param.name);
                         });

// "--help" and "--version" answer on standard output before any window
// exists: whatever the presenter setting (even one naming no presenter, or a
// terminal with standard input not one), with keys waiting that would create
// DUX.INI if a session started, nothing but the answer happens.
TEST(EarlyOptions, AnswerWithoutStartingASession)
{
    struct {
        const char* argument;
        const char* presenter;
        const char* out_begins;
    } cases[] = {
        {"--help", "TERMPANE_PRESENTER=headless", "usage: vudevor "},
        {"--help", "TERMPANE_PRESENTER=tty", "usage: vudevor "},
        {"--help", "TERMPANE_PRESENTER=nosuch", "usage: vudevor "},
        {"--version", "TERMPANE_PRESENTER=headless",
         "vudevor " VUDEVOR_VERSION "\nDUX Configurator version 1.0.1c          "
         "       Release Date:  1995/08/08 22:14\n"},
        {"--version", "TERMPANE_PRESENTER=tty", "vudevor " VUDEVOR_VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.argument) + " " + c.presenter);
        char pattern[] = "/tmp/vudevor-early-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fs::path dir = pattern;
        fs::path work = dir / "work";
        fs::create_directories(work);
        fs::path program = dir / "vudevor";
        fs::copy_file(VUDEVOR_PATH, program);
        WriteText(dir / "keys", std::string(20, '\r'));
        std::vector<std::string> env = {c.presenter, "HOME=" + dir.string(), "PATH=/usr/bin:/bin",
                                        "DUXPATH="};
        int code = RunProgram(program, work, env, dir / "keys", dir / "stdout", dir / "stderr",
                              {c.argument, "/WAITONEXIT"});
        std::string out = ReadText(dir / "stdout");
        EXPECT_EQ(code, 0);
        EXPECT_EQ(out.rfind(c.out_begins, 0), 0u) << out;
        EXPECT_EQ(out.back(), '\n');
        EXPECT_EQ(ReadText(dir / "stderr"), "");
        EXPECT_TRUE(fs::is_empty(work)) << "no DUX.INI or anything else is written";
        EXPECT_FALSE(fs::exists(dir / "vudevor.ini")) << "no window, so no window profile";
        std::error_code error;
        fs::remove_all(dir, error);
    }
}
