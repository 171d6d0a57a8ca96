#!/usr/bin/env bash
# The standalone program with its editor on a virtual display: settings files
# prepared in a fresh HOME set the theme and the size; the program is started,
# pictured and stopped, twice, and must come back with the same size and theme.
# A plain start and stop must write no size file.
#     standalone_editor.sh PROGRAM SCREEN_CAPTURE PICTURE_FOLDER
set -u
if [ "${1:-}" != "--on-display" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --on-display "$@"
fi
program=$2 capture=$3 pictures=$4
mkdir -p "$pictures"
export HOME=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$HOME" "$log"' EXIT
settings=$HOME/Documents/KORU-WORKS/ZEL-FIN
mkdir -p "$settings"
echo light >"$settings/theme.txt"

fail() { echo "FAIL: $*"; cat "$log"; exit 1; }

# Starts the program, waits for its window, pictures the screen into NAME.png,
# stops it, and prints the largest window's line: "window WxH+X+Y BRIGHTNESS".
run_once() {
    "$program" >"$log" 2>&1 &
    local pid=$! line=""
    for _ in $(seq 1 100); do
        line=$("$capture" "$pictures/$1.png" | awk '$1 == "window" { split ($2, s, "x"); if (s[1] >= 600) { print; exit } }')
        [ -n "$line" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
        sleep 0.2
    done
    [ -n "$line" ] || fail "no window after 20 s"
    sleep 1.5   # let it paint
    line=$("$capture" "$pictures/$1.png" | awk '$1 == "window" { split ($2, s, "x"); if (s[1] >= 600) { print; exit } }')
    kill -TERM "$pid"
    wait "$pid"
    local status=$?
    # 143: ended by the SIGTERM itself.
    [ "$status" -eq 0 ] || [ "$status" -eq 143 ] || fail "ended with status $status"
    echo "$line"
}

size_of() { echo "$1" | awk '{ split ($2, p, "+"); print p[1] }'; }
is_light() { echo "$1" | awk '{ exit !($3 > 0.5) }'; }

first=$(run_once standalone_first) || { echo "$first"; exit 1; }
[ -e "$settings/window.txt" ] && fail "a plain start and stop wrote window.txt: $(cat "$settings/window.txt")"
is_light "$first" || fail "theme.txt says light, the window is dark: $first"
echo "first start: $first, no size file written"

echo "944 576" >"$settings/window.txt"
sized=$(run_once standalone_sized) || { echo "$sized"; exit 1; }
again=$(run_once standalone_sized_again) || { echo "$again"; exit 1; }
[ "$(size_of "$sized")" = "$(size_of "$again")" ] || fail "size changed between starts: $sized / $again"
is_light "$again" || fail "the theme did not come back: $again"
width=$(size_of "$again" | cut -dx -f1)
[ "$width" -ge 944 ] && [ "$width" -lt 1000 ] || fail "window.txt asks for 944 wide, the window is $width"
[ "$(cat "$settings/window.txt")" = "944 576" ] || fail "window.txt changed: $(cat "$settings/window.txt")"
echo "sized start: $sized; again: $again"
