// Shared helpers of the Configurator's unit tests: a fresh temporary
// directory as the current directory for each test (with DUXPATH and PATH
// pointing nowhere, so no other DUX.INI is found), a zeroed settings record,
// an empty profile engine, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "configurator/configurator.h"
#include "tests/configurator/fake_console.h"
#include "profile/profile.h"

#ifndef CONFIGURATOR_TEST_DATA
#define CONFIGURATOR_TEST_DATA "tests/configurator/data"
#endif

inline std::string ReadWholeFile(const std::string& path, bool* exists = nullptr)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (exists)
        *exists = file != nullptr;
    if (!file)
        return text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    fclose(file);
    return text;
}

inline void WriteWholeFile(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

inline bool PathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

inline std::string Fixture(const std::string& name)
{
    return ReadWholeFile(std::string(CONFIGURATOR_TEST_DATA) + "/" + name);
}

// The value of a parameter as the saver would hand it over.
inline std::string ValueText(ParameterIndex index)
{
    const Parameter* p = &parameter_table[index];
    char text[LINE_BUFFER_SIZE];
    switch (p->kind) {
    case KIND_NUMBER:
        snprintf(text, sizeof text, "%ld", (long)*p->number);
        return text;
    case KIND_DECIMAL:
        snprintf(text, sizeof text, "%ld.%s", (long)p->decimal->whole, p->decimal->fraction);
        return text;
    default:
        return p->text;
    }
}

// Removes PATH and everything below it, read-only entries included.
inline void RemoveTree(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path, error))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
    fs::remove_all(path, error);
    if (error)
        ADD_FAILURE() << "cannot remove " << path << ": " << error.message();
}

class ConfiguratorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/configurator-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_NE(getcwd(old_dir_, sizeof old_dir_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        setenv("DUXPATH", "", 1);
        old_path_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (dir_ + "/nowhere").c_str(), 1);
        memset(&config_record, 0, sizeof config_record);
        memset(line_buffer, 0, sizeof line_buffer);
        FakeConsoleStart("");
        FakeConsoleMirror(false);
    }
    void TearDown() override
    {
        ProfileClose(0, nullptr);
        setenv("PATH", old_path_.c_str(), 1);
        if (chdir(old_dir_) != 0)
            ADD_FAILURE() << "cannot return to " << old_dir_;
        RemoveTree(dir_);
    }
    std::string dir_;
    std::string old_path_;
    char old_dir_[PATH_MAX];
};
