#!/usr/bin/env bash
# Runs a command on a virtual X display that has a window manager, as a desktop would: the
# framework looks the window-manager hints up once, when it first opens the display, so the
# manager must be up before the command starts. On a busy machine the manager can take seconds
# to come up, or fail to start at all, so it is waited for (and started again if it died), and
# the command does not run on a display that never got one.
set -euo pipefail

# shellcheck disable=SC2016
# The screen holds the editor at its largest zoom (1700 x 1300) with a title bar.
exec xvfb-run -a -s "-screen 0 1920x1440x24" bash -c '
    managed() { xprop -root _NET_SUPPORTED 2> /dev/null | grep -q _NET_WM_WINDOW_TYPE; }
    openbox > /dev/null 2>&1 &
    manager=$!
    for _ in $(seq 600); do
        managed && break
        if ! kill -0 "$manager" 2> /dev/null; then
            openbox > /dev/null 2>&1 &
            manager=$!
        fi
        sleep 0.1
    done
    if ! managed; then
        echo "with-display: no window manager came up on $DISPLAY within a minute" >&2
        kill "$manager" 2> /dev/null || true
        exit 1
    fi
    status=0
    "$@" || status=$?
    kill "$manager" 2> /dev/null || true
    exit "$status"' run-with-display "$@"
