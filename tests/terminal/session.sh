#!/usr/bin/env bash
# A whole VUDEVOR session in a real terminal, as a person types it: create
# the default DUX.INI, change OnErrorDo, read the help of Baud, change Baud,
# go through the rest, save, and end. The screen is compared with the
# expected one after each step, the title with the program's, DUX.INI with
# the expected file at the end. The bytes sent to the terminal are counted
# (tmux pipe-pane) and reported: the whole session, and one key typed at a
# prompt.
# Usage: session.sh VUDEVOR
source "$(dirname "$0")/lib.sh"
PROGRAM=$(realpath "$1")
G=session

start_pane 80 25 "while [ ! -e go ]; do sleep 0.02; done; \"$PROGRAM\"; echo \"exit code \$?\""
tm pipe-pane -o -t 0 "cat >> '$WORK/bytes.raw'"
touch "$WORK/go"
bytes() { stat -c %s "$WORK/bytes.raw" 2>/dev/null || echo 0; }

wait_for "(Y/N)" || finish
check_screen $G-01-create-question
# Every cell shows the console's black background, the blank ones as well.
cells=$(tm capture-pane -p -e -N -t 0)
grep -q $'\e\[40m' <<<"$cells" && ! grep -qE $'\e\\[(0|49)?m' <<<"$cells" ||
    fail "cells off the black background: $(grep -o $'\e\[[0-9;]*m' <<<"$cells" | sort -u | cat -v | tr '\n' ' ')"
check_eq "title" "Strokewise Configurator" "$(tm display -p -t 0 '#{pane_title}')"
keys y
wait_for "OnErrorDo = Prompt" || finish
check_screen $G-02-first-parameter
keys c
wait_for "(P)rompt" || finish
check_screen $G-03-change-prompt
keys a
wait_for "OnErrorDo = Abort" || finish
check_screen $G-04-changed
for name in InputFileExtension OutputFileExtension MaximumMemoryUsageInKb \
    DontRaisePenIfCloserThan Baud; do
    keys n
    wait_for "$name =" || finish
done
keys h
wait_for "(N)ext,(C)hange,(H)elp" && settle
check_screen $G-05-baud-help
keys c
settle
check_screen $G-06-baud-prompt
before=$(bytes)
keys 1
settle
one_key=$(($(bytes) - before))
keys 9 2 0 0 Enter
wait_for "Baud = 19200" || finish
check_screen $G-07-baud-changed
for name in DataBits Parity StopBits FlowControl XonXoffWaitForDCD PS2Model; do
    keys n
    wait_for "$name =" || finish
done
keys n
wait_for "save the new configuration" || finish
check_screen $G-08-save-question
keys y
wait_for "Terminated normally" || finish
check_screen $G-09-terminated
keys Enter
wait_for "exit code 0" || finish
total=$(bytes)

if [ "${UPDATE_GOLDEN:-0}" = 1 ]; then
    cp "$WORK/DUX.INI" "$GOLDEN_DIR/$G-DUX.INI"
elif ! diff -u "$GOLDEN_DIR/$G-DUX.INI" "$WORK/DUX.INI" >"$WORK/ini.diff"; then
    fail "DUX.INI differs from the expected file"
    sed 's/^/    /' "$WORK/ini.diff"
fi
[ -e "$WORK/DUX.bak" ] || [ -e "$WORK/DUX.BAK" ] || fail "no backup copy was written"

echo "bytes sent to the terminal: whole session $total, one key at the Baud prompt $one_key"
finish
