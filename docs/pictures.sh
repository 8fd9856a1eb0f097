#!/usr/bin/env bash
# Makes the README's pictures: headless runs with a key file each, the
# picture taken at a chosen key or at the end. Usage: pictures.sh BUILD OUT
set -euo pipefail
build=$1
out=$2
vudevor=$build/configurator/vudevor
demo=$build/console/console-demo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# picture NAME KEYS AT MENU PROGRAM: runs PROGRAM in an empty directory with
# the key bytes KEYS; AT is the number of keys read before the picture (empty:
# the final screen), MENU 1 opens the system menu for it.
picture() {
  local name=$1 keys=$2 at=$3 menu=$4 program=$5
  rm -rf "$work/run" && mkdir "$work/run"
  rm -f "$out/$name"
  (cd "$work/run" &&
    printf "$keys" | TERMPANE_PRESENTER=headless TERMPANE_SCREENSHOT="$out/$name" \
      TERMPANE_SCREENSHOT_AT="$at" TERMPANE_SCREENSHOT_MENU="$menu" "$program" >/dev/null) || true
  test -s "$out/$name" || { echo "pictures: $name was not written" >&2; exit 1; }
  echo "pictures: $out/$name"
}

picture first-run.png '' 0 '' "$vudevor"
picture help.png '\rh' 2 '' "$vudevor"
picture system-menu.png '\r' 1 1 "$vudevor"
picture session-end.png '\r\r\r\r\r\r\r\r\r\r\r\r\r\rx' '' '' "$vudevor"
picture console-demo-colours.png 'c' 1 '' "$demo"
