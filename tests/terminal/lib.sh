# Helpers of the terminal tests: a private tmux server per test, programs run
# in its pane as a person would run them, keys typed with send-keys, the
# screen read with capture-pane, and checks that print what differed.
# Sourced by each test script; the script's arguments name the programs.

set -u

SKIP_CODE=77 # ctest's SKIP_RETURN_CODE: tmux is missing

if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is not installed: terminal tests skipped"
    exit $SKIP_CODE
fi

export LANG=C.UTF-8
export LC_ALL=C.UTF-8
PANE_TERM=${PANE_TERM:-tmux-256color}
WAIT_SECONDS=${WAIT_SECONDS:-30}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/terminal-test.XXXXXX")
SOCKET="termtest-$$-$RANDOM"
FAILURES=0
PANES=0

# Stops the tmux server and removes the work directory.
cleanup() {
    tmux -L "$SOCKET" kill-server >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

# tmux on the private server.
tm() { tmux -L "$SOCKET" "$@"; }

# Starts a pane of COLS x ROWS running the shell command CMD in $WORK, with
# TERM set to PANE_TERM (tmux would give its own default).
# Each pane gets a server of its own: a new name, so that a server that is
# still going away is never reused.
start_pane() {
    local cols=$1 rows=$2 cmd=$3
    tmux -L "$SOCKET" kill-server >/dev/null 2>&1
    PANES=$((PANES + 1))
    SOCKET="termtest-$$-$RANDOM-$PANES"
    tm -f /dev/null new-session -d -x "$cols" -y "$rows" \
        -e "LANG=C.UTF-8" -e "LC_ALL=C.UTF-8" \
        "export TERM=$PANE_TERM; cd '$WORK' && $cmd; sleep 600"
    tm set-option -g remain-on-exit on >/dev/null
}

# The pane's text now.
screen() { tm capture-pane -p -t 0; }

# Waits until the pane shows TEXT (a fixed string); fails the test if it
# never does.
wait_for() {
    local text=$1 i
    for ((i = 0; i < WAIT_SECONDS * 20; i++)); do
        if screen | grep -qF -- "$text"; then
            return 0
        fi
        sleep 0.05
    done
    fail "the screen never showed: $text"
    screen | sed 's/^/    | /'
    return 1
}

# Waits until the file FILE exists (the pane's shell wrote it).
wait_file() {
    local file=$1 i
    for ((i = 0; i < WAIT_SECONDS * 20; i++)); do
        [ -s "$file" ] && return 0
        sleep 0.05
    done
    fail "the file never appeared: $file"
    return 1
}

# Waits until the screen stops changing (two equal looks 150 ms apart).
settle() {
    local a b i
    a=$(screen)
    for ((i = 0; i < WAIT_SECONDS * 5; i++)); do
        sleep 0.15
        b=$(screen)
        [ "$a" = "$b" ] && return 0
        a=$b
    done
}

# Types keys with send-keys (tmux key names).
keys() { tm send-keys -t 0 "$@"; }

fail() {
    echo "FAIL: $*"
    FAILURES=$((FAILURES + 1))
}

# Compares the screen with the golden file NAME (under tests/terminal/data).
# With UPDATE_GOLDEN=1 the golden file is written instead.
check_screen() {
    local name=$1 golden="$GOLDEN_DIR/$1.txt"
    settle
    screen | sed 's/[[:space:]]*$//' >"$WORK/screen.txt"
    if [ "${UPDATE_GOLDEN:-0}" = 1 ]; then
        cp "$WORK/screen.txt" "$golden"
        return 0
    fi
    if ! diff -u "$golden" "$WORK/screen.txt" >"$WORK/diff.txt"; then
        fail "screen $name differs from $golden"
        sed 's/^/    /' "$WORK/diff.txt"
    fi
}

# Checks that two values are equal.
check_eq() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        fail "$what: expected '$expected', got '$actual'"
    fi
}

# Ends the test with its verdict.
finish() {
    if [ "$FAILURES" -ne 0 ]; then
        echo "$FAILURES check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}
