// Global memory: blocks in a table whose index (plus one) is the handle, each
// block's bytes allocated apart so a locked block keeps its address for as long
// as it exists. The harness's failure switch makes allocations fail on demand.
#include <stdlib.h>
#include <string.h>

#include "platform/kernel/kernel_state.h"

enum {
    KERNEL_MAX_BLOCKS = 0xFFFF, // handles stay within 16 bits
    KERNEL_FILL_BYTE = 0xA5,    // fills blocks allocated without GMEM_ZEROINIT
    FIRST_BLOCK_SLOTS = 16,     // slots the block table first makes room for
};

// The block a handle names, or null for anything that is not a live block.
static KernelBlock* find_block(HGLOBAL mem)
{
    uintptr_t index = (uintptr_t)mem;
    if (index == 0 || index > (uintptr_t)kernel_state.block_count)
        return nullptr;
    KernelBlock* block = &kernel_state.blocks[index - 1];
    return block->data != nullptr ? block : nullptr;
}

// Index of a free slot in the block table, growing it when needed; -1 when
// the table cannot grow.
static int free_slot(void)
{
    for (int i = 0; i < kernel_state.block_count; i++)
        if (kernel_state.blocks[i].data == nullptr)
            return i;
    int count = kernel_state.block_count;
    if (count >= KERNEL_MAX_BLOCKS)
        return -1;
    int grown = count == 0 ? FIRST_BLOCK_SLOTS : count * 2;
    if (grown > KERNEL_MAX_BLOCKS)
        grown = KERNEL_MAX_BLOCKS;
    KernelBlock* table = (KernelBlock*)realloc(kernel_state.blocks, grown * sizeof *table);
    if (table == nullptr)
        return -1;
    memset(table + count, 0, (grown - count) * sizeof *table);
    kernel_state.blocks = table;
    kernel_state.block_count = grown;
    return count;
}

// Takes one allocation from the failure switch's budget; 0 when it must fail.
static int take_budget(void)
{
    if (kernel_state.alloc_budget < 0)
        return 1;
    if (kernel_state.alloc_budget == 0)
        return 0;
    kernel_state.alloc_budget--;
    return 1;
}

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes)
{
    if (!take_budget())
        return nullptr;
    int slot = free_slot();
    if (slot < 0)
        return nullptr;
    // A block of 0 bytes still gets an address of its own.
    size_t size = bytes == 0 ? 1 : (size_t)bytes;
    void* data = malloc(size);
    if (data == nullptr)
        return nullptr;
    // Fresh memory is not zero on the original platform either; a fill makes a
    // caller that forgets GMEM_ZEROINIT visible in tests.
    memset(data, (flags & GMEM_ZEROINIT) ? 0 : KERNEL_FILL_BYTE, size);
    KernelBlock* block = &kernel_state.blocks[slot];
    block->data = data;
    block->size = bytes;
    block->flags = flags;
    block->locks = 0;
    return (HGLOBAL)(uintptr_t)(slot + 1);
}

void* GlobalLock(HGLOBAL mem)
{
    KernelBlock* block = find_block(mem);
    if (block == nullptr)
        return nullptr;
    block->locks++;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    KernelBlock* block = find_block(mem);
    if (block == nullptr || block->locks == 0)
        return FALSE;
    block->locks--;
    return block->locks > 0; // nonzero while the block stays locked
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    KernelBlock* block = find_block(mem);
    // A locked block is not freed: its address is still in use.
    if (block == nullptr || block->locks > 0)
        return mem;
    free(block->data);
    memset(block, 0, sizeof *block);
    return nullptr;
}

void kernel_fail_alloc_after(int successes)
{
    kernel_state.alloc_budget = successes < 0 ? -1 : successes;
}

void kernel_memory_reset(void)
{
    for (int i = 0; i < kernel_state.block_count; i++)
        free(kernel_state.blocks[i].data);
    free(kernel_state.blocks);
    kernel_state.blocks = nullptr;
    kernel_state.block_count = 0;
}
