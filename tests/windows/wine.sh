#!/usr/bin/env bash
# The Windows programs under Wine on a virtual X display, driven by real key
# presses: the unit tests that need no desktop, a whole VUDEVOR session whose
# DUX.INI and DUX.bak must equal those of a headless Linux run of the same
# keys, console-demo's key codes and a child's exit code, and profile-tool
# on a file found along DUXPATH. Screenshots of the window go to
# BUILD_WINDOWS/screenshots/.
# Usage: wine.sh BUILD_WINDOWS LINUX_VUDEVOR
set -u
BUILD_WINDOWS=$(realpath "$1")
LINUX_VUDEVOR=$(realpath "$2")
WORK=$BUILD_WINDOWS/wine-run
SHOTS=$BUILD_WINDOWS/screenshots
export WINEPREFIX=$BUILD_WINDOWS/wine-prefix
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
export WINEARCH=win64
failures=0
started=$(date +%s)

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

rm -rf "$WORK" "$SHOTS"
mkdir -p "$WORK" "$SHOTS"

# ---- The prefix and the display ---------------------------------------------------

# One prefix per run, made here: no downloads, windows placed where asked.
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB=$!
cleanup() {
    wineserver -k >/dev/null 2>&1
    kill "$XVFB" 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$WORK/display")

# ---- Helpers ----------------------------------------------------------------------

# The first window whose title matches the pattern, waiting up to 60 s.
window_named() {
    local w
    for _ in $(seq 600); do
        w=$(xdotool search --name "$1" 2>/dev/null | head -1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}

# Answers the console's font warnings (a fresh prefix has none of its font
# files) until the window titled $1 shows.
answer_warnings() {
    local w
    for _ in $(seq 600); do
        w=$(xdotool search --name '^Warning$' 2>/dev/null | head -1)
        if [ -n "$w" ]; then
            xdotool windowfocus --sync "$w" key Return 2>/dev/null
            sleep 0.2
            continue
        fi
        xdotool search --name "$1" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Focuses window $1 and types the keys after it, one xdotool key name each.
keys() {
    local w=$1
    shift
    # A window still being mapped refuses the focus for a moment.
    for _ in $(seq 50); do
        xdotool windowfocus --sync "$w" 2>/dev/null && break
        sleep 0.1
    done
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.15
    done
}

shot() {
    sleep 0.5
    import -window root "$SHOTS/$1.png"
}

# Waits up to 20 s for process $1 to end; 1 when it did not.
wait_end() {
    for _ in $(seq 200); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill "$1" 2>/dev/null
    return 1
}

# ---- Warm-up ---------------------------------------------------------------------

# The first window program of a fresh prefix starts while the prefix's own
# desktop is still being set up and may never show its window: one start of
# console-demo, ended as soon as anything shows, readies the prefix.
(cd "$WORK" && timeout 90 wine "$BUILD_WINDOWS/console/console-demo.exe" >/dev/null 2>&1) &
WARM=$!
for _ in $(seq 300); do
    xdotool search --name 'Warning|console demo' >/dev/null 2>&1 && break
    sleep 0.2
done
wineserver -k >/dev/null 2>&1
wait $WARM 2>/dev/null

# ---- Unit tests ---------------------------------------------------------------------

# The profile engine's and the Configurator's tests run whole, but for those
# that check the POSIX host rules (letter-case variants, "/" paths, ":" lists,
# flock held by a forked process, modes, resource limits, profile-tool forked
# and run): windows_tests checks the Windows rules in their place.
POSIX_ONLY_PROFILE="HostFileTest.*:LocateTest.*:SearchTest.*:ToolTest.*"
POSIX_ONLY_PROFILE+=":LoadTest.FileHeldByAnotherProcess:LoadTest.PathOfTheLoadedFileIsKept"
POSIX_ONLY_PROFILE+=":WriteTest.BackupNames:WriteTest.BackupUsesAnExistingCaseVariantAndTheFileMode"
POSIX_ONLY_PROFILE+=":WriteTest.PathLengthLimitOfTheBackup:WriteTest.ProfileFileHeldByAnotherProcessAtRewrite"
POSIX_ONLY_PROFILE+=":WriteTest.WriteErrorsAreReported"
POSIX_ONLY_CONFIGURATOR="DefaultFileTest.WriteFailureIsReported:DefaultFileTest.WriteFailureLeavesNoPartialFile"
POSIX_ONLY_CONFIGURATOR+=":SaverTest.BackupThatCannotBeWrittenFails"
POSIX_ONLY_CONFIGURATOR+=":LoaderTest.UnloadableFileIsKeptBeforeTheDefaultReplacesIt"
POSIX_ONLY_CONFIGURATOR+=":LoaderTest.NoDefaultFileWhenTheCopyCannotBeMade"
POSIX_ONLY_CONFIGURATOR+=":SaverTest.FileChangedByAnotherProgramIsLeftAsThatProgramWroteIt"
# Not a POSIX rule, but a Windows difference: the run-time cannot open a
# directory to see that it is one, so a directory named DUX.INI is taken as
# a file whose copy cannot be made (and no default file is written).
POSIX_ONLY_CONFIGURATOR+=":LoaderTest.FailedSecondLoadReportsAllButTheExtensions"

run_tests() { # NAME [EXCLUDED]
    local exe
    exe=$(find "$BUILD_WINDOWS/tests" -name "$1.exe" | head -1)
    if [ -z "$exe" ]; then
        fail "$1.exe was not built"
        return
    fi
    if (cd "$(dirname "$exe")" &&
        wine "$exe" --gtest_brief=1 ${2:+--gtest_filter="-$2"} >"$WORK/$1.log" 2>&1); then
        pass "$1 under Wine ($(grep -ao 'PASSED.*' "$WORK/$1.log" | tr -d '\r'))"
    else
        fail "$1 under Wine (see $WORK/$1.log)"
        grep -a -A12 'Failure' "$WORK/$1.log" | head -60 >&2
    fi
}
run_tests windows_tests
run_tests profile_tests "$POSIX_ONLY_PROFILE"
run_tests configurator_tests "$POSIX_ONLY_CONFIGURATOR"

# ---- console-demo: key codes and a child's exit code ---------------------------------

mkdir -p "$WORK/demo"
(cd "$WORK/demo" && timeout 120 wine "$BUILD_WINDOWS/console/console-demo.exe" '>demo.txt' \
    >out.txt 2>&1) &
RUN=$!
if answer_warnings 'console demo' && w=$(window_named 'console demo'); then
    keys "$w" k
    sleep 1
    keys "$w" F1 shift+F1 alt+a ctrl+q
    sleep 1
    keys "$w" r
    sleep 1
    keys "$w" e x i t space 7 Return
    sleep 2
    shot console-demo
    keys "$w" q
    wait_end $RUN || fail "console-demo.exe did not end after Q"
else
    fail "console-demo.exe showed no window"
    kill $RUN 2>/dev/null
fi
demo=$(tr -d '\r' <"$WORK/demo/demo.txt" 2>/dev/null)
for line in "0 59" "0 84" "0 30" "Exit code 7"; do
    if grep -qE "(^|[^0-9])$line\$" <<<"$demo"; then
        pass "console-demo shows \"$line\""
    else
        fail "console-demo did not show \"$line\""
    fi
done

# ---- A whole VUDEVOR session --------------------------------------------------------

# Create the default file, change OnErrorDo, read the help of Baud, change
# Baud, go through the rest and save; the same keys as bytes for Linux.
SESSION_KEYS="y c a n n n n n h c 1 9 2 0 0 Return n n n n n n n y"
SESSION_BYTES='ycannnnnhc19200\rnnnnnnny\r'

mkdir -p "$WORK/linux" "$WORK/wine"
(cd "$WORK/linux" && printf "$SESSION_BYTES" |
    TERMPANE_PRESENTER=headless timeout 30 "$LINUX_VUDEVOR" >transcript.txt 2>&1) ||
    fail "the headless Linux run of the session"

(cd "$WORK/wine" && timeout 120 wine "$BUILD_WINDOWS/configurator/vudevor.exe" >out.txt 2>&1) &
RUN=$!
if answer_warnings 'Configurator' && w=$(window_named 'Configurator'); then
    shot vudevor-01-create-question
    keys "$w" y c a
    shot vudevor-02-changed
    keys "$w" n n n n n h
    shot vudevor-03-help
    keys "$w" c 1 9 2 0 0 Return n n n n n n n
    shot vudevor-04-save-question
    keys "$w" y
    shot vudevor-05-terminated
    keys "$w" Return
    wait_end $RUN || fail "vudevor.exe did not end after the last key"
else
    fail "vudevor.exe showed no window"
    kill $RUN 2>/dev/null
fi
for f in DUX.INI DUX.bak; do
    if [ ! -f "$WORK/wine/$f" ]; then
        fail "the Wine session made no $f"
    elif cmp -s "$WORK/linux/$f" "$WORK/wine/$f"; then
        pass "$f under Wine equals the Linux one byte for byte"
    else
        fail "$f differs between Wine and Linux"
        cmp "$WORK/linux/$f" "$WORK/wine/$f" >&2
    fi
done

# ---- profile-tool on a file found along DUXPATH --------------------------------------

mkdir -p "$WORK/tool/profiles" "$WORK/tool/here"
cp "$WORK/linux/DUX.INI" "$WORK/tool/profiles/DUX.INI"
TOOL=$BUILD_WINDOWS/profile/profile-tool.exe
DUXDIR=$(winepath -w "$WORK/tool/profiles" 2>/dev/null)
got=$(cd "$WORK/tool/here" && DUXPATH="$DUXDIR" WINEPATH="" wine "$TOOL" get DUX.INI PLOTTERCOMMUNICATION Baud 2>/dev/null | tr -d '\r')
[ "$got" = "19200" ] && pass "profile-tool get along DUXPATH" || fail "profile-tool get gave \"$got\""
(cd "$WORK/tool/here" && DUXPATH="$DUXDIR" wine "$TOOL" set DUX.INI PLOTTERCOMMUNICATION Baud 9600 >/dev/null 2>&1) ||
    fail "profile-tool set along DUXPATH"
got=$(cd "$WORK/tool/here" && DUXPATH="$DUXDIR" wine "$TOOL" get DUX.INI PLOTTERCOMMUNICATION Baud 2>/dev/null | tr -d '\r')
[ "$got" = "9600" ] && pass "profile-tool set along DUXPATH" || fail "profile-tool set: get gave \"$got\""

echo "Wine stage: $(($(date +%s) - started)) s, screenshots in $SHOTS"
[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
