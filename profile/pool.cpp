// The node pool, the tree's node operations, the failure escape and the
// engine's state record. All tree memory is carved from blocks of
// POOL_BLOCK_SIZE bytes, cleared as they are handed out and released only as a
// whole by PoolReleaseAll.
//
//            ProfileLoad -> PROFILE_OK
//   empty  ----------------------------->  loaded  (profile_modified 0)
//     ^ |                                    |  |
//     | +- ProfileLoad fails: stays empty    |  +- updates of query.cpp set
//     |                                      |     profile_modified to 1
//     +----- ProfileClose, any result -------+
//            (ProfileDiscard; a ProfileLoad while loaded drops the old one)
#include "profile/profile_internal.h"

#include <stdlib.h>
#include <string.h>

// Field by field, in the record's order.
ProfileEngine profile_engine = {
    nullptr,         // profile_root
    0,               // profile_modified
    {},              // pool_blocks
    0,               // pool_count
    nullptr,         // pool_block
    -1,              // pool_used: no current block
    POOL_MAX_BLOCKS, // pool_limit
    {},              // pool_spare
    0,               // spare_count
    {},              // profile_escape
    PROFILE_ERROR,   // profile_status
    nullptr,         // profile_path
    nullptr,         // profile_text
    0,               // profile_size
    nullptr,         // profile_original
    -1,              // profile_handle: none open
    0,               // profile_errno
    0,               // profile_left: PROFILE_LEFT_AS_READ
    0,               // write_offset
    nullptr,         // write_text
    0,               // parse_start
    0,               // parse_limit
};

// Records STATUS and jumps back to the armed public operation.
void ProfileEscape(int16_t status)
{
    profile_engine.profile_status = status;
    longjmp(profile_engine.profile_escape, 1);
}

// Obtains a block (a spare one first) and makes it current; raises -4 when the
// table is full (at the pool's limit) or the heap has none.
static void pool_new_block(void)
{
    ProfileEngine* e = &profile_engine;
    if (e->pool_count >= e->pool_limit)
        ProfileEscape(PROFILE_NO_MEMORY);
    char* block;
    if (e->spare_count > 0) {
        block = e->pool_spare[--e->spare_count];
        e->pool_spare[e->spare_count] = nullptr;
    } else {
        block = (char*)malloc(POOL_BLOCK_SIZE);
        if (block == nullptr)
            ProfileEscape(PROFILE_NO_MEMORY);
    }
    e->pool_blocks[e->pool_count++] = block;
    e->pool_block = block;
    e->pool_used = 0;
}

// PoolAlloc when the current block has no room (or there is none).
void* PoolAllocSlow(size_t n)
{
    ProfileEngine* e = &profile_engine;
    if (n > POOL_BLOCK_SIZE)
        ProfileEscape(PROFILE_NO_MEMORY);
    int32_t start = e->pool_used;
    if (start >= 0)
        start = (start + POOL_ALIGN - 1) / POOL_ALIGN * POOL_ALIGN;
    // Both terms are at most POOL_BLOCK_SIZE + POOL_ALIGN, so the sum fits.
    if (start < 0 || start + (int32_t)n >= POOL_BLOCK_SIZE) {
        pool_new_block();
        start = 0;
    }
    e->pool_used = start + (int32_t)n;
    return e->pool_block + start;
}

// Empties the pool, newest block first.
void PoolReleaseAll(void)
{
    ProfileEngine* e = &profile_engine;
    // The blocks are kept for the next load rather than handed back to the
    // heap, which would return them to the system and have every later load
    // fault its pages in afresh.
    while (e->pool_count > 0) {
        e->pool_count--;
        if (e->spare_count < POOL_MAX_BLOCKS)
            e->pool_spare[e->spare_count++] = e->pool_blocks[e->pool_count];
        else
            free(e->pool_blocks[e->pool_count]);
        e->pool_blocks[e->pool_count] = nullptr;
    }
    e->pool_block = nullptr;
    e->pool_used = -1;
}

// Test-only limit on the blocks the pool may record.
void ProfileSetPoolLimit(int16_t limit)
{
    if (limit < 1 || limit > POOL_MAX_BLOCKS)
        limit = POOL_MAX_BLOCKS;
    profile_engine.pool_limit = limit;
}

// A node of KIND with TEXT as its name (sections, entries) or value (text).
ProfileNode* NodeCreate(const char* text, size_t length, int16_t kind)
{
    ProfileNode* node = (ProfileNode*)PoolAlloc(sizeof(ProfileNode));
    node->kind = kind;
    if (kind == NODE_SECTION || kind == NODE_ENTRY)
        NodeSetName(node, text, length);
    else if (kind == NODE_TEXT)
        NodeSetValue(node, text, length);
    return node;
}

// Copies LENGTH bytes of TEXT as the node's name; length 0 leaves it null.
void NodeSetName(ProfileNode* node, const char* text, size_t length)
{
    if (length == 0)
        return;
    if (length >= POOL_BLOCK_SIZE)
        ProfileEscape(PROFILE_NO_MEMORY);
    char* copy = (char*)PoolAllocText(length + 1);
    ProfileCopyText(copy, text, length);
    copy[length] = '\0';
    node->name = copy;
    node->name_length = (uint16_t)length;
}

// Copies LENGTH bytes of TEXT as the node's value; length 0 gives "".
void NodeSetValue(ProfileNode* node, const char* text, size_t length)
{
    if (length >= POOL_BLOCK_SIZE)
        ProfileEscape(PROFILE_NO_MEMORY);
    char* copy = (char*)PoolAllocText(length + 1);
    ProfileCopyText(copy, text, length);
    copy[length] = '\0';
    node->value = copy;
    node->value_length = (uint16_t)length;
}

// Appends text node T to OWNER's notes; an OWNER that is itself a text node
// stands for the chain it starts (the parser passes its last note, so that
// appending stays cheap).
void NodeAppendNote(ProfileNode* owner, ProfileNode* t)
{
    if (owner->kind == NODE_TEXT)
        NodeLinkNext(NodeLast(owner), t);
    else if (owner->notes == nullptr) {
        owner->notes = t;
        t->back = owner;
    } else
        NodeLinkNext(NodeLast(owner->notes), t);
}

// Links B after A.
void NodeLinkNext(ProfileNode* a, ProfileNode* b)
{
    a->next = b;
    b->back = a;
}

// Makes ENTRY the first entry of SECTION.
void NodeLinkChild(ProfileNode* section, ProfileNode* entry)
{
    section->child = entry;
    entry->back = section;
}

// Takes X out of whichever list holds it; X keeps its own links and children.
void NodeUnlink(ProfileNode* x)
{
    ProfileNode* p = x->back;
    ProfileNode* q = x->next;
    if (p == nullptr) {
        if (q != nullptr)
            q->back = nullptr;
        return;
    }
    if (p->kind == x->kind)
        p->next = q;
    else if (p->kind == NODE_SECTION && x->kind == NODE_ENTRY)
        p->child = q;
    else
        p->notes = q; // a text node owned by a section or an entry
    if (q != nullptr)
        q->back = p;
}

// The last node of a list, null for an empty one.
ProfileNode* NodeLast(ProfileNode* first)
{
    if (first == nullptr)
        return nullptr;
    while (first->next != nullptr)
        first = first->next;
    return first;
}

// Gives one item back to the pool; the pool takes memory back only as a
// whole, so this is where a per-item release would go.
static void release_item(const void* item)
{
    (void)item;
}

// Releases a list of text nodes.
static void release_notes(ProfileNode* note)
{
    for (; note != nullptr; note = note->next) {
        release_item(note->value);
        release_item(note);
    }
}

// Releases a node with its notes, entries, names and values.
void ProfileReleaseNode(ProfileNode* node)
{
    release_notes(node->notes);
    if (node->kind == NODE_SECTION) {
        for (ProfileNode* entry = node->child; entry != nullptr; entry = entry->next) {
            release_notes(entry->notes);
            release_item(entry->name);
            release_item(entry->value);
            release_item(entry);
        }
    }
    release_item(node->name);
    release_item(node->value);
    release_item(node);
}

// Releases every section of the tree.
void ProfileReleaseTree(ProfileNode* first)
{
    for (ProfileNode* section = first; section != nullptr; section = section->next)
        ProfileReleaseNode(section);
}

// Empties the engine: tree, pool, path and the kept original bytes.
void ProfileDiscard(void)
{
    ProfileEngine* e = &profile_engine;
    ProfileReleaseTree(e->profile_root);
    e->profile_root = nullptr;
    PoolReleaseAll();
    free(e->profile_path);
    e->profile_path = nullptr;
    free(e->profile_original);
    e->profile_original = nullptr;
    e->profile_text = nullptr;
    e->profile_size = 0;
    e->profile_modified = 0;
    free(e->write_text);
    e->write_text = nullptr;
    e->write_offset = 0;
    e->parse_start = 0; // an escape may have left a parse behind
    e->parse_limit = 0;
}
