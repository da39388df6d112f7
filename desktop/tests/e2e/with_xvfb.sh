#!/usr/bin/env bash
# Runs a command on a virtual display of its own. Xvfb picks a free display
# number itself (-displayfd), so window tests started side by side never race
# for the same one, as two `xvfb-run -a` would.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r display <"$fifo"
export DISPLAY=:$display
"$@"
