#!/usr/bin/env bash
# Drives the vornelo-render command line: a good render, then bad inputs that must each give a
# one-line error, a non-zero exit and no output file (an existing one stays as it was).
# Usage: vornelo-render.sh RENDERER DEMO.mid
set -uo pipefail

renderer=$1
demo=$2
fixtures=$(dirname "$0")/../data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# User presets come from here, never from the account running the test.
export XDG_DATA_HOME="$work/data"

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A good render: WAV in 32-bit float stereo, and a PNG.
if "$renderer" -q -r 44100 --set "Filter Frequency=800" --set "Wave Type=Sine" --set "FFT=on" \
        --png "$work/demo.png" "$demo" "$work/demo.wav"; then
    header=$(od -A n -t x1 -N 256 "$work/demo.wav" | tr -d ' \n')
    [ "${header:0:8}" = "52494646" ] && [ "${header:16:8}" = "57415645" ] || fail "output is not a RIFF WAVE file"
    before=${header%%666d7420*}     # the "fmt " chunk
    fmt=${header:${#before}+16:32}
    [ "${fmt:0:4}" = "0300" ] || fail "samples are not IEEE float (format tag ${fmt:0:4})"
    [ "${fmt:4:4}" = "0200" ] || fail "output is not stereo"
    [ "${fmt:28:4}" = "2000" ] || fail "samples are not 32 bits"
    [ "$(od -A n -t x1 -N 8 "$work/demo.png" | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "picture is not a PNG"
    # The size in the PNG header: 1200 x 600 pixels.
    [ "$(od -A n -t x1 -j 16 -N 8 "$work/demo.png" | tr -d ' \n')" = "000004b000000258" ] || fail "picture is not 1200 x 600"
else
    fail "rendering the demo failed"
fi

# The factory bank: listed one line a sound; a preset saved as a state renders as the preset does.
presets=$(grep -vc '^#' "$fixtures/../../presets/bank.tsv")
listed=$("$renderer" --list-presets) || fail "--list-presets failed"
[ "$(wc -l <<< "$listed")" -eq "$presets" ] || fail "--list-presets listed $(wc -l <<< "$listed") lines for $presets presets"
grep -q "^ 3  Harmonic Trap " <<< "$listed" || fail "--list-presets does not number Harmonic Trap 3: $listed"

"$renderer" -q --preset "harmonic trap" --set "Reverb Mix=40" --save-state "$work/trap.state" || fail "--save-state failed"
[ ! -e "$work/trap.wav" ] || fail "--save-state without MIDI rendered"
"$renderer" -q -r 22050 --tail 0.5 --preset 3 --set "Reverb Mix=40" "$demo" "$work/preset.wav" &&
    "$renderer" -q -r 22050 --tail 0.5 --state "$work/trap.state" "$demo" "$work/state.wav" &&
    cmp -s "$work/preset.wav" "$work/state.wav" || fail "a saved preset renders differently from the preset"

# User presets: listed after the factory bank, each marked; played by name (the factory bank's
# names first); a damaged file listed as unreadable (and refused below, among the bad inputs).
userPresets="$XDG_DATA_HOME/vornelo/presets"
mkdir -p "$userPresets"
cp "$work/trap.state" "$userPresets/My Trap.state"
cp "$work/trap.state" "$userPresets/Init.state"
printf 'Parameters\0\1\377' > "$userPresets/Damaged.state"
printf 'notes' > "$userPresets/notes.txt"
withUser=$("$renderer" --list-presets) || fail "--list-presets with user presets failed"
[ "$(head -n "$presets" <<< "$withUser")" = "$listed" ] || fail "user presets changed the factory lines: $withUser"
expected="User presets in $userPresets:
  unreadable  Damaged
  user        Init
  user        My Trap"
[ "$(tail -n +$((presets + 1)) <<< "$withUser")" = "$expected" ] || fail "--list-presets lists the user presets as: $withUser"

"$renderer" -q -r 22050 --tail 0.5 --preset "My Trap" "$demo" "$work/user.wav" &&
    cmp -s "$work/preset.wav" "$work/user.wav" || fail "a user preset renders differently from the state it was saved from"
"$renderer" -q -r 22050 --tail 0.5 --preset "my trap" "$demo" "$work/user-any-case.wav" &&
    cmp -s "$work/user.wav" "$work/user-any-case.wav" || fail "a user preset is not found by its name in another case"
"$renderer" -q -r 22050 --tail 0.5 --preset Init "$demo" "$work/init-by-name.wav" &&
    "$renderer" -q -r 22050 --tail 0.5 --preset 1 "$demo" "$work/init-by-number.wav" &&
    cmp -s "$work/init-by-name.wav" "$work/init-by-number.wav" || fail "a user preset named Init played instead of the factory preset"

# XDG_DATA_HOME that is not an absolute path is ignored for ~/.local/share.
mkdir -p "$work/home/.local/share/vornelo/presets"
cp "$work/trap.state" "$work/home/.local/share/vornelo/presets/At Home.state"
for value in "" "relative/data"; do
    HOME="$work/home" XDG_DATA_HOME="$value" "$renderer" --list-presets | grep -q "^  user        At Home$" ||
        fail "XDG_DATA_HOME='$value' does not fall back to ~/.local/share"
done

# A picture of the size asked for: 640 x 320 pixels.
"$renderer" -q -r 22050 --tail 0.2 --png "$work/small.png" --png-size 640x320 "$demo" "$work/small.wav" &&
    [ "$(od -A n -t x1 -j 16 -N 8 "$work/small.png" | tr -d ' \n')" = "0000028000000140" ] || fail "--png-size 640x320 was not kept"

# The ends of a range are values too, written as the help shows them.
"$renderer" -q --set "Attack=0.001" --set "Release=16" --set "Gain=-64" --save-state "$work/ends.state" ||
    fail "the ends of the ranges were refused"

# The block size changes no sample. (A voice whose release ends inside a block runs on silently to
# the block's end; the long release keeps every voice sounding so that no such end occurs.)
"$renderer" -q -r 8000 -b 7 --tail 0.5 --set "Release=16" "$demo" "$work/small-blocks.wav" &&
    "$renderer" -q -r 8000 -b 4096 --tail 0.5 --set "Release=16" "$demo" "$work/large-blocks.wav" &&
    cmp -s "$work/small-blocks.wav" "$work/large-blocks.wav" || fail "block sizes 7 and 4096 render differently"

# A tuning: the render follows the scale, a state saved with it renders the same, and a
# mapping alone lays twelve equal steps over the keys.
printf '! just.scl\nJust intonation major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n' > "$work/just.scl"
printf '0\n0\n127\n60\n69\n432\n0\n' > "$work/a432.kbm"
"$renderer" -q -r 22050 --tail 0.5 --scl "$work/just.scl" "$demo" "$work/just.wav" &&
    "$renderer" -q -r 22050 --tail 0.5 "$demo" "$work/untuned.wav" &&
    ! cmp -s "$work/just.wav" "$work/untuned.wav" || fail "--scl did not change the render"
"$renderer" -q --scl "$work/just.scl" --save-state "$work/just.state" &&
    "$renderer" -q -r 22050 --tail 0.5 --state "$work/just.state" "$demo" "$work/just-state.wav" &&
    cmp -s "$work/just.wav" "$work/just-state.wav" || fail "a state saved with a tuning renders differently from --scl"
"$renderer" -q -r 22050 --tail 0.5 --kbm "$work/a432.kbm" "$demo" "$work/a432.wav" &&
    ! cmp -s "$work/a432.wav" "$work/untuned.wav" || fail "--kbm alone did not change the render"

printf 'Short\n3\n9/8\n' > "$work/short.scl"
printf '1\n0\n127\n60\n60\n440\n0\n9\n' > "$work/past.kbm"

head -c 300 /dev/urandom > "$work/corrupt.mid"
printf 'MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\1\0' > "$work/truncated.mid"
printf 'not a state' > "$work/bad-state.bin"
# One note some 388 hours in: the longest delta time at 96 ticks a quarter note.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\13\377\377\377\177\220\074\144\0\377\057\0' > "$work/too-long.mid"
mkdir -p "$work/a-directory.wav"

# name | arguments (tab-separated) | output that must not appear
cases=(
    "missing MIDI file|$work/missing.mid	$work/out.wav"
    "corrupt MIDI file|$work/corrupt.mid	$work/out.wav"
    "truncated MIDI file|$work/truncated.mid	$work/out.wav"
    "piece too long|$work/too-long.mid	$work/out.wav"
    "unknown parameter|--set	Filter Frequence=800	$demo	$work/out.wav"
    "value above the range|--set	Filter Frequency=30000	$demo	$work/out.wav"
    "value below the range|--set	Gain=-70	$demo	$work/out.wav"
    "value that is no number|--set	Attack=fast	$demo	$work/out.wav"
    "unknown choice|--set	Wave Type=Triangle	$demo	$work/out.wav"
    "missing output directory|$demo	$work/no/such/dir/out.wav"
    "output is a directory|$demo	$work/a-directory.wav"
    "unwritable picture|--png	$work/no/such/dir/out.png	$demo	$work/out.wav"
    "not a saved state|--state	$work/bad-state.bin	$demo	$work/out.wav"
    "state that claims two billion entries|--state	$fixtures/state-huge-count.bin	$demo	$work/out.wav"
    "bad sample rate|-r	0	$demo	$work/out.wav"
    "bad picture size|--png	$work/out.png	--png-size	600by300	$demo	$work/out.wav"
    "unknown option|--louder	$demo	$work/out.wav"
    "missing output argument|$demo"
    "unknown preset|--preset	No Such Sound	$demo	$work/out.wav"
    "scale with too few pitches|--scl	$work/short.scl	$demo	$work/out.wav"
    "scale that is no text|--scl	$work/corrupt.mid	$demo	$work/out.wav"
    "missing scale|--scl	$work/missing.scl	$demo	$work/out.wav"
    "mapping past the scale|--scl	$work/just.scl	--kbm	$work/past.kbm	$demo	$work/out.wav"
    "unreadable user preset|--preset	Damaged	$demo	$work/out.wav"
    "preset number past the bank|--preset	99	--save-state	$work/out.wav"
    "state saved into a missing directory|--save-state	$work/no/such/dir/out.wav"
    "bad setting before a saved state|--set	Gain=5	--save-state	$work/out.wav"
    "argument that is not UTF-8|--set	Filter Frequency=8$(printf '\340\340\340')	$demo	$work/out.wav"
    "file name that is not UTF-8|$demo	$work/out$(printf '\377').wav"
)

echo "keep" > "$work/existing.wav"

for entry in "${cases[@]}"; do
    name=${entry%%|*}
    IFS=$'\t' read -r -a arguments <<< "${entry#*|}"

    "$renderer" -q "${arguments[@]}" > "$work/stdout" 2> "$work/stderr"
    status=$?

    [ $status -ne 0 ] || fail "$name: exit status 0"
    [ "$(wc -l < "$work/stderr")" -eq 1 ] || fail "$name: expected one line of error, got: $(cat "$work/stderr")"
    grep -q '^vornelo-render: ' "$work/stderr" || fail "$name: error does not name the program"
    [ ! -e "$work/out.wav" ] || { fail "$name: left an output file"; rm -f "$work/out.wav"; }
    [ ! -e "$work/out.png" ] || { fail "$name: left a picture"; rm -f "$work/out.png"; }
    [ -z "$(find "$work" -name '.*' -newer "$work/existing.wav" 2>/dev/null)" ] || fail "$name: left a temporary file"
    echo "ok: $name: $(cat "$work/stderr")"
done

# A failing render leaves an existing output untouched.
"$renderer" -q --set "Gain=5" "$demo" "$work/existing.wav" 2> /dev/null
[ "$(cat "$work/existing.wav")" = "keep" ] || fail "an existing output was changed by a failed render"

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "vornelo-render: all cases passed"
