#!/usr/bin/env bash
# How a run in a real terminal ends and what it leaves: the window's last
# screen (its rows up to the last non-blank one) stays on the main screen
# after the terminal is given back, the terminal's title is the one it had
# before, ESCDELAY sets how long a lone Esc waits for the rest of a key, and
# the note of a terminal smaller than the window fits the terminal's width.
# Usage: ending.sh VUDEVOR
source "$(dirname "$0")/lib.sh"
PROGRAM=$(realpath "$1")
G=ending

# The last screen of each way to end, below it the shell's next line; the
# title set before the run is back afterwards.
last_screen() {
    local name=$1 action=$2
    rm -f "$WORK"/DUX.INI "$WORK"/DUX.bak
    start_pane 80 25 "printf '\\033]2;title before\\007'; \"$PROGRAM\"; echo \"exit code \$?\""
    wait_for "(Y/N)" || return
    local running
    running=$(tm display -p -t 0 '#{pane_title}')
    [ -n "$running" ] && [ "$running" != "title before" ] ||
        fail "$name: the window's title is not shown while it runs: '$running'"
    $action
    wait_for "exit code" || return
    check_screen "$G-$name"
    check_eq "$name: the title after the run" "title before" "$(tm display -p -t 0 '#{pane_title}')"
    check_eq "$name: the main screen" "0" "$(tm display -p -t 0 '#{alternate_on}')"
    tm kill-server
}
by_esc() { keys Escape; }
by_ctrl_c() { keys C-c; }
# A whole session: create, twelve times Next, save, the last key.
by_session() {
    keys Enter
    local i
    for ((i = 0; i < 12; i++)); do
        wait_for "(N)ext,(C)hange,(H)elp:" || return
        keys n
    done
    wait_for "(Y/N)" || return
    sleep 0.2
    keys Enter
    wait_for "Hit any key" || return
    keys x
}
last_screen 01-esc by_esc
last_screen 02-ctrl-c by_ctrl_c
last_screen 03-session by_session

# ESCDELAY: with a long wait, Esc and a key a moment later are one key (Alt
# and the key), so the run goes on; with the default (unset) or a short one,
# Esc is Esc and stops the program.
escdelay() {
    local name=$1 value=$2 stops=$3
    rm -f "$WORK"/DUX.INI
    start_pane 80 25 "$value \"$PROGRAM\"; echo \"exit code \$?\""
    wait_for "(Y/N)" || return
    keys Escape
    sleep 0.5
    keys x
    sleep 1.5
    if [ "$stops" = stops ]; then
        screen | grep -q "Stopped by the operator." || fail "$name: Esc did not stop the program"
    else
        screen | grep -q "Stopped by the operator." && fail "$name: Esc did not wait for the key"
        screen | grep -q "exit code" && fail "$name: the program ended"
    fi
    tm kill-server
}
escdelay "ESCDELAY=3000" "ESCDELAY=3000" goes-on
escdelay "ESCDELAY unset" "" stops
escdelay "ESCDELAY=10" "ESCDELAY=10" stops

# A terminal smaller than the window: the note on its last row is the
# longest form that fits the width, never cut.
narrow() {
    local cols=$1 pattern=$2
    rm -f "$WORK"/DUX.INI
    start_pane "$cols" 20 "\"$PROGRAM\""
    wait_for "(Y/N)" || return
    settle
    local note
    note=$(screen | sed -n '20p' | sed 's/[[:space:]]*$//')
    [ "${#note}" -le "$cols" ] || fail "$cols columns: the note is wider: '$note'"
    echo "$note" | grep -qE -- "$pattern" || fail "$cols columns: the note is '$note'"
    tm kill-server
}
narrow 75 '^ Rows 1-19, columns [0-9]+-[0-9]+ of the 80x25 window: the terminal is smaller$'
narrow 60 '^ Rows 1-19, columns [0-9]+-[0-9]+ of the 80x25 window$'
narrow 36 '^ Rows 1-19, cols [0-9]+-[0-9]+ of 80x25$'
narrow 24 '^ 1-19,[0-9]+-[0-9]+ of 80x25$'
finish
