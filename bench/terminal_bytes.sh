#!/usr/bin/env bash
# Counts the bytes the terminal presenter sends to a real terminal (tmux's
# pipe-pane copies everything the pane receives): a whole VUDEVOR session
# without help screens (create the default file, change OnErrorDo and Baud,
# go through every parameter, save, end), and one key typed at a prompt; and
# the same key typed at the prompt of a minimal ncurses program (PEER).
# TERM in the pane is PANE_TERM (tmux-256color unless set).
# Usage: terminal_bytes.sh VUDEVOR [PEER]
source "$(dirname "$0")/../tests/terminal/lib.sh"
PROGRAM=$(realpath "$1")
PEER=${2:+$(realpath "$2")}

start_pane 80 25 "while [ ! -e go ]; do sleep 0.02; done; \"$PROGRAM\"; echo \"exit code \$?\""
tm pipe-pane -o -t 0 "cat >> '$WORK/bytes.raw'"
touch "$WORK/go"
bytes() { stat -c %s "$WORK/bytes.raw" 2>/dev/null || echo 0; }

wait_for "(Y/N)" || finish
keys y
wait_for "OnErrorDo = Prompt" || finish
keys c
wait_for "(P)rompt" || finish
keys a
wait_for "OnErrorDo = Abort" || finish
for name in InputFileExtension OutputFileExtension MaximumMemoryUsageInKb \
    DontRaisePenIfCloserThan Baud; do
    keys n
    wait_for "$name =" || finish
done
keys c
wait_for "Baud= {" && settle
before=$(bytes)
keys 1
settle
one_key=$(($(bytes) - before))
keys 9 2 0 0 Enter
wait_for "Baud = 19200" || finish
for name in DataBits Parity StopBits FlowControl XonXoffWaitForDCD PS2Model; do
    keys n
    wait_for "$name =" || finish
done
keys n
wait_for "save the new configuration" || finish
keys y
wait_for "Terminated normally" || finish
keys Enter
wait_for "exit code 0" || finish
settle
echo "terminal bytes ($PANE_TERM): whole session without help screens: $(bytes) (goal under 4096)"
echo "terminal bytes ($PANE_TERM): one key typed at the Baud prompt: $one_key (goal under 35)"
[ -n "${KEEP_BYTES:-}" ] && cp "$WORK/bytes.raw" "$KEEP_BYTES"

if [ -n "$PEER" ]; then
    rm -f "$WORK/bytes.raw" "$WORK/go"
    start_pane 80 25 "while [ ! -e go ]; do sleep 0.02; done; \"$PEER\"; echo \"exit code \$?\""
    tm pipe-pane -o -t 0 "cat >> '$WORK/bytes.raw'"
    touch "$WORK/go"
    wait_for "38400} :" && settle
    before=$(bytes)
    keys 1
    settle
    echo "terminal bytes ($PANE_TERM): one key typed at the ncurses peer's prompt: $(($(bytes) - before))"
    keys Enter
    wait_for "exit code 0" || finish
fi
finish
