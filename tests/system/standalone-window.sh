#!/usr/bin/env bash
# Starts the Standalone application (on the display that with-display.sh provides) and waits for
# its window to appear at the editor's size.
# Usage: with-display.sh standalone-window.sh STANDALONE
set -uo pipefail

"$1" > /dev/null 2>&1 &
app=$!
trap 'kill "$app" 2> /dev/null; wait "$app" 2> /dev/null' EXIT

for _ in $(seq 100); do
    if ! kill -0 "$app" 2> /dev/null; then
        echo "the application ended before its window opened"
        exit 1
    fi

    window=$(xwininfo -root -tree 2> /dev/null | grep '"Vornelo": ("Vornelo"' | head -n 1)
    size=$(sed -E 's/.* ([0-9]+)x([0-9]+)[+-].*/\1 \2/' <<< "$window")

    if [ -n "$window" ] && [ "${size% *}" -ge 850 ] && [ "${size#* }" -ge 650 ]; then
        echo "window open: $window"
        exit 0
    fi

    sleep 0.1
done

echo "no Vornelo window appeared"
exit 1
