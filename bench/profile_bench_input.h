// Inputs of the profile engine benchmark: a large settings file of many
// sections and entries, and one shaped like the program's default file, both
// with CR LF line ends and of fixed, exact sizes.
#pragma once

#include <stddef.h>

#include <string>

// Exact sizes of the two generated files.
static const size_t BENCH_LARGE_SIZE = 65499;
static const size_t BENCH_DEFAULT_SIZE = 18369;

// The sections and keys the Configurator reads and writes, in its order.
struct BenchParameter {
    const char* section;
    const char* key;
    const char* value;       // as the file holds it
    const char* other_value; // a different value to set
};
extern const BenchParameter BENCH_PARAMETERS[12];

// About twenty sections, a few hundred comments, a few thousand entries with
// blanks around "="; the twelve parameters included; BENCH_LARGE_SIZE bytes.
std::string bench_large_profile();

// The three sections of the default file with long comment blocks;
// BENCH_DEFAULT_SIZE bytes.
std::string bench_default_profile();
