// Inside the platform: the headless presenter's two modes. On the standard
// streams (a real run) it reads key bytes from standard input and writes the
// transcript to standard output; in memory (the harness) it takes its bytes
// from a buffer and keeps the transcript and the message boxes.
#pragma once

#include <stddef.h>

// Switches to memory mode with no input and an empty transcript (1), or
// back to the standard streams (0).
void headless_use_memory(int memory);
// Memory mode: appends key bytes; in either mode, the input has not ended
// while bytes remain.
void headless_add_input(const char* bytes, size_t length);
void headless_clear_input(void);
// On the standard streams: key bytes come from the buffer instead of
// standard input (a harness run in a child process).
void headless_input_from_buffer(void);
// Memory mode: waits with no input return at once instead of ending input.
void headless_set_endless(int endless);
// Memory mode: the transcript so far and the message boxes as one text
// ("CAPTION: text" entries, each ended by a NUL byte); both stay owned by the presenter.
const char* headless_transcript(size_t* length);
const char* headless_message_boxes(size_t* length);
// Forgets the memory buffers (the harness stop).
void headless_reset(void);
