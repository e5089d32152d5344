#!/usr/bin/env bash
# Runs the real-time safety session under strace and fails on any system call the audio thread
# makes inside a block: vornelo_realtime_tests frames every block it processes with two failing
# writes, write(-1, "vornelo-audio-begin") and write(-1, "vornelo-audio-end"), and on the
# marking thread nothing may come between them. The marks must all be there, as many as blocks
# the binary reports it marked, so that the check cannot pass on a trace that saw nothing.
#
# Usage: realtime-syscalls.sh VORNELO_REALTIME_TESTS [gtest arguments...]
set -euo pipefail

binary="$1"
shift

if ! command -v strace >/dev/null 2>&1; then
    echo "strace is missing (scripts/install-dependencies.sh installs it): the audio thread's system calls go unchecked" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# -qq: no attach and exit notes; -f: every thread, each line led by its id. The trace is read
# even where the tests failed, so that both verdicts show.
status=0
strace -f -qq -o "$work/trace" "$binary" "$@" >"$work/output" 2>&1 || status=$?
cat "$work/output"

if [ "$status" -ne 0 ]; then
    echo "The tests failed (or strace could not run them): exit status $status." >&2
fi

reported="$(sed -n 's/^vornelo-audio-blocks-marked: \([0-9][0-9]*\)$/\1/p' "$work/output" | tail -n 1)"

if [ -z "$reported" ] || [ "$reported" -eq 0 ] || [ ! -s "$work/trace" ]; then
    echo "No block was marked or traced: nothing was checked." >&2
    exit 1
fi

awk -v reported="$reported" '
    function fail(message) { print message > "/dev/stderr"; failed = 1 }

    {
        tid = $1
        call = $0
        sub(/^[0-9]+ +/, "", call)

        if (call ~ /^write\(-1, "vornelo-audio-begin"/)
        {
            if (inside[tid])
                fail("line " NR ": thread " tid " began a block inside another")

            inside[tid] = 1
            resuming[tid] = (call ~ /<unfinished \.\.\.>$/)
            ++begun
            next
        }

        if (call ~ /^write\(-1, "vornelo-audio-end"/)
        {
            if (! inside[tid])
                fail("line " NR ": thread " tid " ended a block it had not begun")

            inside[tid] = 0
            resuming[tid] = (call ~ /<unfinished \.\.\.>$/)
            ++ended
            next
        }

        # A mark that another thread interrupted in the trace finishes on a line of its own.
        if (resuming[tid] && call ~ /^<\.\.\. write resumed>/)
        {
            resuming[tid] = 0
            next
        }

        resuming[tid] = 0

        if (inside[tid])
        {
            if (++calls <= 20)
                fail("line " NR ": the audio thread (" tid ") inside a block: " call)
            else
                failed = 1
        }
    }

    END {
        for (tid in inside)
            if (inside[tid])
                fail("thread " tid " never ended its last block")

        if (begun != reported || ended != reported)
            fail("the trace holds " begun + 0 " begin and " ended + 0 " end marks for " reported " marked blocks")

        if (failed)
        {
            print calls + 0 " system calls inside blocks" > "/dev/stderr"
            exit 1
        }

        print "No system call inside any of " reported " blocks."
    }
' "$work/trace" || status=1

exit "$status"
