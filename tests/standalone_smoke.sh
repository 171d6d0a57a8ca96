#!/usr/bin/env bash
# The standalone program must start on a display with no sound card, show its
# window, keep running until it is stopped, and end cleanly on SIGTERM.
set -u
program=$1
name=$(basename "$program")
log=$(mktemp)
trap 'rm -f "$log"' EXIT

xvfb-run -a -s "-screen 0 1280x800x24" "$program" >"$log" 2>&1 &
runner=$!

# The program's window on the virtual display xvfb-run chose for it.
windowShown() {
    local environ display xauthority
    environ=$(tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null) || return 1
    display=$(sed -n 's/^DISPLAY=//p' <<<"$environ")
    xauthority=$(sed -n 's/^XAUTHORITY=//p' <<<"$environ")
    [ -n "$display" ] || return 1
    DISPLAY=$display XAUTHORITY=$xauthority xwininfo -root -tree 2>/dev/null | grep -qF "\"$name\""
}

# Polls until the window is up; a loaded machine only takes longer.
limitSeconds=60
pid=
start=$SECONDS
while [ $((SECONDS - start)) -lt $limitSeconds ] && kill -0 "$runner" 2>/dev/null; do
    [ -n "$pid" ] || pid=$(pgrep -P "$runner" -x "${name:0:15}" | head -n 1)
    if [ -n "$pid" ] && windowShown "$pid"; then
        break
    fi
    sleep 0.2
done
if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "the standalone program ended by itself:"; cat "$log"
    exit 1
fi
if ! windowShown "$pid"; then
    echo "the standalone program showed no window within $limitSeconds s:"; cat "$log"
    kill -TERM "$pid"; wait "$runner"
    exit 1
fi
shownAfter=$((SECONDS - start))

kill -TERM "$pid"
wait "$runner"
status=$?
# 143: ended by the SIGTERM itself.
if [ "$status" -ne 0 ] && [ "$status" -ne 143 ]; then
    echo "the standalone program ended with status $status:"; cat "$log"
    exit 1
fi
echo "the standalone program showed its window after about $shownAfter s and ended on request"
