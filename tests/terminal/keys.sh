#!/usr/bin/env bash
# console-demo's key view in a real terminal: every key of the PC keyboard
# tables that a terminal can tell apart, typed through tmux, must show the
# bytes the window procedure's tables give for the standard scan codes; and
# a beep (a full type-ahead ring) rings the terminal's bell.
# Usage: keys.sh CONSOLE_DEMO
source "$(dirname "$0")/lib.sh"
DEMO=$(realpath "$1")
[ -x "$DEMO" ] || { echo "no program: $DEMO"; exit 1; }

MARKERS=(x y)
MARKER_BYTES=(120 121)
marker=0

# The last two non-empty lines of the screen.
last_lines() { screen | sed '/^[[:space:]]*$/d' | tail -n 2 | paste -sd '|'; }

# Types KEY (tmux's name; -H hex or -l literal forms pass through) and a
# marker, and checks that the key view shows EXPECTED then the marker.
check_key() {
    local expected=$1
    shift
    local m=${MARKERS[$marker]} mb=${MARKER_BYTES[$marker]} i got=""
    marker=$((1 - marker))
    keys "$@"
    keys "$m"
    for ((i = 0; i < 100; i++)); do
        got=$(last_lines)
        [ "$got" = "$expected|$mb" ] && return 0
        sleep 0.05
    done
    fail "key '$*': expected '$expected', screen ends with '$got'"
}

start_pane 80 25 "'$DEMO'"
wait_for "Command:" || finish
keys k
wait_for "Key view" || finish

# Function keys: plain, Shift, Ctrl, Alt (Alt+F4 is the close request).
plain=(59 60 61 62 63 64 65 66 67 68 133 134)
shift_=(84 85 86 87 88 89 90 91 92 93 135 136)
ctrl=(94 95 96 97 98 99 100 101 102 103 137 138)
alt=(104 105 106 107 108 109 110 111 112 113 139 140)
for n in $(seq 1 12); do
    i=$((n - 1))
    check_key "0 ${plain[$i]}" "F$n"
    check_key "0 ${shift_[$i]}" "S-F$n"
    check_key "0 ${ctrl[$i]}" "C-F$n"
    [ "$n" = 4 ] || check_key "0 ${alt[$i]}" "M-F$n"
done
check_key "0 59" C-S-F1

# The grey navigation keys: plain and Shift give the key code, Ctrl and Alt
# their own codes.
names=(Home Up PPage Left Right End Down NPage IC DC)
plain=(71 72 73 75 77 79 80 81 82 83)
ctrl=(119 141 132 115 116 117 145 118 146 147)
alt=(151 152 153 155 157 159 160 161 162 163)
for i in "${!names[@]}"; do
    check_key "0 ${plain[$i]}" "${names[$i]}"
    check_key "0 ${plain[$i]}" "S-${names[$i]}"
    check_key "0 ${ctrl[$i]}" "C-${names[$i]}"
    check_key "0 ${alt[$i]}" "M-${names[$i]}"
done

# Characters, Ctrl bytes (one byte each) and Alt with letters and digits.
check_key "13" Enter
check_key "9" Tab
check_key "0 15" BTab
check_key "8" BSpace
check_key "1" C-a
check_key "31" C-_
check_key "28" 'C-\'
check_key "0 30" M-a
check_key "0 120" M-1
check_key "0 129" M-0
check_key "130" -l "é"
check_key "42" KP*

# A sequence in two pieces 10 ms apart is still one key (Ctrl+Up).
keys -H 1b 5b 31 3b 35
sleep 0.01
check_key "0 141" -H 41
# A slow link: the rest of the sequence comes long after the ESC [ (more
# than the Esc wait); still one key, never Esc.
keys -H 1b 5b
sleep 0.12
check_key "0 117" -H 31 3b 35 46
# An SS3 key (F1) split after its ESC O.
keys -H 1b 4f
sleep 0.01
check_key "0 59" -H 50
# Esc alone is the Esc key after its short wait; Esc then a key at once is
# that key with Alt.
# (No marker follows at once: the two could reach the program together.)
keys Escape
got=""
for ((i = 0; i < 100; i++)); do
    got=$(screen | sed '/^[[:space:]]*$/d' | tail -n 1)
    [ "$got" = 27 ] && break
    sleep 0.05
done
[ "$got" = 27 ] || fail "Esc alone: expected '27', screen ends with '$got'"
check_key "0 45" -H 1b 78

keys C-q
wait_for "Key view left." || finish
keys q

# A full type-ahead ring beeps, and the beep is the terminal's bell: keys
# typed while a command runs fill the ring.
start_pane 80 25 "while [ ! -e go ]; do sleep 0.02; done; '$DEMO'"
tm pipe-pane -o -t 0 "cat >> '$WORK/bytes.raw'"
touch "$WORK/go"
wait_for "Command:" || finish
keys r
wait_for "Command:" || finish
keys -l "sleep 2"
keys Enter
keys -l "$(printf 'z%.0s' $(seq 1 140))"
# Bells outside the title sequences (which end in BEL too).
bells=0
for ((i = 0; i < 100 && bells == 0; i++)); do
    sleep 0.05
    bells=$(sed 's/\x1b\][^\x07]*\x07//g' "$WORK/bytes.raw" | tr -cd '\007' | wc -c)
done
[ "$bells" -ge 1 ] || fail "no bell for the full type-ahead ring"
finish
