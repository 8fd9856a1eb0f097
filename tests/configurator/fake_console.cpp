// The console double of the Configurator's unit tests: print_formatted,
// get_key, get_key_echo_printable, echo_char and set_title over a key script
// and an output string. Running out of keys is a test fault: it is reported
// on standard error and answered with Esc, which ends the run.
#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "tests/configurator/fake_console.h"
#include "console/console.h"

static std::string fake_output;
static std::string fake_keys;
static size_t fake_next;
static std::string fake_title;
static bool fake_mirror;

// Starts a new key script and clears the output.
void FakeConsoleStart(const std::string& keys)
{
    fake_output.clear();
    fake_keys = keys;
    fake_next = 0;
}

// What was printed and echoed so far.
const std::string& FakeConsoleOutput()
{
    return fake_output;
}

// Keys of the script not yet read.
size_t FakeConsoleKeysLeft()
{
    return fake_keys.size() - fake_next;
}

// The last title set.
const std::string& FakeConsoleTitle()
{
    return fake_title;
}

// Switches the copy of the output to standard error.
void FakeConsoleMirror(bool on)
{
    fake_mirror = on;
}

// Collects TEXT of COUNT bytes (and mirrors it when asked).
static void collect(const char* text, size_t count)
{
    fake_output.append(text, count);
    if (fake_mirror) {
        fwrite(text, 1, count, stderr);
        fflush(stderr);
    }
}

// Formats like the console and collects the text.
int print_formatted(const char* format, ...)
{
    char text[4096]; // the size of the console's own format buffer
    va_list args;
    va_start(args, format);
    int count = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (count < 0)
        return count;
    collect(text, (size_t)count < sizeof text ? (size_t)count : sizeof text - 1);
    return count;
}

// The next key of the script; Esc when it ran out.
int get_key(void)
{
    if (fake_next >= fake_keys.size()) {
        fprintf(stderr, "fake console: the key script ran out\n");
        return 27;
    }
    return (unsigned char)fake_keys[fake_next++];
}

// The next key, echoed when it is a printable character.
int get_key_echo_printable(void)
{
    int key = get_key();
    if (key >= 32 && key < 127) {
        char c = (char)key;
        collect(&c, 1);
    }
    return key;
}

// Collects one echoed character.
int echo_char(int c)
{
    char byte = (char)c;
    collect(&byte, 1);
    return c;
}

// Remembers the title.
void set_title(const char* text)
{
    fake_title = text;
}
