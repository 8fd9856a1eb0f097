// Shared fixture of the Windows tests: a fresh directory under the system's
// temporary directory, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32api.h"

// Creates a directory before each test body and deletes its tree after it, while put and get write
// and read whole files. Directory paths carry their trailing backslash throughout, so names are
// appended directly.
class TempDir : public ::testing::Test
{
  protected:
    std::string dir; // with a trailing backslash

    void SetUp() override
    {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        // The counter separates tests within one process, the process ID separates processes
        // running at once.
        static int serial;
        dir = std::string(base) + "vudevor-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(++serial) + "\\";
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), NULL)) << dir;
    }

    void TearDown() override { remove_tree(dir); }

    // PATH must end with a backslash, since the search pattern is PATH plus "*".
    static void remove_tree(const std::string& path)
    {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((path + "*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                // Following these two entries would recurse into the same directory or its parent.
                if (name == "." || name == "..")
                    continue;
                std::string full = path + name;
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(full + "\\");
                else
                    DeleteFileA(full.c_str());
            } while (FindNextFileA(h, &found));
            // An open search handle can keep the directory from being removed, so it is closed
            // first.
            FindClose(h);
        }
        RemoveDirectoryA(path.c_str());
    }

    std::string put(const std::string& name, const std::string& bytes)
    {
        std::string path = dir + name;
        // CREATE_ALWAYS empties an existing file, so a second put replaces the contents.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
        DWORD done = 0;
        WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, NULL);
        CloseHandle(h);
        return path;
    }

    static std::string get(const std::string& path)
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        // Every failure to open gives this text, a sharing conflict included.
        if (h == INVALID_HANDLE_VALUE)
            return "<missing>";
        std::string bytes;
        char buffer[4096];
        DWORD n = 0;
        // A successful read of 0 bytes marks the end: 5000 bytes arrive as 4096, 904, then 0.
        while (ReadFile(h, buffer, sizeof buffer, &n, NULL) && n > 0)
            bytes.append(buffer, n);
        CloseHandle(h);
        return bytes;
    }
};
