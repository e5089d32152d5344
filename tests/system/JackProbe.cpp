// A JACK client that plays a note into another client and records what comes back: the test of
// an LV2 host (tests/lv2-jalv.sh) runs it against the plug-in in jalv on a dummy server.
//
// It connects its MIDI output to the other client's MIDI input and that client's first two
// audio outputs to its own inputs, then listens for half a second with no note, holds middle C
// for a second and listens on for three seconds after the note-off. It passes when no sample is
// NaN or infinite, the first half second is silent, the held note sounds, and after the
// note-off the output dies away (the release and the reverb's tail both end within 2.5 s).
//
// Usage: vornelo-jack-probe CLIENT
// The server is JACK's default one (JACK_DEFAULT_SERVER).

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
struct Probe
{
    jack_port_t* midiOut = nullptr;
    jack_port_t* inputs[2] {};

    // Frames from the moment the connections stand, in the process thread's time.
    std::atomic<bool> connected { false };
    jack_nframes_t noteOnFrame = 0, noteOffFrame = 0, totalFrames = 0;
    std::vector<float> recorded[2];
    std::atomic<jack_nframes_t> recordedFrames { 0 };
};

/** JACK's process thread: sends the note's two events on their frames and records the inputs. */
int process (jack_nframes_t frames, void* argument)
{
    auto& probe = *static_cast<Probe*> (argument);
    auto* midi = jack_port_get_buffer (probe.midiOut, frames);
    jack_midi_clear_buffer (midi);

    if (! probe.connected.load (std::memory_order_acquire))
        return 0;

    const auto start = probe.recordedFrames.load (std::memory_order_relaxed);

    if (start >= probe.totalFrames)
        return 0;

    const auto send = [&] (jack_nframes_t at, unsigned char status, unsigned char velocity)
    {
        if (at >= start && at < start + frames)
        {
            const unsigned char event[3] { status, 60, velocity };
            jack_midi_event_write (midi, at - start, event, 3);
        }
    };

    send (probe.noteOnFrame, 0x90, 100);
    send (probe.noteOffFrame, 0x80, 0);

    const auto count = std::min (frames, probe.totalFrames - start);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.inputs[channel], frames));
        std::copy (in, in + count, probe.recorded[channel].begin() + start);
    }

    probe.recordedFrames.store (start + count, std::memory_order_release);
    return 0;
}

/** The other client's ports of one type and direction, in the server's order. */
std::vector<std::string> portsOf (jack_client_t* client, const std::string& other, const char* type, unsigned long flags)
{
    std::vector<std::string> names;
    const auto pattern = "^" + other + ":";

    if (const auto** ports = jack_get_ports (client, pattern.c_str(), type, flags))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            names.emplace_back (*port);

        jack_free (ports);
    }

    return names;
}

struct Level
{
    double peak = 0.0, rms = 0.0;
};

Level levelOf (const Probe& probe, jack_nframes_t from, jack_nframes_t to)
{
    Level level;
    double sum = 0.0;

    for (const auto& channel : probe.recorded)
    {
        for (auto i = from; i < to; ++i)
        {
            const auto x = (double) channel[i];
            level.peak = std::max (level.peak, std::abs (x));
            sum += x * x;
        }
    }

    level.rms = std::sqrt (sum / (2.0 * (double) (to - from)));
    return level;
}

int fail (const std::string& message)
{
    std::fprintf (stderr, "FAIL: %s\n", message.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: vornelo-jack-probe CLIENT");

    const std::string other = argv[1];
    const auto name = "vornelo-probe-" + std::to_string ((long) getpid());

    jack_status_t status;
    auto* client = jack_client_open (name.c_str(), JackNoStartServer, &status);

    if (client == nullptr)
        return fail ("could not connect to the JACK server");

    Probe probe;
    const auto rate = jack_get_sample_rate (client);
    probe.noteOnFrame = rate / 2;
    probe.noteOffFrame = probe.noteOnFrame + rate;
    probe.totalFrames = probe.noteOffFrame + 3 * rate;

    for (auto& channel : probe.recorded)
        channel.assign (probe.totalFrames, 0.0f);

    probe.midiOut = jack_port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    probe.inputs[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    probe.inputs[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    if (probe.midiOut == nullptr || probe.inputs[0] == nullptr || probe.inputs[1] == nullptr)
        return fail ("could not register the probe's ports");

    jack_set_process_callback (client, process, &probe);

    if (jack_activate (client) != 0)
        return fail ("could not activate the probe");

    const auto midiInputs = portsOf (client, other, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    const auto audioOutputs = portsOf (client, other, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);

    if (midiInputs.empty())
        return fail (other + " has no MIDI input");

    if (audioOutputs.size() < 2)
        return fail (other + " has fewer than two audio outputs");

    if (jack_connect (client, jack_port_name (probe.midiOut), midiInputs[0].c_str()) != 0
        || jack_connect (client, audioOutputs[0].c_str(), jack_port_name (probe.inputs[0])) != 0
        || jack_connect (client, audioOutputs[1].c_str(), jack_port_name (probe.inputs[1])) != 0)
        return fail ("could not connect to " + other);

    probe.connected.store (true, std::memory_order_release);

    // The dummy server runs in real time: 4.5 s, and as long again before giving up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (9);

    while (probe.recordedFrames.load (std::memory_order_acquire) < probe.totalFrames)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            jack_client_close (client);
            return fail ("the server stopped running the probe after "
                         + std::to_string (probe.recordedFrames.load()) + " frames");
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    const std::string probePorts = jack_port_name (probe.midiOut);
    jack_deactivate (client);
    jack_client_close (client);

    auto nonFinite = 0;
    for (const auto& channel : probe.recorded)
        for (const auto x : channel)
            if (! std::isfinite (x))
                ++nonFinite;

    const auto before = levelOf (probe, 0, probe.noteOnFrame);
    const auto held = levelOf (probe, probe.noteOnFrame, probe.noteOffFrame);
    const auto tail = levelOf (probe, probe.noteOffFrame + rate * 5 / 2, probe.totalFrames);

    std::printf ("%s -> %s, %s; %s -> %s\n", probePorts.c_str(), midiInputs[0].c_str(),
                 audioOutputs[0].c_str(), audioOutputs[1].c_str(), name.c_str());
    std::printf ("before the note: peak %g; held: peak %g, rms %g; from 2.5 s after the note-off: peak %g\n",
                 before.peak, held.peak, held.rms, tail.peak);

    // Every condition is reported, not only the first that fails.
    auto failures = 0;
    const auto check = [&failures] (bool passed, const std::string& message)
    {
        if (! passed)
            failures += fail (message);
    };

    check (nonFinite == 0, std::to_string (nonFinite) + " samples are not finite numbers");
    check (before.peak == 0.0, "sound before any note");
    check (held.rms > 1.0e-3, "the held note is silent");
    check (tail.peak < 1.0e-3 * held.peak, "the note sounds on after its note-off");
    return failures == 0 ? 0 : 1;
}
