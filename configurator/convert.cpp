// The two number conversions of the Configurator: the "%ld" conversion of a
// signed 32-bit integer and the decimal parser. Both read untrusted text (the
// file or the keyboard), so neither relies on undefined overflow: the integer
// conversion refuses numbers outside 32 bits, and the decimal's whole part
// wraps in unsigned arithmetic, a whole part beyond 31 bits reported to the
// caller (stored in a signed field, it would read back as another number).
#include <stdint.h>

#include "configurator/configurator.h"

// White space as the formatted-input conversions skip it.
static int is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Converts a leading signed decimal integer; refuses one outside 32 bits.
int convert_long(const char* text, int32_t* number)
{
    const uint32_t limit_positive = 2147483647u;
    const uint32_t limit_negative = 2147483648u;
    int negative = 0;
    while (is_white(*text))
        text++;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        text++;
    }
    if (*text < '0' || *text > '9')
        return 0;
    uint32_t limit = negative ? limit_negative : limit_positive;
    uint32_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        uint32_t digit = (uint32_t)(*text - '0');
        if (magnitude > (limit - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    *number = negative ? (int32_t)(0 - (int64_t)magnitude) : (int32_t)magnitude;
    return 1;
}

// The largest whole part a DecimalValue holds as it was written.
static const uint32_t WHOLE_MAX = 2147483647u;

// Parses a decimal, noting in *WHOLE_TOO_LONG whether the whole part passed
// the largest signed 32-bit number.
int parse_decimal_checked(const char* text, DecimalValue* value, int* whole_too_long)
{
    uint32_t whole = 0;
    int after_point = 0;
    size_t digits = 0;
    *whole_too_long = 0;
    value->whole = 0;
    value->fraction[0] = '\0';
    value->sign = 1;
    for (; *text != '\0'; text++) {
        char c = *text;
        if (c == ' ' || c == '\t')
            continue;
        if (c == '.') {
            if (after_point)
                return 1;
            after_point = 1;
        } else if (c >= '0' && c <= '9' && !after_point) {
            uint32_t digit = (uint32_t)(c - '0');
            if (whole > (WHOLE_MAX - digit) / 10)
                *whole_too_long = 1;
            whole = whole * 10u + digit;
            value->whole = (int32_t)whole;
        } else if (c >= '0' && c <= '9') {
            if (digits < DECIMAL_FRACTION_DIGITS) {
                value->fraction[digits++] = c;
                value->fraction[digits] = '\0';
            }
        } else {
            return 1;
        }
    }
    return 0;
}

// Parses a decimal; the whole part wraps in 32 bits without complaint.
int parse_decimal(const char* text, DecimalValue* value)
{
    int whole_too_long = 0;
    return parse_decimal_checked(text, value, &whole_too_long);
}
