#!/usr/bin/env bash
# A real LV2 host: jalv (console) loads the built bundle into a JACK server of the test's own
# (the dummy backend: no sound card) and plays it: a probe client (tests/JackProbe.cpp) sends it
# a note over JACK MIDI and records its two outputs, which must be silent before the note, sound
# while it is held and die away after its note-off. jalv then exits cleanly when its input ends.
# The script starts and stops the server itself.
# Usage: lv2-jalv.sh BUNDLE URI PROBE
set -uo pipefail

bundle=$(realpath "$1")
uri=$2
probe=$3
work=$(mktemp -d)
export JACK_DEFAULT_SERVER=vornelo-test-$$
client=vornelo-jalv-$$

jackd_pid=
jalv_pid=
cleanup()
{
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2> /dev/null
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2> /dev/null && wait "$jackd_pid" 2> /dev/null
    exec 3>&- 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$work/jalv.log" ] && sed 's/^/  jalv: /' "$work/jalv.log"; exit 1; }

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 > /dev/null 2>&1 || fail "the JACK server did not start: $(cat "$work/jackd.log")"

# jalv reads commands until its input ends; a pipe held open keeps it running.
mkfifo "$work/commands"
LV2_PATH=$(dirname "$bundle") jalv -x -n "$client" "$uri" < "$work/commands" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3> "$work/commands"

ports=
for _ in $(seq 100); do
    ports=$(jack_lsp 2> /dev/null | grep "^$client:" || true)
    [ -n "$ports" ] && break
    kill -0 "$jalv_pid" 2> /dev/null || fail "jalv exited while loading the plug-in"
    sleep 0.1
done
[ -n "$ports" ] || fail "jalv registered no ports"
for port in audio_out_1 audio_out_2; do
    grep -q "^$client:$port$" <<< "$ports" || fail "no port $port among: $ports"
done

"$probe" "$client" > "$work/probe.log" 2>&1 || fail "the probe: $(cat "$work/probe.log")"
kill -0 "$jalv_pid" 2> /dev/null || fail "jalv stopped while running the plug-in"

exec 3>&-
for _ in $(seq 100); do
    kill -0 "$jalv_pid" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$jalv_pid" 2> /dev/null && fail "jalv did not exit when its input ended"
wait "$jalv_pid"
status=$?
jalv_pid=
[ "$status" -eq 0 ] || fail "jalv exited with status $status"
grep -q "Plugin: *$uri" "$work/jalv.log" || fail "jalv did not report the plug-in"
grep -q "Sample rate: *48000" "$work/jalv.log" || fail "jalv did not run at the server's rate"

echo "ok: jalv played $uri on a dummy JACK server; ports: $(tr '\n' ' ' <<< "$ports")"
sed 's/^/  probe: /' "$work/probe.log"
