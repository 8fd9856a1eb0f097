#!/usr/bin/env bash
# The README's headless commands, run as a reader would type them, in order, in
# an empty directory with the built vudevor on PATH: each must end with exit
# status 0, the first pair must create and save DUX.INI and end normally, and
# a command whose comment shows its output ("# Baud=19200") must print exactly
# that.
# Usage: readme_headless.sh README VUDEVOR_DIR
set -u
README=$1
PROGRAM_DIR=$(realpath "$2")

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The code lines of the section, without their indentation.
mapfile -t commands < <(awk '
    /^### / { inside = ($0 == "### Headless, from a script") ; next }
    /^## / { inside = 0 }
    inside && /^    [^ ]/ { print substr($0, 5) }' "$README")
[ "${#commands[@]}" -ge 3 ] || fail "the README's headless section shows ${#commands[@]} commands"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || fail "no scratch directory"
export PATH="$PROGRAM_DIR:$PATH"
unset DUXPATH

made=0
for command in "${commands[@]}"; do
    output=$(bash -o pipefail -c "$command" 2>stderr.txt)
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status from: $command ($(cat stderr.txt))"
    [ -s stderr.txt ] && fail "standard error from: $command: $(cat stderr.txt)"
    # What the comment says the command prints, when it shows something to see.
    shown=""
    case "$command" in
    *"< keys.txt"*)
        [ -f DUX.INI ] || fail "the key file's run made no DUX.INI"
        tail -n 2 transcript.txt | tr -d '\r' | head -n 1 | grep -qx "Terminated normally" ||
            fail "the key file's run did not end normally: $(tail -n 3 transcript.txt)"
        made=1
        ;;
    grep*"#"*) shown=${command##*# } ;;
    esac
    if [ -n "$shown" ]; then
        [ "$(printf '%s' "$output" | tr -d '\r')" = "$shown" ] ||
            fail "$command printed \"$output\", the README says \"$shown\""
    fi
done
[ "$made" = 1 ] || fail "the README's headless section runs no key file"
[ -f DUX.bak ] || fail "the change of Baud saved no backup"
echo "readme_headless: the README's headless commands work as shown"
