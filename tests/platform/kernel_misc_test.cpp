// The small kernel calls and font resources: version, module file name,
// error mode, procedure instances, free space, the program's task and
// instance, and adding and removing font resources by name.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/kernel.h"

namespace
{

// Fixture that resets the kernel part before and after each test. The version, module path and
// font counts live outside the fixture, so without the resets a value set in one test would still
// be there in the next.
struct KernelCalls : ::testing::Test {
    void SetUp() override { kernel_reset(); }
    void TearDown() override { kernel_reset(); }
};

TEST_F(KernelCalls, VersionIsThreeTenUnlessSet)
{
    // The low byte holds the major number and the high byte the minor one, so 0x0A03 reads as 3
    // and 10, and 0x5F03 below as 3 and 95.
    DWORD v = GetVersion();
    EXPECT_EQ(LOBYTE(LOWORD(v)), 3);
    EXPECT_EQ(HIBYTE(LOWORD(v)), 10);
    kernel_set_version(0x5F03);
    EXPECT_EQ(HIBYTE(LOWORD(GetVersion())), 95);
    kernel_reset();
    EXPECT_EQ(GetVersion(), 0x0A03u);
}

TEST_F(KernelCalls, ModuleFileNameIsTruncatedToTheBuffer)
{
    kernel_set_module_path("/opt/tools/vudevor");
    char buffer[128];
    // The result counts the characters copied without the terminator: the path is 18 long, while
    // strlen + 1 would be 19.
    EXPECT_EQ(GetModuleFileName(kernel_instance(), buffer, sizeof buffer), 18);
    EXPECT_STREQ(buffer, "/opt/tools/vudevor");
    char small[8];
    // The fill leaves no zero byte in the buffer beforehand, so the terminator has to come from
    // the call. Eight bytes hold seven characters and the zero.
    memset(small, 'x', sizeof small);
    EXPECT_EQ(GetModuleFileName(kernel_instance(), small, sizeof small), 7);
    EXPECT_STREQ(small, "/opt/to");
    EXPECT_EQ(GetModuleFileName(kernel_instance(), small, 0), 0);
    // A handle other than the program's own instance gives 0, the same result as an empty buffer.
    EXPECT_EQ(GetModuleFileName((HINSTANCE)(uintptr_t)0x7777, buffer, sizeof buffer), 0);
}

TEST_F(KernelCalls, ModuleFileNameDefaultsToTheRunningProgram)
{
    char buffer[4096];
    int n = GetModuleFileName(kernel_instance(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(buffer[0], '/');
    // Device files apart, two spellings of a path can name one file, so the inodes are compared
    // and not the strings. stat follows the /proc/self/exe link to the program itself.
    struct stat mine, named;
    ASSERT_EQ(stat("/proc/self/exe", &mine), 0);
    ASSERT_EQ(stat(buffer, &named), 0);
    EXPECT_EQ(mine.st_ino, named.st_ino);
}

TEST_F(KernelCalls, SmallCalls)
{
    // SetErrorMode returns the previous mode, so the second call both reads the flag back and
    // clears it again.
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
    EXPECT_EQ(SetErrorMode(0), (UINT)SEM_FAILCRITICALERRORS);
    // abort only serves as an address to pass through; it is not called.
    FARPROC proc = (FARPROC)&abort;
    EXPECT_EQ(MakeProcInstance(proc, kernel_instance()), proc);
    FreeProcInstance(proc);
    EXPECT_GT(GetFreeSpace(0), 0u);
    EXPECT_NE(kernel_instance(), nullptr);
    EXPECT_EQ(GetCurrentTask(), kernel_program_task());
    EXPECT_TRUE(IsTask(kernel_program_task()));
    EXPECT_FALSE(IsTask(nullptr));
    EXPECT_EQ(kernel_children_running(), 0);
    EXPECT_EQ(kernel_poll_children(), 0);
}

TEST_F(KernelCalls, BuiltInConsoleFontsAreAlwaysThere)
{
    static const char* const names[] = {"dosapp.fon", "CGA80WOA.FON", "Ega80Woa.fon", "app850.fon"};
    for (const char* name : names) {
        EXPECT_GT(AddFontResource(name), 0) << name;
        EXPECT_TRUE(RemoveFontResource(name)) << name;
        // The successful removal took the count for this name back to zero, so a second one has
        // nothing to remove.
        EXPECT_FALSE(RemoveFontResource(name)) << name; // removed once only
    }
    EXPECT_EQ(AddFontResource("nosuch.fon"), 0);
    EXPECT_EQ(AddFontResource(""), 0);
    EXPECT_EQ(AddFontResource(nullptr), 0);
    EXPECT_FALSE(RemoveFontResource("nosuch.fon"));
}

TEST_F(KernelCalls, FontsAreCountedPerNameWithoutRegardToCase)
{
    EXPECT_GT(AddFontResource("dosapp.fon"), 0);
    EXPECT_GT(AddFontResource("DOSAPP.FON"), 0);
    // Both spellings add to one count of 2, so two removals succeed under yet another spelling and
    // the third fails.
    EXPECT_TRUE(RemoveFontResource("Dosapp.Fon"));
    EXPECT_TRUE(RemoveFontResource("dosapp.fon"));
    EXPECT_FALSE(RemoveFontResource("dosapp.fon"));
    EXPECT_GT(AddFontResource("dosapp.fon"), 0);
    kernel_reset(); // forgets what was added
    EXPECT_FALSE(RemoveFontResource("dosapp.fon"));
}

TEST_F(KernelCalls, OtherFontsMustBeExistingReadableFiles)
{
    char templ[] = "/tmp/kernel_font_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string dir = templ;
    std::string font = dir + "/Extra.FON";
    // The temporary stream closes at the end of the statement, so the file is on disk before it is
    // added.
    std::ofstream(font) << "font";
    EXPECT_GT(AddFontResource(font.c_str()), 0);
    EXPECT_GT(AddFontResource((dir + "/extra.fon").c_str()), 0); // its case variant
    EXPECT_EQ(AddFontResource(dir.c_str()), 0);                  // a directory
    EXPECT_EQ(AddFontResource((dir + "/other.fon").c_str()), 0);
    EXPECT_TRUE(RemoveFontResource(font.c_str()));
    EXPECT_TRUE(RemoveFontResource(font.c_str()));
    // The exact name and its case variant were counted together: two adds, two removals, then
    // failure.
    EXPECT_FALSE(RemoveFontResource(font.c_str()));
    unlink(font.c_str());
    rmdir(dir.c_str());
}

} // namespace
