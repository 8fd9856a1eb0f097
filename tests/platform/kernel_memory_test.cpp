// Global memory of the kernel part: handles, lock counts, stable addresses,
// zero filling, refusal to free a locked block, and the failure switch that
// makes allocations fail after a number of successes.
#include <gtest/gtest.h>

#include <string.h>

#include "platform/kernel.h"

namespace
{

struct GlobalMemory : ::testing::Test {
    void SetUp() override { kernel_reset(); }
    void TearDown() override { kernel_reset(); }
};

TEST_F(GlobalMemory, LockedBlockKeepsItsAddressAndCountsLocks)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4000);
    ASSERT_NE(mem, nullptr);
    char* first = (char*)GlobalLock(mem);
    ASSERT_NE(first, nullptr);
    memset(first, 'x', 4000);
    // Other allocations in between must not move it.
    HGLOBAL others[32];
    for (HGLOBAL& other : others)
        other = GlobalAlloc(GMEM_MOVEABLE, 100000);
    EXPECT_EQ(GlobalLock(mem), first);
    EXPECT_EQ(first[3999], 'x');

    EXPECT_TRUE(GlobalUnlock(mem));  // one lock remains
    EXPECT_FALSE(GlobalUnlock(mem)); // now unlocked
    EXPECT_FALSE(GlobalUnlock(mem)); // was not locked
    EXPECT_EQ(GlobalFree(mem), nullptr);
    for (HGLOBAL other : others)
        EXPECT_EQ(GlobalFree(other), nullptr);
}

TEST_F(GlobalMemory, HandlesAreDistinctSmallAndReusedAfterFree)
{
    HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 10);
    HGLOBAL b = GlobalAlloc(GMEM_FIXED, 10);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_LE((uintptr_t)b, 0xFFFFu);
    EXPECT_NE(GlobalLock(a), GlobalLock(b));
    GlobalUnlock(a);
    EXPECT_EQ(GlobalFree(a), nullptr);
    EXPECT_EQ(GlobalLock(a), nullptr); // the handle is gone
    EXPECT_EQ(GlobalFree(a), a);       // and cannot be freed twice
    HGLOBAL c = GlobalAlloc(GMEM_MOVEABLE, 10);
    EXPECT_EQ(c, a); // the slot is used again
}

TEST_F(GlobalMemory, ZeroInitFillsWithZeroOthersAreNotZero)
{
    HGLOBAL zeroed = GlobalAlloc(GHND, 256);
    HGLOBAL plain = GlobalAlloc(GMEM_MOVEABLE, 256);
    const unsigned char* z = (const unsigned char*)GlobalLock(zeroed);
    const unsigned char* p = (const unsigned char*)GlobalLock(plain);
    ASSERT_NE(z, nullptr);
    ASSERT_NE(p, nullptr);
    int zeros = 0, nonzero = 0;
    for (int i = 0; i < 256; i++) {
        zeros += z[i] == 0;
        nonzero += p[i] != 0;
    }
    EXPECT_EQ(zeros, 256);
    EXPECT_EQ(nonzero, 256); // a caller relying on zero memory would notice
}

TEST_F(GlobalMemory, LockedBlockIsNotFreed)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 16);
    char* data = (char*)GlobalLock(mem);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(GlobalFree(mem), mem);
    data[15] = 1; // still valid memory
    EXPECT_FALSE(GlobalUnlock(mem));
    EXPECT_EQ(GlobalFree(mem), nullptr);
}

TEST_F(GlobalMemory, BadHandlesAreRefused)
{
    const uintptr_t bad[] = {0, 1, 77, 0xFFFF};
    for (uintptr_t value : bad) {
        HGLOBAL mem = (HGLOBAL)value;
        EXPECT_EQ(GlobalLock(mem), nullptr) << value;
        EXPECT_FALSE(GlobalUnlock(mem)) << value;
        EXPECT_EQ(GlobalFree(mem), mem) << value;
    }
}

TEST_F(GlobalMemory, FailureSwitchFailsAfterTheGivenSuccesses)
{
    kernel_fail_alloc_after(2);
    HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 4000);
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, 128);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 128), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 1), nullptr); // it stays failing
    // Blocks taken before the failure still work and free.
    EXPECT_NE(GlobalLock(b), nullptr);
    GlobalUnlock(b);
    EXPECT_EQ(GlobalFree(b), nullptr);

    kernel_fail_alloc_after(-1);
    EXPECT_NE(GlobalAlloc(GMEM_MOVEABLE, 1), nullptr);
    kernel_fail_alloc_after(0);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 1), nullptr);
    kernel_reset(); // the switch is part of the start state
    EXPECT_NE(GlobalAlloc(GMEM_MOVEABLE, 1), nullptr);
}

TEST_F(GlobalMemory, ResetFreesEveryBlock)
{
    // Left allocated and locked on purpose: kernel_reset must free them (the
    // sanitizer build reports any leak).
    for (int i = 0; i < 100; i++)
        GlobalLock(GlobalAlloc(GMEM_MOVEABLE, 1000));
    kernel_reset();
    EXPECT_EQ(GlobalLock((HGLOBAL)1), nullptr);
}

} // namespace
