// The four prompts: a choice among letters, a typed line, a number in a
// range and a decimal in a range. Each owns the current screen line (it
// clears it with "\r" and blanks and writes from column 1), asks again until
// it has an acceptable answer, and ends the program on Esc.
#include <stdlib.h>
#include <string.h>

#include "configurator/configurator.h"
#include "console/console.h"

// Key bytes as the console delivers them (PC keyboard codes).
enum { KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_ESC = 27 };

// The longest line the line prompt collects; it ends by itself there.
#define LINE_PROMPT_MAX 100
// The longest line the decimal prompt accepts.
#define DECIMAL_LINE_MAX 20

static const char CLEAR_76[] =
    "\r                                                                            ";

// Prints the message and ends the run with exit code 1.
void stop_by_operator(void)
{
    print_formatted("\nStopped by the operator.");
    exit(1);
}

// Upper case for a to z only.
static int upper_key(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Asks for one of the allowed letters.
int16_t choice_prompt(const char* prompt, const char* allowed, char* answer)
{
    print_formatted("%s", CLEAR_76);
    print_formatted("\r%s %c", prompt, allowed[0]);
    for (;;) {
        print_formatted("%c", KEY_BACKSPACE);
        int key = get_key_echo_printable();
        if (key == KEY_ESC)
            stop_by_operator();
        if (key == KEY_ENTER) {
            *answer = allowed[0];
            return 0;
        }
        key = upper_key(key);
        if (key != 0 && strchr(allowed, key) != 0) {
            *answer = (char)key;
            return 0;
        }
    }
}

// Collects one typed line of up to LINE_PROMPT_MAX characters into LINE.
static void read_line(char* line)
{
    size_t count = 0;
    line[0] = '\0';
    for (;;) {
        int key = get_key();
        if (key == KEY_ESC)
            stop_by_operator();
        if (key == KEY_ENTER)
            return;
        if (key == KEY_BACKSPACE) {
            if (count > 0) {
                line[--count] = '\0';
                echo_char(KEY_BACKSPACE);
                echo_char(' ');
                echo_char(KEY_BACKSPACE);
            }
            continue;
        }
        line[count++] = (char)key; // a 0 byte is kept but ends the text
        line[count] = '\0';
        echo_char(key);
        if (count == LINE_PROMPT_MAX)
            return;
    }
}

// Reads a line of at most MAX_LENGTH characters into DESTINATION.
int16_t line_prompt(const char* prompt, char* destination, int16_t max_length)
{
    char line[LINE_PROMPT_MAX + 1];
    for (;;) {
        print_formatted("%s", CLEAR_76);
        print_formatted("\r%s", prompt);
        read_line(line);
        size_t length = strlen(line);
        if (length <= (size_t)max_length) {
            memcpy(destination, line, length + 1);
            return 0;
        }
    }
}

// Reads a number in the range into *NUMBER.
int16_t number_prompt(const char* prompt, int32_t* number, int32_t minimum, int32_t maximum)
{
    for (;;) {
        int32_t typed = 0;
        line_prompt(prompt, line_buffer, LINE_BUFFER_SIZE);
        if (!convert_long(line_buffer, &typed))
            continue;
        if (typed < minimum || typed > maximum)
            continue;
        *number = typed;
        return 0;
    }
}

// Reads a non-negative decimal whose whole part lies in the range.
int16_t decimal_prompt(const char* prompt, DecimalValue* value, int32_t minimum, int32_t maximum)
{
    char line[DECIMAL_LINE_MAX + 1];
    for (;;) {
        DecimalValue typed;
        int whole_too_long = 0;
        line_prompt(prompt, line, DECIMAL_LINE_MAX);
        if (parse_decimal_checked(line, &typed, &whole_too_long) != 0)
            continue;
        if (typed.sign != 1 || whole_too_long)
            continue;
        if (typed.whole < minimum || typed.whole > maximum)
            continue;
        *value = typed;
        return 0;
    }
}
