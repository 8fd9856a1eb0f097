// Helpers shared by the files of the console library and by nothing else:
// the scratch text of one drawing run, the attribute of the current colours,
// the caret hiding that pairs with place_caret, and counted text output.
#pragma once

#include <stddef.h>

#include "console/console.h"

// The longest run one TextOut draws: a screen row of up to this many cells.
#define RUN_TEXT_SIZE 256

// Scratch string for one run of cells of equal attribute, filled by take_run.
extern char run_text[RUN_TEXT_SIZE + 1];

// Attribute bits of a cell.
#define ATTR_FORE_MASK 0x0F // bits 0-3: text colour, bits 0-3
#define ATTR_BACK_SHIFT 4   // bits 4-6: background colour
#define ATTR_BACK_MASK 0x07
#define ATTR_BRIGHT_BIT 0x80 // bit 7: bit 4 of the text colour
#define TEXT_COLOR_BIT4 0x10

// The attribute byte of a cell written now with the state's colours.
BYTE current_attribute(const ConsoleState* state);

// Palette index of a cell's background: colours 16-31 give a bright one.
WORD back_index_of(BYTE attr);

// Hides the caret before drawing or moving, only when place_caret will show
// it again (caret on and updates on), so the hide count stays balanced.
void hide_caret(const ConsoleState* state);
// Shows the caret again after hide_caret, under the same condition.
void show_caret(const ConsoleState* state);

// write_text for a text of any length, in pieces of at most 0xFFFF bytes.
void write_counted(const char* text, size_t length, WORD lf_returns, WORD expand_tabs,
                   WORD sound_bell);
