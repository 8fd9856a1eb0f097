// libFuzzer target of the profile engine: the input is split into a few
// operations and a file; the file is loaded, changed by gets, sets, deletes
// and adds, and closed with saving. A second load of the written file must
// succeed whenever the first did and give the same values for the keys set.
#include "profile/profile_internal.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{

// The operations the input picks from.
enum FuzzOperation {
    OP_GET,
    OP_SET,
    OP_DELETE_KEY,
    OP_ADD_SECTION,
    OP_DELETE_SECTION,
    OP_HAS_KEY,
    OP_COUNT
};

// Most operations a single input runs.
static const int MAX_OPERATIONS = 12;

// Where the input's file is written: a directory of this process's own.
static std::string fuzz_dir;

// 1 when C is a line-end byte or the end mark, which no stored text may hold.
static bool breaks_line(unsigned char c)
{
    return c == 0 || c == 10 || c == 13 || c == 26;
}

// A value the file can hold: no line-end bytes, no blanks at either end.
static std::string clean_value(const std::string& raw)
{
    std::string v;
    for (unsigned char c : raw)
        if (!breaks_line(c))
            v += (char)c;
    size_t first = 0, last = v.size();
    while (first < last && ProfileIsBlank((unsigned char)v[first]))
        first++;
    while (last > first && ProfileIsBlank((unsigned char)v[last - 1]))
        last--;
    return v.substr(first, last - first);
}

// A key the file can hold: not beginning with ";" or a blank, no "=" after its
// first byte, not ending in a space or tab; "k" when nothing is left.
static std::string clean_key(const std::string& raw)
{
    std::string k;
    for (unsigned char c : raw) {
        if (breaks_line(c) || (c == '=' && !k.empty()))
            continue;
        if (k.empty() && (c == ';' || ProfileIsBlank(c)))
            continue;
        k += (char)c;
    }
    while (!k.empty() && (k.back() == ' ' || k.back() == '\t'))
        k.pop_back();
    return k.empty() ? "k" : k;
}

// A section name the file can hold: no "]", no line-end bytes.
static std::string clean_section(const std::string& raw)
{
    std::string s;
    for (unsigned char c : raw)
        if (!breaks_line(c) && c != ']')
            s += (char)c;
    return s;
}

// The name of the Nth named section of the loaded tree, or "" when there is
// none.
static std::string nth_section(int n)
{
    std::vector<const char*> names;
    for (const ProfileNode* s = profile_engine.profile_root; s; s = s->next)
        if (s->name)
            names.push_back(s->name);
    return names.empty() ? "" : names[(size_t)n % names.size()];
}

// The key of the Nth named entry of SECTION, or "" when there is none.
static std::string nth_key(const std::string& section, int n)
{
    std::vector<const char*> keys;
    const ProfileNode* s = FindSection(profile_engine.profile_root, section.c_str());
    for (const ProfileNode* e = s ? s->child : nullptr; e; e = e->next)
        if (e->name)
            keys.push_back(e->name);
    return keys.empty() ? "" : keys[(size_t)n % keys.size()];
}

// A section or key taken from the tree or made from the input.
static std::string pick(FuzzedDataProvider& in, const std::string& from_tree, bool is_key)
{
    std::string raw = in.ConsumeRandomLengthString(24);
    if (!from_tree.empty() && in.ConsumeBool())
        return from_tree;
    return is_key ? clean_key(raw) : clean_section(raw);
}

// A looked-up key and what the engine said of it before the close.
struct Expected {
    std::string section;
    std::string key;
    int16_t status;
    std::string value;
};

// The status and value of SECTION/KEY in the loaded profile.
static Expected look_up(const std::string& section, const std::string& key)
{
    const char* value = nullptr;
    int16_t status = ProfileGetValue(section.c_str(), key.c_str(), 0, &value);
    if (status == PROFILE_OK && value == nullptr)
        abort();
    return {section, key, status, status == PROFILE_OK ? value : ""};
}

// Runs one operation drawn from the input; keys that were set are added to SET.
static void run_operation(FuzzedDataProvider& in, std::vector<Expected>& set)
{
    int op = in.ConsumeIntegralInRange<int>(0, OP_COUNT - 1);
    std::string section = pick(in, nth_section(in.ConsumeIntegral<uint8_t>()), false);
    std::string key = pick(in, nth_key(section, in.ConsumeIntegral<uint8_t>()), true);
    int16_t min_length = in.ConsumeIntegralInRange<int16_t>(-1, 3);
    int16_t status = PROFILE_OK;
    const char* value = nullptr;
    switch (op) {
    case OP_GET:
        status = ProfileGetValue(section.c_str(), key.c_str(), min_length, &value);
        if (status == PROFILE_OK && value == nullptr)
            abort();
        break;
    case OP_SET: {
        std::string v = clean_value(in.ConsumeRandomLengthString(40));
        status = ProfileSetValue(section.c_str(), key.c_str(), 0, v.c_str());
        set.push_back({section, key, status, v});
        break;
    }
    case OP_DELETE_KEY:
        status = ProfileDeleteKey(section.c_str(), key.c_str(), min_length);
        break;
    case OP_ADD_SECTION:
        status = ProfileAddSection(section.c_str());
        if (status == PROFILE_OK && ProfileHasSection(section.c_str()) != PROFILE_OK)
            abort();
        break;
    case OP_DELETE_SECTION:
        status = ProfileDeleteSection(section.c_str());
        break;
    case OP_HAS_KEY:
        status = ProfileHasKey(section.c_str(), key.c_str(), min_length);
        break;
    }
    if (status > PROFILE_NOT_FOUND || status < PROFILE_NO_MEMORY)
        abort(); // updates can only find, miss, refuse or run out of pool
}

// The size of the file at PATH.
static off_t file_size(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 ? st.st_size : -1;
}

} // namespace

// Removes the files of the fuzz directory and the directory itself.
static void remove_fuzz_dir(void)
{
    unlink((fuzz_dir + "/DUX.INI").c_str());
    unlink((fuzz_dir + "/DUX.bak").c_str());
    rmdir(fuzz_dir.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char templ[] = "/tmp/profile-fuzz-XXXXXX";
    if (mkdtemp(templ) == nullptr)
        abort();
    fuzz_dir = templ;
    atexit(remove_fuzz_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int operations = in.ConsumeIntegralInRange<int>(0, MAX_OPERATIONS);
    std::string ops_bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 512));
    std::string text = in.ConsumeRemainingBytesAsString();
    std::string path = fuzz_dir + "/DUX.INI";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0)
        abort();

    if (ProfileLoad(path.c_str()) != PROFILE_OK) {
        if (profile_engine.profile_root || profile_engine.profile_path || profile_engine.pool_count)
            abort(); // a failed load leaves nothing behind
        return 0;
    }
    FuzzedDataProvider ops(reinterpret_cast<const uint8_t*>(ops_bytes.data()), ops_bytes.size());
    std::vector<Expected> set;
    for (int i = 0; i < operations; i++)
        run_operation(ops, set);
    std::vector<Expected> expected;
    for (const Expected& e : set)
        expected.push_back(look_up(e.section, e.key));
    int16_t closed = ProfileClose(1, "bak");
    if (closed == PROFILE_TOO_LARGE) {
        // A text too long to load again is refused, and the file kept.
        if (file_size(path.c_str()) != (off_t)text.size())
            abort();
        return 0;
    }
    if (closed != PROFILE_OK)
        abort();

    // Whatever a save wrote loads again: it is shorter than the limit, and
    // the pool holds every such file.
    if (ProfileLoad(path.c_str()) != PROFILE_OK)
        abort();
    for (const Expected& e : expected) {
        Expected now = look_up(e.section, e.key);
        if (now.status != e.status || now.value != e.value)
            abort();
    }
    ProfileClose(0, nullptr);
    return 0;
}
