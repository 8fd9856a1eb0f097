// A stand-in for the five console calls the Configurator uses, for its unit
// tests: printed text is collected in a string, keys come from a script, and
// echoes are recorded the way the console would show them.
#pragma once

#include <string>

// Starts a new script of key bytes and clears the collected output.
void FakeConsoleStart(const std::string& keys);
// Everything printed or echoed since the last start.
const std::string& FakeConsoleOutput();
// Key bytes not yet read.
size_t FakeConsoleKeysLeft();
// The last window title set.
const std::string& FakeConsoleTitle();
// When on, every printed byte is also written to standard error, so that a
// death test can match what was printed before the exit.
void FakeConsoleMirror(bool on);
