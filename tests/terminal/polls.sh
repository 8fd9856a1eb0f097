#!/usr/bin/env bash
# A program that never waits, in a real terminal: it polls for keys while it
# counts. Its window is shown and kept up to date while it runs, the keys
# typed reach it, SIGTERM and SIGINT are close requests to it and SIGHUP the
# end of its input (exit code 3 each).
# Usage: polls.sh POLLER
source "$(dirname "$0")/lib.sh"
PROGRAM=$(realpath "$1")

# The count the program shows now.
count_shown() { screen | sed -n 's/^count \([0-9]*\).*/\1/p' | head -1; }

# Runs the poller, checks that it is shown and counts on the screen, types
# two keys, then sends signal SIG and expects exit code EXPECTED.
signal_case() {
    local sig=$1 expected=$2
    rm -f "$WORK"/*.txt
    start_pane 80 25 "sh -c 'echo \$\$ > pid.txt; exec \"$PROGRAM\"'; echo \$? > code.txt"
    if wait_for "polling: q ends" && wait_for "count "; then
        first=$(count_shown)
        sleep 0.5
        second=$(count_shown)
        [ -n "$first" ] && [ -n "$second" ] && [ "$second" -gt "$first" ] ||
            fail "SIG$sig: the count did not move on the screen: '$first' then '$second'"
        keys a b
        wait_for "key 97" && wait_for "key 98"
        kill "-$sig" "$(cat "$WORK/pid.txt")"
        wait_file "$WORK/code.txt" &&
            check_eq "SIG$sig: exit code" "$expected" "$(cat "$WORK/code.txt")"
    fi
    end_leftover
}

# Stops the pane, and the program if it outlived its terminal.
end_leftover() {
    tm kill-server 2>/dev/null
    [ -s "$WORK/pid.txt" ] && kill -0 "$(cat "$WORK/pid.txt")" 2>/dev/null &&
        { fail "the program outlived its terminal"; kill -9 "$(cat "$WORK/pid.txt")"; }
    return 0
}
signal_case TERM 3
signal_case INT 3
signal_case HUP 3

# "q" ends it through main's return.
rm -f "$WORK"/*.txt
start_pane 80 25 "sh -c 'echo \$\$ > pid.txt; exec \"$PROGRAM\"'; echo \$? > code.txt"
if wait_for "polling: q ends"; then
    keys q
    wait_file "$WORK/code.txt" && check_eq "q: exit code" 0 "$(cat "$WORK/code.txt")"
fi
end_leftover

finish
