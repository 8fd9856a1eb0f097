// The saver: hands the twelve values of config_record to the profile engine
// in catalogue order, numbers formatted into the line buffer, and has the
// engine write DUX.INI with a "bak" backup. A failed update releases the
// profile unwritten, so DUX.INI is never half saved; a file that another
// program changed since the load is left as that program wrote it.
#include <stdio.h>

#include "configurator/configurator.h"
#include "console/console.h"
#include "profile/profile.h"

// The text form of a parameter's value: the field itself or the line buffer.
static const char* value_text(const Parameter* p)
{
    switch (p->kind) {
    case KIND_NUMBER:
        snprintf(line_buffer, sizeof line_buffer, "%ld", (long)*p->number);
        return line_buffer;
    case KIND_DECIMAL:
        snprintf(line_buffer, sizeof line_buffer, "%ld.%s", (long)p->decimal->whole,
                 p->decimal->fraction);
        return line_buffer;
    case KIND_WORD:
    case KIND_EXTENSION:
        break;
    }
    return p->text;
}

// Updates the profile with every value and writes it back.
int16_t save_configuration(void)
{
    int16_t status = PROFILE_OK;
    for (int i = 0; i < PARAM_COUNT && status == PROFILE_OK; i++) {
        const Parameter* p = &parameter_table[i];
        status = ProfileSetValue(p->section, p->save_key, 0, value_text(p));
    }
    if (status == PROFILE_OK) {
        status = ProfileClose(1, "bak");
    } else {
        ProfileClose(0, 0);
    }
    if (status != PROFILE_OK) {
        print_formatted("\nError writing to DUX.INI configuration file.");
        if (status == PROFILE_CHANGED)
            print_formatted("\nDUX.INI was changed by another program; nothing was written.");
        return 1;
    }
    return 0;
}
