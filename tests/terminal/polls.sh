#!/usr/bin/env bash
# A program that never waits, in a real terminal: it polls for keys while it
# counts. Its window is shown and kept up to date while it runs, the keys
# typed reach it, and SIGTERM is a close request to it (exit code 3).
# Usage: polls.sh POLLER
source "$(dirname "$0")/lib.sh"
PROGRAM=$(realpath "$1")

# The count the program shows now.
count_shown() { screen | sed -n 's/^count \([0-9]*\).*/\1/p' | head -1; }

start_pane 80 25 "sh -c 'echo \$\$ > pid.txt; exec \"$PROGRAM\"'; echo \$? > code.txt"
if wait_for "polling: q ends" && wait_for "count "; then
    first=$(count_shown)
    sleep 0.5
    second=$(count_shown)
    [ -n "$first" ] && [ -n "$second" ] && [ "$second" -gt "$first" ] ||
        fail "the count did not move on the screen: '$first' then '$second'"
    keys a b
    wait_for "key 97" && wait_for "key 98"
    kill -TERM "$(cat "$WORK/pid.txt")"
    wait_file "$WORK/code.txt" && check_eq "SIGTERM: exit code" 3 "$(cat "$WORK/code.txt")"
fi
tm kill-server 2>/dev/null

# "q" ends it through main's return.
rm -f "$WORK"/*.txt
start_pane 80 25 "\"$PROGRAM\"; echo \$? > code.txt"
if wait_for "polling: q ends"; then
    keys q
    wait_file "$WORK/code.txt" && check_eq "q: exit code" 0 "$(cat "$WORK/code.txt")"
fi
tm kill-server 2>/dev/null

finish
