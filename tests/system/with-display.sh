#!/usr/bin/env bash
# Runs a command on a virtual X display that has a window manager, as a desktop would: the
# framework's windows expect the window-manager hints to exist.
set -euo pipefail

# shellcheck disable=SC2016
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    openbox > /dev/null 2>&1 &
    manager=$!
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
        sleep 0.1
    done
    status=0
    "$@" || status=$?
    kill "$manager" 2> /dev/null || true
    exit "$status"' run-with-display "$@"
