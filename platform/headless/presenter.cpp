// The headless presenter: one key press per input byte, read when the
// desktop waits with nothing queued, or on every POLL_TURN-th idle poll of a
// program that polls without waiting; after the end of input it reports the
// end on every wait (and every such turn). The transcript (rows scrolled out, then the final
// screen) goes to standard output and message boxes to standard error as
// "CAPTION: text", or into memory for the harness. A transcript that cannot
// be written (a full disk) is said once on standard error and fails the run.
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/headless/headless.h"
#include "platform/headless/picture.h"
#include "platform/kernel.h"
#include "platform/presenter.h"

// Children watched at once while a wait sleeps.
enum { CHILD_FDS_MAX = 16 };

// Idle polls with no wait between them after which a polling program is given
// the next input byte, as a wait would be. The count is of looks at an empty
// queue with nothing done on the desktop since the last look, never of time,
// so a run is the same on every machine. Output pumps follow drawing and do
// not count; a program that empties the ring with key_ready before it waits
// polls at most once per byte of its ring (128 by default), fewer than this.
enum { POLL_TURN = 256 };

// A growable byte buffer of the memory mode.
typedef struct Buffer {
    char* data;
    size_t length, capacity;
} Buffer;

static struct HeadlessState {
    int memory;      // 1: harness buffers instead of the standard streams
    int endless;     // memory mode: never reach the end of input
    int buffered;    // 1: key bytes from INPUT also on the standard streams
    int ended;       // standard input has ended
    int lost;        // a write of the transcript failed (and was said)
    Buffer input;    // memory mode: key bytes
    size_t input_at; // next byte of INPUT
    long keys_read;  // key bytes handed on so far
    int idle_polls;  // idle polls since the last wait or the last polled byte
    Buffer transcript;
    Buffer boxes;
} headless;

// Appends LENGTH bytes to B; drops them when memory runs out.
static void buffer_add(Buffer* b, const char* bytes, size_t length)
{
    if (b->length + length + 1 > b->capacity) {
        size_t capacity = (b->length + length + 1) * 2;
        char* data = (char*)realloc(b->data, capacity);
        if (!data)
            return;
        b->data = data;
        b->capacity = capacity;
    }
    memcpy(b->data + b->length, bytes, length);
    b->length += length;
    b->data[b->length] = 0;
}

// Frees B and leaves it empty.
static void buffer_free(Buffer* b)
{
    free(b->data);
    memset(b, 0, sizeof *b);
}

void headless_use_memory(int memory)
{
    headless_reset();
    headless.memory = memory;
}

void headless_add_input(const char* bytes, size_t length)
{
    buffer_add(&headless.input, bytes, length);
}

void headless_input_from_buffer(void)
{
    headless.buffered = 1;
}

void headless_clear_input(void)
{
    buffer_free(&headless.input);
    headless.input_at = 0;
}

void headless_set_endless(int endless)
{
    headless.endless = endless;
}

const char* headless_transcript(size_t* length)
{
    *length = headless.transcript.length;
    return headless.transcript.data ? headless.transcript.data : "";
}

const char* headless_message_boxes(size_t* length)
{
    *length = headless.boxes.length;
    return headless.boxes.data ? headless.boxes.data : "";
}

void headless_reset(void)
{
    buffer_free(&headless.input);
    buffer_free(&headless.transcript);
    buffer_free(&headless.boxes);
    memset(&headless, 0, sizeof headless);
}

// Says once that the transcript on standard output was lost, with the file
// it goes to and the reason ERROR.
static void transcript_lost(int error)
{
    if (headless.lost)
        return;
    headless.lost = 1;
    char name[PATH_MAX] = "standard output";
    ssize_t n = readlink("/proc/self/fd/1", name, sizeof name - 1);
    if (n > 0)
        name[n] = 0;
    PlatformReportOutputError(name, error);
}

// Writes out what standard output still buffers; a failure loses the transcript.
static void flush_transcript(void)
{
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout))
        transcript_lost(errno != 0 ? errno : EIO);
}

// Nothing to take over: the streams are used as they are. A picture asked
// for must be possible before the program starts.
static int headless_open(void)
{
    if (headless.memory)
        return 1;
    char why[1200];
    if (picture_setup(why, sizeof why))
        return 1;
    fprintf(stderr, "termpane: %s\n", why);
    return 0;
}

// Writes out what standard output still buffers.
static void headless_close(void)
{
    flush_transcript();
}

// Nothing to restore.
static void headless_close_from_signal(void) {}

// Sleeps for MS milliseconds, or until a running child ends.
static void sleep_ms(int ms)
{
    struct pollfd fds[CHILD_FDS_MAX];
    int fd_list[CHILD_FDS_MAX];
    int n = kernel_child_wait_fds(fd_list, CHILD_FDS_MAX);
    for (int i = 0; i < n; i++)
        fds[i] = pollfd{fd_list[i], POLLIN, 0};
    if (n > 0 && poll(fds, (nfds_t)n, ms) >= 0)
        return;
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// The next input byte, or -1 at the end of input.
static int next_byte(void)
{
    if (headless.memory || headless.buffered) {
        if (headless.input_at < headless.input.length)
            return (unsigned char)headless.input.data[headless.input_at++];
        return -1;
    }
    if (headless.ended)
        return -1;
    unsigned char b;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, &b, 1);
        if (n == 1)
            return b;
        if (n < 0 && errno == EINTR)
            continue;
        headless.ended = 1;
        return -1;
    }
}

// Input is read by a wait without limit (and by a poll turn, which reads as
// one), so that a file of keys gives the same run whatever the timing: a wait
// with a timeout only sleeps.
static int headless_read_input(KeyEvent* event, int timeout_ms)
{
    if (timeout_ms >= 0) {
        sleep_ms(timeout_ms);
        return INPUT_NONE;
    }
    headless.idle_polls = 0;
    if (picture_at_wait(headless.ended ? -1 : headless.keys_read, event))
        return INPUT_KEY;
    int b = next_byte();
    if (b >= 0) {
        headless.keys_read++;
        *event = KeyEventForByte(b);
        return INPUT_KEY;
    }
    return headless.memory && headless.endless ? INPUT_NONE : INPUT_END;
}

// A program that looks for input without waiting: output pumps (not idle)
// never read a byte; every POLL_TURN-th idle poll since the last wait reads
// one, or reports the end of input, exactly as a wait does.
static int headless_poll_input(KeyEvent* event, BOOL idle)
{
    if (!idle || ++headless.idle_polls < POLL_TURN)
        return INPUT_NONE;
    return headless_read_input(event, -1);
}

// Nothing is shown while the program runs.
static void headless_refresh(void) {}

// Rows of the transcript, each followed by a line feed; the final screen
// also goes to the picture asked for at the end.
static void headless_rows(HWND hwnd, const char* const* rows, int count)
{
    if (ViewFinalScreenGiven())
        picture_at_final(hwnd);
    for (int i = 0; i < count; i++) {
        if (headless.memory) {
            buffer_add(&headless.transcript, rows[i], strlen(rows[i]));
            buffer_add(&headless.transcript, "\n", 1);
        } else if (fputs(rows[i], stdout) == EOF || fputc('\n', stdout) == EOF) {
            transcript_lost(errno);
        }
    }
}

// A message box as "CAPTION: text" on standard error, or in memory.
static void headless_message_box(LPCSTR caption, LPCSTR text)
{
    if (headless.memory) {
        buffer_add(&headless.boxes, caption, strlen(caption));
        buffer_add(&headless.boxes, ": ", 2);
        buffer_add(&headless.boxes, text, strlen(text));
        buffer_add(&headless.boxes, "", 1); // boxes are separated by NUL: texts hold "\n"
        return;
    }
    flush_transcript();
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
}

// The final screen has come through headless_rows: only flush.
static void headless_finish(void)
{
    flush_transcript();
}

const Presenter headless_presenter = {
    "headless",           headless_open,       headless_close,   headless_close_from_signal,
    headless_read_input,  headless_poll_input, headless_refresh, headless_rows,
    headless_message_box, headless_finish,
};
