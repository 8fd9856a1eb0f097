#!/usr/bin/env bash
# Boxes over the window in a real terminal, used with the keyboard: the
# system menu (Alt+Space) and the About box, a message box, the parameter
# dialog; a terminal larger than the window; and one a row smaller than the window, which shows the
# part around the caret and says so, and redraws when resized.
# Usage: boxes.sh VUDEVOR [CONSOLE-DEMO]
source "$(dirname "$0")/lib.sh"
PROGRAM=$(realpath "$1")
DEMO=${2:+$(realpath "$2")}
G=boxes

# The system menu and the About box; Esc closes the menu, Enter the box.
start_pane 80 25 "\"$PROGRAM\"; echo \"exit code \$?\""
wait_for "(Y/N)" || finish
keys M-Space
wait_for "About..." || finish
check_screen $G-01-system-menu
# A greyed item (Restore, while the window is neither minimised nor
# maximised) shows in dark grey once the selection has left it.
keys Down
settle
tm capture-pane -p -e -t 0 | sed -n 2p | grep -q $'\e\[90m' ||
    fail "the greyed Restore is not drawn in grey: $(tm capture-pane -p -e -t 0 | sed -n 2p | cat -v)"
keys Escape
settle
screen | grep -q "About\.\.\." && fail "Esc left the system menu open"
keys M-Space
wait_for "About..." || finish
keys Up Enter
wait_for "ZIRUVA Version:" || finish
check_screen $G-02-about
keys Enter
settle
screen | grep -q "ZIRUVA Version:" && fail "Enter left the About box open"
keys Escape
wait_for "exit code 1" || finish
tm kill-server

# A message box: the redirection file cannot be opened.
start_pane 80 25 "\"$PROGRAM\" '>/no/such/dir/out.txt'; echo \"exit code \$?\""
wait_for "Redirection file not open" || finish
check_screen $G-03-message-box
check_eq "cursor under a message box" 0 "$(tm display -p -t 0 '#{cursor_flag}')"
keys Enter
wait_for "(Y/N)" || finish
screen | grep -q "Redirection file not open" && fail "Enter left the message box open"
settle
check_eq "cursor at the prompt" 1 "$(tm display -p -t 0 '#{cursor_flag}')"
check_eq "cursor after the prompt" "56,1" "$(tm display -p -t 0 '#{cursor_x},#{cursor_y}')"
keys Escape
wait_for "exit code 1" || finish
tm kill-server

# The parameter dialog: typed text, then OK with Enter.
start_pane 80 25 "\"$PROGRAM\" /PROMPTPARAM; echo \"exit code \$?\""
wait_for "Command Line Parameters" || finish
keys -l "abc"
settle
check_screen $G-04-parameter-dialog
# The cursor is the edit control's caret, after the typed text.
col=$(screen | grep -n "Parameters:abc" | head -1)
row=$((${col%%:*} - 1))
line=${col#*:}
prefix=${line%%abc*}
check_eq "cursor in the edit control" "1 $((${#prefix} + 3)),$row" \
    "$(tm display -p -t 0 '#{cursor_flag} #{cursor_x},#{cursor_y}')"
keys Enter
wait_for "(Y/N)" || finish
keys Escape
wait_for "exit code 1" || finish
tm kill-server

# A terminal larger than the window: the window at the top left, boxes over
# its middle.
start_pane 100 30 "\"$PROGRAM\" '>/no/such/dir/out.txt'; echo \"exit code \$?\""
wait_for "Redirection file not open" || finish
check_screen $G-07-large-terminal
keys Enter Escape
wait_for "exit code 1" || finish

# An 80 x 24 terminal: one row less than the window.
start_pane 80 24 "\"$PROGRAM\"; echo \"exit code \$?\""
wait_for "(Y/N)" || finish
keys y
wait_for "OnErrorDo = Prompt" || finish
keys n n n n n
wait_for "DontRaisePenIfCloserThan =" || finish
check_screen $G-05-small-terminal
screen | grep -q "the terminal is smaller" || fail "the small terminal is not said"

# Resizing redraws: at the window's size the note goes; narrower, it comes
# back with the rows and columns shown, around the caret.
tm resize-window -t 0 -x 80 -y 25
settle
screen | grep -q "the terminal is smaller" && fail "the note stayed at the window's size"
screen | grep -q "^DUX Configurator version" || fail "the first row is not shown at full size"
tm resize-window -t 0 -x 60 -y 20
wait_for " Rows 1-19, columns " || finish
check_screen $G-06-resized
keys Escape
wait_for "exit code 1" || finish

# A program that greys Close (console-demo's X): the system menu shows Close
# in dark grey, and the close request still reaches the program (Ctrl+C).
if [ -n "$DEMO" ]; then
    start_pane 80 25 "\"$DEMO\"; echo \"exit code \$?\""
    wait_for "Command:" || finish
    keys x
    wait_for "Close is greyed" || finish
    keys M-Space
    wait_for "Alt+F4" || finish
    tm capture-pane -p -e -t 0 | grep "Alt+F4" | grep -q $'\e\[90m' ||
        fail "the greyed Close is not drawn in grey: $(tm capture-pane -p -e -t 0 | grep "Alt+F4" | cat -v)"
    keys Escape
    settle
    keys C-c
    wait_for "exit code 3" || finish
fi
finish
