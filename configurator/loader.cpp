// The loader: has the profile engine load DUX.INI (offering the default file
// when it cannot), then checks the twelve parameters in catalogue order and
// stores each in config_record, or reports it and stores its default. Also
// the blank-insensitive comparison the word checks use. Every copy into the
// record is bounded by its field.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "configurator/configurator.h"
#include "console/console.h"
#include "profile/profile.h"

static const char DUX_INI[] = "DUX.INI";

// Skips characters that count as blanks: signed byte value 32 or less, NUL kept.
static const char* skip_blanks(const char* text)
{
    while (*text != '\0' && (signed char)*text <= ' ')
        text++;
    return text;
}

// Upper case for a to z only.
static char upper_letter(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

// Equal ignoring case and blanks: 0; otherwise 1.
int compare_blank_insensitive(const char* a, const char* b)
{
    for (;;) {
        a = skip_blanks(a);
        b = skip_blanks(b);
        if (*a == '\0' || *b == '\0')
            break;
        if (upper_letter(*a) != upper_letter(*b))
            break;
        a++;
        b++;
    }
    return (*a == '\0' && *b == '\0') ? 0 : 1;
}

// Copies TEXT into a field of SIZE bytes, cut to fit.
static void store_text(char* field, size_t size, const char* text)
{
    snprintf(field, size, "%s", text);
}

// The word of WORDS that VALUE matches, or null.
static const char* matching_word(const char* const* words, const char* value)
{
    for (; *words != 0; words++) {
        if (compare_blank_insensitive(value, *words) == 0)
            return *words;
    }
    return 0;
}

// Checks one word parameter; stores it as read, or in its plain spelling
// when the text as read (blanks and all) would not fit the field.
static int take_word(const Parameter* p, const char* value)
{
    const char* word = matching_word(p->words, value);
    if (word == 0)
        return 0;
    store_text(p->text, p->text_size, strlen(value) < p->text_size ? value : word);
    return 1;
}

// Checks one number parameter against its set, if it has one.
static int take_number(const Parameter* p, const char* value)
{
    int32_t number = 0;
    if (!convert_long(value, &number))
        return 0;
    if (p->set != 0 && !number_in_set(number, p->set, p->set_count))
        return 0;
    *p->number = number;
    return 1;
}

// Stores the default of a parameter whose value was missing or invalid.
static void store_default(const Parameter* p)
{
    switch (p->kind) {
    case KIND_WORD:
    case KIND_EXTENSION:
        store_text(p->text, p->text_size, p->default_text);
        break;
    case KIND_NUMBER:
        *p->number = p->default_number;
        break;
    case KIND_DECIMAL:
        p->decimal->whole = 0;
        p->decimal->fraction[0] = '\0';
        p->decimal->sign = 1;
        break;
    }
}

// Prints the two-line report of a parameter that takes its default.
static void report_invalid(const Parameter* p)
{
    print_formatted("\n%s parameter in %s section is invalid or not found.", p->message_name,
                    p->section);
    print_formatted(p->numeric_message ? "\nUsing default" : "\nUsing default.");
}

// Fetches, checks and stores one parameter.
static void load_parameter(const Parameter* p)
{
    const char* value = 0;
    int found = ProfileGetValue(p->section, p->load_key, 0, &value) == PROFILE_OK;
    if (p->kind == KIND_EXTENSION && !found)
        return; // a missing extension keeps what the field holds, silently
    int taken = 0;
    if (found) {
        switch (p->kind) {
        case KIND_WORD:
            taken = take_word(p, value);
            break;
        case KIND_EXTENSION:
            taken = strlen(value) <= EXTENSION_MAX_LENGTH;
            if (taken)
                store_text(p->text, p->text_size, value);
            break;
        case KIND_NUMBER:
            taken = take_number(p, value);
            break;
        case KIND_DECIMAL: {
            // A whole part beyond 31 bits would be stored, shown and saved as
            // another number: it is no valid value.
            DecimalValue parsed;
            int whole_too_long = 0;
            taken = parse_decimal_checked(value, &parsed, &whole_too_long) == 0 && !whole_too_long;
            if (taken)
                *p->decimal = parsed;
            break;
        }
        }
    }
    if (!taken) {
        report_invalid(p);
        store_default(p);
    }
}

// Loads DUX.INI, or after the user agrees, keeps the unloadable file's bytes,
// writes the default file and loads that.
static void load_file(void)
{
    if (ProfileLoad(DUX_INI) == PROFILE_OK)
        return;
    print_formatted("\nDUX.INI configuration file not found.");
    char answer = 0;
    choice_prompt("Do you want to create the default DUX.INI file? (Y/N): ", "YN", &answer);
    if (answer != 'Y')
        exit(1);
    // The file that failed to load is the user's: its bytes are kept before
    // the default file takes its name, or the default file is not written.
    // Where no file has the name (the common case) the default file is
    // simply created, which no file appearing meanwhile can be lost to.
    int loaded = 0;
    int16_t created = create_default_file();
    if (created == 0) {
        loaded = ProfileLoad(DUX_INI) == PROFILE_OK;
    } else if (created == DEFAULT_FILE_EXISTS) {
        char kept[LINE_BUFFER_SIZE];
        int old_file = keep_old_file(kept, sizeof kept);
        if (old_file == OLD_FILE_KEPT)
            print_formatted("\nThe old DUX.INI was kept as %s.", kept);
        if (old_file != OLD_FILE_FAILED) {
            write_default_file();
            loaded = ProfileLoad(DUX_INI) == PROFILE_OK;
        }
    }
    if (!loaded)
        print_formatted("\nDUX.INI file can not be created. Disk may be write protected.");
}

// Loads the file and fills config_record, parameter by parameter.
int16_t load_configuration(void)
{
    load_file();
    for (int i = 0; i < PARAM_COUNT; i++)
        load_parameter(&parameter_table[i]);
    return 0;
}
