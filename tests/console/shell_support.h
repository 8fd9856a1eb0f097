// Shared pieces of the console shell tests: the test binary's application
// routine (which runs a body chosen per test, by default printing its
// arguments), a fixture with a live console on the in-process harness, and
// small file helpers.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console_internal.h"
#include "platform/virtual/harness.h"
#include "resources/resources.h"

// What application::main runs in this binary; null: print_arguments.
extern int (*test_body)(int argc, char** argv);

// Prints "argc=N", each argument after argument 0 as "argv[i]=[text]", the
// screen rows and the wait-on-exit flag, each on its own line.
int print_arguments(int argc, char** argv);

// A fresh temporary directory, removed with everything in it by the object.
struct TempDir {
    std::string path;
    int owner; // the process that made it
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text, int mode = 0644);
bool file_exists(const std::string& path);

// The instance handle of the current task.
HINSTANCE current_instance();

// A live console on a fresh in-process desktop, started through
// console_startup with the program path PROGRAM (in a temporary directory).
class ConsoleFixture : public ::testing::Test
{
  protected:
    TempDir dir;
    std::string program;
    ConsoleState* state = nullptr;
    HarnessOptions options;

    void SetUp() override;
    void TearDown() override;
    // Starts the console; tests that change options call it themselves.
    void start_console();
    // The bytes waiting in the type-ahead ring, taken out.
    std::vector<int> ring_bytes();
    // The console window's client size.
    void client_size(int* w, int* h);
    bool started = false;
};
