#!/usr/bin/env bash
# The standalone program must start on a display with no sound card, keep
# running until it is stopped, and end cleanly on SIGTERM.
set -u
program=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT

xvfb-run -a -s "-screen 0 1280x800x24" "$program" >"$log" 2>&1 &
runner=$!
sleep 8
name=$(basename "$program")
pid=$(pgrep -P "$runner" -x "${name:0:15}" | head -n 1)
if [ -z "$pid" ]; then
    echo "the standalone program ended by itself:"; cat "$log"
    exit 1
fi
kill -TERM "$pid"
wait "$runner"
status=$?
# 143: ended by the SIGTERM itself.
if [ "$status" -ne 0 ] && [ "$status" -ne 143 ]; then
    echo "the standalone program ended with status $status:"; cat "$log"
    exit 1
fi
echo "the standalone program ran for 8 s and ended on request"
