// Shared fixtures of the profile engine tests: a fresh temporary directory
// that is also the current directory, saved and restored environment, file
// helpers, a holder of a file's flock in another process, and a dump of the
// loaded tree in profile-tool's notation.
#pragma once

#include "profile/profile_internal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The bytes of a string literal, NULs included.
template <size_t N> std::string bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

// Writes BYTES to PATH, replacing it.
inline void put_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The bytes of PATH ("<missing>" when it cannot be read).
inline std::string get_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The quoted form profile-tool uses for names, values and kept lines.
inline std::string quoted(const char* text)
{
    std::string out = "\"";
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        if (*p == '"' || *p == '\\')
            out += std::string("\\") + (char)*p;
        else if (*p >= 0x20 && *p <= 0x7e)
            out += (char)*p;
        else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", *p);
            out += hex;
        }
    }
    return out + "\"";
}

// The loaded tree, one line per node, in file order.
inline std::string dump_tree()
{
    std::string out;
    auto notes = [&](const ProfileNode* n) {
        for (; n; n = n->next)
            out += "note " + quoted(n->value) + "\n";
    };
    for (const ProfileNode* s = profile_engine.profile_root; s; s = s->next) {
        notes(s->notes);
        out +=
            "section " + (s->name || s->empty_header ? quoted(s->name ? s->name : "") : "-") + "\n";
        for (const ProfileNode* e = s->child; e; e = e->next) {
            notes(e->notes);
            out += "entry " +
                   (e->name ? quoted(e->name) + " " + quoted(e->value) : std::string("-")) + "\n";
        }
    }
    return out;
}

// Every test runs in a temporary directory of its own, with DUXPATH and PATH
// restored afterwards and the engine left empty.
class ProfileTest : public ::testing::Test
{
  protected:
    std::string dir;
    std::string old_cwd;
    std::string old_path;
    bool had_duxpath = false;
    std::string old_duxpath;

    void SetUp() override
    {
        char buf[4096];
        old_cwd = getcwd(buf, sizeof buf);
        const char* p = getenv("PATH");
        old_path = p ? p : "";
        const char* d = getenv("DUXPATH");
        had_duxpath = d != nullptr;
        old_duxpath = d ? d : "";
        unsetenv("DUXPATH");
        char templ[] = "/tmp/profile-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }

    void TearDown() override
    {
        ProfileClose(0, nullptr);
        ProfileSetPoolLimit(0);
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        setenv("PATH", old_path.c_str(), 1);
        if (had_duxpath)
            setenv("DUXPATH", old_duxpath.c_str(), 1);
        else
            unsetenv("DUXPATH");
        std::string cmd = "chmod -R u+w '" + dir + "' && rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    // A path inside the test's directory.
    std::string at(const std::string& name) const { return dir + "/" + name; }

    // Makes a subdirectory (and its parents) of the test's directory.
    std::string make_dir(const std::string& name) const
    {
        std::string cmd = "mkdir -p '" + at(name) + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        return at(name);
    }
};

// Another process that holds an exclusive flock on a file: until it is
// released (or the holder goes), or, given WHILE_HELD, while it runs that
// function on the open descriptor and then ends with its status.
struct LockHolder {
    pid_t pid = -1;

    // Starts the child with PATH opened with OPEN_FLAGS and waits until it
    // holds the lock; false on failure.
    template <typename WhileHeld>
    bool hold_while(const std::string& path, int open_flags, WhileHeld while_held)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            int fd = open(path.c_str(), open_flags);
            char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 1 : 0;
            if (write(ready[1], &ok, 1) != 1 || !ok)
                _exit(1);
            _exit(while_held(fd));
        }
        close(ready[1]);
        char ok = 0;
        bool got = read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
        return got;
    }

    bool hold(const std::string& path)
    {
        return hold_while(path, O_RDONLY, [](int) {
            pause();
            return 0;
        });
    }

    // Waits for a child that ends by itself; its exit status, -1 when it
    // did not exit.
    int finish()
    {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void release()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    ~LockHolder() { release(); }
};

// A sample profile in the shape of the program's settings file.
static const char SAMPLE_PROFILE[] = "; settings\r\n"
                                     "[GENERAL]\r\n"
                                     "InputFileExtension = plt\r\n"
                                     "OnErrorDo = Ask\r\n"
                                     "\r\n"
                                     "[PLOTTERCOMMUNICATION]\r\n"
                                     "; the port\r\n"
                                     "Port = COM1\r\n"
                                     "Baud = 9600\r\n"
                                     "Parity = EVEN\r\n";
