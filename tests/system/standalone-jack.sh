#!/usr/bin/env bash
# The Standalone joins a running JACK server: on a JACK server of the test's own (the dummy
# backend), beside an ALSA default device, a first start (no saved audio set-up) opens on JACK,
# registers its two outputs and connects them to the server's playback ports; a second start does
# the same (nothing was chosen in between). Each runs for a few seconds and quits cleanly on an
# interrupt. A set-up chosen in the audio settings (ALSA here) is kept although JACK runs.
# Usage: with-display.sh standalone-jack.sh STANDALONE
set -uo pipefail

standalone=$1
work=$(mktemp -d)
export JACK_DEFAULT_SERVER=vornelo-standalone-$$
export HOME=$work/home
mkdir -p "$HOME"

# A sound card as a desktop has one: ALSA's default device (one that plays into nothing), which
# the Standalone would open without JACK.
cat > "$HOME/.asoundrc" <<'ALSA'
pcm.!default {
    type null
}
ALSA

jackd_pid=
app_pid=
cleanup()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null && wait "$app_pid" 2> /dev/null
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2> /dev/null && wait "$jackd_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && sed 's/^/  standalone: /' "$work/app.log"; exit 1; }

jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 > /dev/null 2>&1 || fail "the JACK server did not start: $(cat "$work/jackd.log")"

for start in first second; do
    "$standalone" > "$work/app.log" 2>&1 &
    app_pid=$!

    connections=
    for _ in $(seq 150); do
        kill -0 "$app_pid" 2> /dev/null || fail "the $start start ended before joining the server"
        connections=$(jack_lsp -c 2> /dev/null)
        grep -q "^Vornelo:out_2$" <<< "$connections" && grep -A1 "^Vornelo:out_2$" <<< "$connections" | grep -q "system:playback_2" && break
        sleep 0.1
    done

    for port in 1 2; do
        grep -A1 "^Vornelo:out_$port$" <<< "$connections" | grep -q "^ *system:playback_$port$" \
            || fail "the $start start: output $port is not connected to the server's playback $port: $connections"
    done

    # It keeps running on the server, then quits on an interrupt, as from a terminal.
    sleep 3
    kill -0 "$app_pid" 2> /dev/null || fail "the $start start stopped while running on the server"
    kill -INT "$app_pid"

    status=
    for _ in $(seq 100); do
        if ! kill -0 "$app_pid" 2> /dev/null; then
            wait "$app_pid"
            status=$?
            break
        fi
        sleep 0.1
    done

    app_pid_left=$app_pid
    app_pid=
    [ -n "$status" ] || { kill -9 "$app_pid_left" 2> /dev/null; fail "the $start start did not quit on an interrupt"; }
    [ "$status" -eq 0 ] || fail "the $start start quit with status $status"
    jack_lsp 2> /dev/null | grep -q "^Vornelo:" && fail "the $start start left its ports behind"
    echo "$start start: on JACK, outputs connected, quit cleanly"
done

# A set-up chosen before, as the audio settings save it, wins over the running server.
cat > "$HOME/.config/Vornelo.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Default ALSA Output" audioInputDeviceName=""
                 audioDeviceRate="48000.0" audioDeviceBufSize="512"/>
  </VALUE>
</PROPERTIES>
SETTINGS

"$standalone" > "$work/app.log" 2>&1 &
app_pid=$!
sleep 3
kill -0 "$app_pid" 2> /dev/null || fail "the start with ALSA chosen ended"
jack_lsp 2> /dev/null | grep -q "^Vornelo:" && fail "the start with ALSA chosen joined the JACK server"
grep -q 'deviceType="ALSA"' "$HOME/.config/Vornelo.settings" || fail "the chosen set-up was not kept"
kill -INT "$app_pid"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the start with ALSA chosen quit with status $status"
echo "with ALSA chosen: stays on ALSA"
