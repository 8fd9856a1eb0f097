// The Configurator's conversions as tables: the decimal parser, the "%ld"
// conversion with its 32-bit limits, and the comparison that ignores case
// and blanks.
#include <gtest/gtest.h>

#include "configurator/configurator.h"

// For a rejected text the test reads none of the last three fields, so their values in such rows
// are only filler.
struct DecimalCase {
    const char* text;
    int result;    // 0 accepted, 1 rejected
    int32_t whole; // when accepted
    // The digits after the point as text, so leading and trailing zeros count; the tenth digit of
    // 3.1234567890 is dropped.
    const char* fraction;
    int too_long; // the whole part passed 2,147,483,647
};

// Blanks may stand even between digits, and a text without digits is accepted as 0. A whole part
// that is too long is still accepted but reduced modulo 2 to the 32nd: 4294967301 - 4294967296
// gives 5, with too_long set.
static const DecimalCase decimal_cases[] = {
    {"", 0, 0, "", 0},
    {".", 0, 0, "", 0},
    {"0.025", 0, 0, "025", 0},
    {"5", 0, 5, "", 0},
    {"1 2 . 5", 0, 12, "5", 0},
    {"\t7\t.\t0 1", 0, 7, "01", 0},
    {"3.1234567890", 0, 3, "123456789", 0},
    {"99999.999999999", 0, 99999, "999999999", 0},
    {"0000.000", 0, 0, "000", 0},
    {"2147483647", 0, 2147483647, "", 0},
    {"2147483648", 0, INT32_MIN, "", 1},
    {"2147483647.5", 0, 2147483647, "5", 0},
    {"214748364 8", 0, INT32_MIN, "", 1},
    {"4294967295", 0, -1, "", 1},
    {"4294967301", 0, 5, "", 1},
    {"99999999999999999999.5", 0, (int32_t)(uint32_t)1661992959u, "5", 1},
    {"-1", 1, 0, "", 0},
    {"+1", 1, 0, "", 0},
    {"1,5", 1, 0, "", 0},
    {"5mm", 1, 0, "", 0},
    {"1.2.3", 1, 0, "", 0},
    {"..", 1, 0, "", 0},
};

TEST(DecimalParser, AcceptsAndRejectsAsTheTableSays)
{
    for (const DecimalCase& c : decimal_cases) {
        DecimalValue value;
        int too_long = -1;
        // A field the parser fails to set keeps 0x55 bytes and cannot pass for an expected 0; the
        // -1 in too_long serves the same end.
        memset(&value, 0x55, sizeof value);
        EXPECT_EQ(parse_decimal_checked(c.text, &value, &too_long), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(value.whole, c.whole) << c.text;
            EXPECT_STREQ(value.fraction, c.fraction) << c.text;
            EXPECT_EQ(value.sign, 1) << c.text;
            EXPECT_EQ(too_long, c.too_long) << c.text;
        }
        // The variant without the flag must give the same verdict, so it too accepts an overlong
        // whole part.
        DecimalValue plain;
        EXPECT_EQ(parse_decimal(c.text, &plain), c.result) << c.text;
    }
}

struct LongCase {
    const char* text;
    int converts;
    int32_t number;
};

// Conversion stops at the first character that is no digit, but a number out of range fails
// instead of wrapping: 4294967338 must not come out as 42.
static const LongCase long_cases[] = {
    {"9600", 1, 9600},
    {"  \t 42", 1, 42},
    {"\n\r\v\f7", 1, 7},
    {"-5", 1, -5},
    {"+17", 1, 17},
    {"9600.0", 1, 9600},
    {"12kb", 1, 12},
    {"007", 1, 7},
    {"2147483647", 1, 2147483647},
    {"-2147483648", 1, INT32_MIN},
    {"2147483648", 0, 0},
    {"-2147483649", 0, 0},
    {"4294967338", 0, 0},
    {"99999999999999999999", 0, 0},
    {"", 0, 0},
    {"   ", 0, 0},
    {"abc", 0, 0},
    {"-", 0, 0},
    {"- 5", 0, 0},
    {"x12", 0, 0},
};

TEST(LongConversion, ConvertsOnlySigned32BitNumbers)
{
    for (const LongCase& c : long_cases) {
        // No row expects 123, so it shows whether a failed conversion left the caller's number
        // untouched.
        int32_t number = 123;
        EXPECT_EQ(convert_long(c.text, &number), c.converts) << c.text;
        EXPECT_EQ(number, c.converts ? c.number : 123) << c.text;
    }
}

struct CompareCase {
    const char* a;
    const char* b;
    int result;
};

// Control bytes and bytes from 0x80 up count as blanks. The last two rows hold pairs that differ
// only by 0x20, as upper and lower case do, yet are not letters and must stay different.
static const CompareCase compare_cases[] = {
    {"COPYORIGINAL", "COPYORIGINAL", 0},
    {"copy original", "COPYORIGINAL", 0},
    {"  Prompt  ", "PROMPT", 0},
    {"CoNtInUe", "CONTINUE", 0},
    {"\tX o n / x O f f\r", "XON/XOFF", 0},
    {"Y\x01"
     "E\x1f"
     "S",
     "YES", 0},
    {"N\x80O\xff", "NO", 0},
    {"PROMPTX", "PROMPT", 1},
    {"PROM", "PROMPT", 1},
    {"", "PROMPT", 1},
    {"PROMPT", "", 1},
    {"", "", 0},
    {"   ", "", 0},
    {"  ", " \t ", 0},
    {"Even ; remark", "EVEN", 1},
    {"ODD", "EVEN", 1},
    {"\xe9", "", 0},
    {"[", "{", 1},
    {"@", "`", 1},
};

TEST(BlankInsensitiveComparison, IgnoresCaseAndBlanksOnly)
{
    for (const CompareCase& c : compare_cases) {
        EXPECT_EQ(compare_blank_insensitive(c.a, c.b), c.result)
            << "[" << c.a << "] [" << c.b << "]";
        // Swapped arguments must give the same result: 1 means different and tells nothing about
        // order.
        EXPECT_EQ(compare_blank_insensitive(c.b, c.a), c.result)
            << "[" << c.b << "] [" << c.a << "]";
    }
}
