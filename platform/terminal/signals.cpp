// Signals under the terminal presenter. Close requests (SIGTERM, SIGINT),
// hang-ups (SIGHUP) and resizes (SIGWINCH) are only noted, in a flag word
// and a byte on a self-pipe that wakes the input wait; read_input reports
// them. Fatal signals give the terminal back with async-signal-safe calls
// (write and tcsetattr) and are raised again with their default action.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal/tty_internal.h"

// Signals that end the program at once; the terminal is restored first.
static const int fatal_signals[] = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT,
                                    SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};
enum { FATAL_COUNT = sizeof fatal_signals / sizeof fatal_signals[0] };

// Signals that are only noted, with the bit each sets.
static const struct {
    int sig;
    int bit;
} noted_signals[] = {
    {SIGTERM, TTY_SIG_CLOSE},
    {SIGINT, TTY_SIG_CLOSE},
    {SIGHUP, TTY_SIG_HANGUP},
    {SIGWINCH, TTY_SIG_RESIZE},
};
enum { NOTED_COUNT = sizeof noted_signals / sizeof noted_signals[0] };

typedef struct SignalState {
    volatile sig_atomic_t pending; // TTY_SIG_* bits not yet taken
    int pipe_read, pipe_write;     // the self-pipe (-1: none)
    BOOL installed;
    struct sigaction old_fatal[FATAL_COUNT];
    struct sigaction old_noted[NOTED_COUNT];
    struct sigaction old_tstp; // SIGTSTP is ignored while the window shows
} SignalState;

static SignalState signal_state = {0, -1, -1, FALSE, {}, {}, {}};

void tty_restore_from_signal(void)
{
    if (tty_state.restored || !tty_state.open)
        return;
    tty_state.restored = 1;
    int fd = tty_state.tty_fd;
    const char* p = tty_state.restore;
    int left = tty_state.restore_len;
    while (fd >= 0 && left > 0) {
        ssize_t n = write(fd, p, (size_t)left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= (int)n;
    }
    if (tty_state.modes_set)
        tcsetattr(tty_state.in_fd, TCSAFLUSH, &tty_state.saved);
}

// A noted signal: set its bit and wake the input wait.
static void note_signal(int sig)
{
    int saved_errno = errno;
    for (int i = 0; i < NOTED_COUNT; i++)
        if (noted_signals[i].sig == sig)
            signal_state.pending |= noted_signals[i].bit;
    if (signal_state.pipe_write >= 0) {
        char byte = 1;
        ssize_t ignored = write(signal_state.pipe_write, &byte, 1);
        (void)ignored; // a full pipe already wakes the wait
    }
    errno = saved_errno;
}

// A fatal signal: give the terminal back, then die of the signal.
static void fatal_signal(int sig)
{
    tty_restore_from_signal();
    signal(sig, SIG_DFL);
    raise(sig);
}

int tty_signals_install(void)
{
    int fds[2];
    if (signal_state.installed)
        return signal_state.pipe_read;
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    signal_state.pipe_read = fds[0];
    signal_state.pipe_write = fds[1];
    signal_state.pending = 0;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = note_signal;
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < NOTED_COUNT; i++)
        sigaction(noted_signals[i].sig, &sa, &signal_state.old_noted[i]);
    sa.sa_handler = fatal_signal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int i = 0; i < FATAL_COUNT; i++)
        sigaction(fatal_signals[i], &sa, &signal_state.old_fatal[i]);
    sa.sa_handler = SIG_IGN;
    sa.sa_flags = 0;
    sigaction(SIGTSTP, &sa, &signal_state.old_tstp);
    signal_state.installed = TRUE;
    return signal_state.pipe_read;
}

void tty_signals_remove(void)
{
    if (!signal_state.installed)
        return;
    for (int i = 0; i < NOTED_COUNT; i++)
        sigaction(noted_signals[i].sig, &signal_state.old_noted[i], 0);
    for (int i = 0; i < FATAL_COUNT; i++)
        sigaction(fatal_signals[i], &signal_state.old_fatal[i], 0);
    sigaction(SIGTSTP, &signal_state.old_tstp, 0);
    close(signal_state.pipe_read);
    close(signal_state.pipe_write);
    signal_state.pipe_read = signal_state.pipe_write = -1;
    signal_state.installed = FALSE;
}

int tty_signals_take(void)
{
    char buf[64];
    while (signal_state.pipe_read >= 0 && read(signal_state.pipe_read, buf, sizeof buf) > 0) {
    }
    int bits = signal_state.pending;
    signal_state.pending &= ~bits;
    return bits;
}
