#!/usr/bin/env bash
# Every way out of VUDEVOR in a real terminal gives the terminal back as it
# was: the modes (stty -a before and after, taken inside the pane), the main
# screen, a visible cursor and the keypad's normal mode; each way ends with
# its exit code, and every way but a crash leaves the window's last screen
# on the main screen. A terminal that cannot show the window is refused before
# anything is read or written.
# Usage: exits.sh VUDEVOR
source "$(dirname "$0")/lib.sh"
PROGRAM=$(realpath "$1")

# Runs the program in a fresh pane, ends it with ACTION (a function), and
# checks the exit code EXPECTED and the terminal afterwards.
run_case() {
    local name=$1 expected=$2 action=$3 stays=$4
    rm -f "$WORK"/*.txt "$WORK"/DUX.INI
    start_pane 80 25 "stty -a > before.txt; sh -c 'echo \$\$ > pid.txt; exec \"$PROGRAM\"'; \
echo \$? > code.txt; stty -a > after.txt"
    if wait_for "(Y/N)"; then
        $action
        if wait_file "$WORK/after.txt"; then
            check_eq "$name: exit code" "$expected" "$(cat "$WORK/code.txt")"
            if ! diff "$WORK/before.txt" "$WORK/after.txt" >/dev/null; then
                fail "$name: the terminal modes changed"
                diff "$WORK/before.txt" "$WORK/after.txt" | sed 's/^/    /'
            fi
            check_eq "$name: alternate screen, cursor shown, keypad" "0 1 0" \
                "$(tm display -p -t 0 '#{alternate_on} #{cursor_flag} #{keypad_flag}')"
            if [ "$stays" = stays ]; then
                screen | grep -q "^DUX Configurator version" ||
                    fail "$name: the window's last screen is not left on the main screen"
            else
                screen | grep -q "DUX Configurator" && fail "$name: the program's screen stayed"
            fi
        fi
    fi
    tm kill-server
}

send_pid() { kill "-$1" "$(cat "$WORK/pid.txt")"; }
by_esc() { keys Escape; }
by_ctrl_c() { keys C-c; }
by_sigterm() { send_pid TERM; }
by_sigint() { send_pid INT; }
by_sighup() { send_pid HUP; }
by_crash() { send_pid SEGV; }
by_exit_deep() { keys n; } # refusing the default file ends through exit(1)

run_case "Esc" 1 by_esc stays
run_case "Ctrl+C" 3 by_ctrl_c stays
run_case "SIGTERM" 3 by_sigterm stays
run_case "SIGINT" 3 by_sigint stays
run_case "SIGHUP" 3 by_sighup stays
run_case "crash (SIGSEGV)" 139 by_crash gone
run_case "refusal" 1 by_exit_deep stays

# The terminal itself goes away (the pane is killed: hang-up and the end of
# its input): the program ends rather than hanging on.
rm -f "$WORK"/*.txt "$WORK"/DUX.INI
start_pane 80 25 "sh -c 'echo \$\$ > pid.txt; exec \"$PROGRAM\"'"
if wait_for "(Y/N)"; then
    pid=$(cat "$WORK/pid.txt")
    tm kill-pane -t 0
    for ((i = 0; i < WAIT_SECONDS * 20; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && { fail "the program outlived its terminal"; kill -9 "$pid"; }
fi
tm kill-server 2>/dev/null

# Terminals that cannot show the window: a message naming the problem and
# the way out, exit code 1, nothing on standard output, no file made.
refused() {
    local name=$1 env=$2 says=$3
    rm -f "$WORK"/*.txt "$WORK"/DUX.INI
    start_pane 80 25 "$env \"$PROGRAM\" > out.txt 2> err.txt; echo \$? > code.txt"
    if wait_file "$WORK/code.txt"; then
        check_eq "$name: exit code" 1 "$(cat "$WORK/code.txt")"
        [ -s "$WORK/out.txt" ] && fail "$name: something was written to standard output"
        [ -e "$WORK/DUX.INI" ] && fail "$name: the program ran"
        grep -qF -- "$says" "$WORK/err.txt" || fail "$name: no '$says' in: $(cat "$WORK/err.txt")"
        grep -qF "TERMPANE_PRESENTER=headless" "$WORK/err.txt" ||
            fail "$name: the way out is not named"
    fi
    tm kill-server
}
refused "TERM=dumb" "TERM=dumb" '"dumb"'
refused "no TERM" "env -u TERM" "TERM is not set"
refused "unknown TERM" "TERM=no-such-terminal" '"no-such-terminal"'
refused "input not a terminal" "echo | TERMPANE_PRESENTER=tty" "standard input is not a terminal"
# The terminal library is loaded when the window is first shown: one that
# cannot be loaded (here files of its names that are no libraries, found
# first) is refused the same way.
mkdir -p "$WORK/broken-lib"
for name in libpanelw.so.6 libncursesw.so.6 libtinfo.so.6; do
    echo "not a library" >"$WORK/broken-lib/$name"
done
refused "terminal library not loadable" "LD_LIBRARY_PATH='$WORK/broken-lib'" \
    "the terminal library cannot be loaded"

finish
