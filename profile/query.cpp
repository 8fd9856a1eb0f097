// Queries and updates of the loaded profile by section name and key. Section
// names match ignoring letter case and blanks; keys match ignoring letter
// case, the longest key that begins the requested one winning. Updates change
// only the tree; the file changes when the profile is closed with saving.
#include "profile/profile_internal.h"

#include <string.h>

// Bytes that would break the line they are written on, or end the file.
static const char LINE_BREAKERS[] = "\n\r\x1a";

// Folds a to z to upper case; every other byte stays.
static unsigned char fold(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// Skips blanks, stopping at the terminator.
static const unsigned char* skip_text_blanks(const unsigned char* p)
{
    while (*p != 0 && ProfileIsBlank(*p))
        p++;
    return p;
}

int SameText(const char* a, const char* b)
{
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (;;) {
        p = skip_text_blanks(p);
        q = skip_text_blanks(q);
        if (*p == 0 || *q == 0 || fold(*p) != fold(*q))
            break;
        p++;
        q++;
    }
    return (*p == 0 && *q == 0) ? 0 : 1;
}

ProfileNode* FindSection(ProfileNode* first, const char* name)
{
    for (ProfileNode* s = first; s != nullptr; s = s->next) {
        if (s->name != nullptr && SameText(s->name, name) == 0)
            return s;
    }
    return nullptr;
}

// The length of KEY when it begins K (letters compared without case), else -1.
static long prefix_length(const char* key, const char* k)
{
    long n = 0;
    for (; key[n] != 0; n++) {
        if (k[n] == 0 || fold((unsigned char)key[n]) != fold((unsigned char)k[n]))
            return -1;
    }
    return n;
}

ProfileNode* FindEntry(ProfileNode* first, const char* key, int16_t min_length)
{
    ProfileNode* best = nullptr;
    long best_length = -1;
    for (ProfileNode* e = first; e != nullptr; e = e->next) {
        if (e->name == nullptr)
            continue;
        long n = prefix_length(e->name, key);
        if (n >= 0 && n >= (long)min_length && n > best_length) {
            best = e;
            best_length = n;
        }
    }
    return best;
}

// The section named NAME of the loaded profile, or null.
static ProfileNode* find_loaded_section(const char* name)
{
    return FindSection(profile_engine.profile_root, name);
}

int16_t ProfileGetValue(const char* section, const char* key, int16_t min_length,
                        const char** value)
{
    profile_engine.profile_status = PROFILE_ERROR;
    if (PROFILE_ARM() != 0)
        return profile_engine.profile_status;
    ProfileNode* s = find_loaded_section(section);
    ProfileNode* e = s ? FindEntry(s->child, key, min_length) : nullptr;
    if (e == nullptr)
        return PROFILE_NOT_FOUND;
    *value = e->value;
    return PROFILE_OK;
}

// 1 when TEXT could be written on a line and read back the same: no empty
// text, no line-end bytes.
static int fits_line(const char* text)
{
    return text[0] != 0 && text[strcspn(text, LINE_BREAKERS)] == 0;
}

// 1 when KEY, written as "KEY=value", is read back as the same key: it fits
// a line, does not begin with ";" or a blank (a comment, or a key trimmed to
// another) and holds no "=" after its first byte (the line's "=" would come
// sooner). A key of blanks only begins with one.
static int readable_key(const char* key)
{
    unsigned char first = (unsigned char)key[0];
    return fits_line(key) && first != ';' && !ProfileIsBlank(first) &&
           strchr(key + 1, '=') == nullptr;
}

int16_t ProfileSetValue(const char* section, const char* key, int16_t min_length, const char* value)
{
    ProfileEngine* e = &profile_engine;
    e->profile_status = PROFILE_ERROR;
    if (PROFILE_ARM() != 0)
        return e->profile_status;
    ProfileNode* s = find_loaded_section(section);
    if (s == nullptr || !readable_key(key) || value[strcspn(value, LINE_BREAKERS)] != 0)
        return PROFILE_ERROR;
    ProfileNode* entry = FindEntry(s->child, key, min_length);
    if (entry != nullptr) {
        if (SameText(entry->value, value) == 0)
            return PROFILE_OK;
        e->profile_modified = 1;
        NodeSetValue(entry, value, strlen(value));
        return PROFILE_OK;
    }
    // The entry is complete before it is linked, so that running out of pool
    // never leaves a key without a value in the tree.
    entry = NodeCreate(key, strlen(key), NODE_ENTRY);
    NodeSetValue(entry, value, strlen(value));
    ProfileNode* last = NodeLast(s->child);
    if (last != nullptr)
        NodeLinkNext(last, entry);
    else
        NodeLinkChild(s, entry);
    e->profile_modified = 1;
    return PROFILE_OK;
}

int16_t ProfileDeleteKey(const char* section, const char* key, int16_t min_length)
{
    ProfileEngine* e = &profile_engine;
    e->profile_status = PROFILE_ERROR;
    if (PROFILE_ARM() != 0)
        return e->profile_status;
    ProfileNode* s = find_loaded_section(section);
    if (s == nullptr)
        return PROFILE_NOT_FOUND;
    ProfileNode* entry = FindEntry(s->child, key, min_length);
    if (entry == nullptr)
        return PROFILE_OK;
    e->profile_modified = 1;
    NodeUnlink(entry);
    entry->next = nullptr;
    ProfileReleaseNode(entry);
    return PROFILE_OK;
}

int16_t ProfileHasSection(const char* section)
{
    profile_engine.profile_status = PROFILE_ERROR;
    if (PROFILE_ARM() != 0)
        return profile_engine.profile_status;
    return find_loaded_section(section) ? PROFILE_OK : PROFILE_NOT_FOUND;
}

int16_t ProfileHasKey(const char* section, const char* key, int16_t min_length)
{
    profile_engine.profile_status = PROFILE_ERROR;
    if (PROFILE_ARM() != 0)
        return profile_engine.profile_status;
    ProfileNode* s = find_loaded_section(section);
    if (s == nullptr || FindEntry(s->child, key, min_length) == nullptr)
        return PROFILE_NOT_FOUND;
    return PROFILE_OK;
}

// 1 when NAME can stand between the brackets of a header after the first
// one and be read back as that header: not empty, no "]", no "=" (a later
// header holding "=" reads as a key line), no line-end bytes.
static int fits_header(const char* name)
{
    return fits_line(name) && strpbrk(name, "]=") == nullptr;
}

int16_t ProfileAddSection(const char* section)
{
    ProfileEngine* e = &profile_engine;
    e->profile_status = PROFILE_ERROR;
    if (PROFILE_ARM() != 0)
        return e->profile_status;
    if (e->profile_root == nullptr)
        return PROFILE_ERROR;
    if (find_loaded_section(section) != nullptr)
        return PROFILE_OK;
    if (!fits_header(section))
        return PROFILE_ERROR;
    ProfileNode* s = NodeCreate(section, strlen(section), NODE_SECTION);
    NodeLinkChild(s, NodeCreate(nullptr, 0, NODE_ENTRY));
    NodeLinkNext(NodeLast(e->profile_root), s);
    e->profile_modified = 1;
    return PROFILE_OK;
}

int16_t ProfileDeleteSection(const char* section)
{
    ProfileEngine* e = &profile_engine;
    ProfileNode* s = find_loaded_section(section);
    if (s == nullptr)
        return PROFILE_OK;
    ProfileNode* before = s->back;
    ProfileNode* after = s->next;
    if (s == e->profile_root)
        e->profile_root = after;
    if (before != nullptr)
        before->next = after;
    if (after != nullptr)
        after->back = before;
    s->next = nullptr;
    ProfileReleaseNode(s);
    e->profile_modified = 1;
    return PROFILE_OK;
}
