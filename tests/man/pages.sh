#!/usr/bin/env bash
# The man pages as built: groff finds nothing to warn about (when it is
# installed), every program's page names the options its --help shows, and
# profile-tool(1) has an entry for every operation of profile-tool --help.
# Usage: pages.sh MAN_SOURCE_DIR MAN_BUILD_DIR VUDEVOR PROFILE_TOOL CONSOLE_DEMO
set -u
SOURCES=$1
BUILT=$2
shift 2
status=0

fail() {
    echo "FAIL: $*" >&2
    status=1
}

for page in vudevor.1 profile-tool.1 console-demo.1 termpane.3; do
    [ -s "$BUILT/$page" ] || fail "$BUILT/$page was not built"
    if command -v groff >/dev/null; then
        warnings=$(groff -man -ww -z "$BUILT/$page" 2>&1)
        [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
    fi
done

# A page lists an option as a bold item of its own: "*--help*".
for program in "$@"; do
    name=$(basename "$program")
    usage=$("$program" --help) || fail "$name --help ended with status $?"
    for option in $(printf '%s\n' "$usage" | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        grep -qx -- "\*$option\*" "$SOURCES/$name.1.scd" ||
            fail "$name(1) has no entry for $option, which $name --help shows"
    done
done

# profile-tool --help lists one operation a line, indented: "  get FILE ...".
tool=$2
operations=$("$tool" --help | sed -n 's/^  \([a-z][a-z-]*\) FILE.*/\1/p')
[ -n "$operations" ] || fail "profile-tool --help lists no operation"
for operation in $operations; do
    grep -q "^\*$operation\* _FILE_" "$SOURCES/profile-tool.1.scd" ||
        fail "profile-tool(1) has no entry for the operation $operation"
done
exit $status
