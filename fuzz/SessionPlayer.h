#pragma once

#include "FuzzHelpers.h"

#include <array>
#include <chrono>
#include <thread>

/** Plays the session `input` encodes through processBlock: MIDI events of every kind, host
    parameter changes to any normalised value, blocks of 0 to 8192 samples and changes of the
    sample rate, until the input or `samplesLeft` runs out. After every block the audio is finite
    and within +6 dBFS, and nothing before the safety stage was not finite.

    With `live`, the processor runs as a host's real-time thread would (the simulation's
    operators built on the builder thread and handed over as they are ready), and two more
    events take part: a potential changed and changed back within a few short blocks (A, B, A),
    so that operators go stale while they are built, and a wait of up to a few milliseconds
    between blocks, as a host's audio period gives the builder time. What is checked never
    depends on when an operator arrives.
*/
inline void playSession (VorneloAudioProcessor& processor, FuzzInput& input, int samplesLeft, bool live)
{
    constexpr std::array<double, 7> rates { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
    constexpr std::array<const char*, 8> potentialSettings { "Potential Type 1", "Potential Shift 1", "Potential Scale 1",
                                                             "Potential Amount 1", "Potential Type 2", "Potential Shift 2",
                                                             "Potential Scale 2", "Potential Amount 2" };

    const auto& parameters = processor.getParameters();
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    auto waitingLeft = 20;    // milliseconds one input may wait in all

    const auto play = [&] (int samples)
    {
        buffer.setSize (2, samples, false, false, true);
        processor.processBlock (buffer, midi);
        VORNELO_FUZZ_CHECK (isSafeAudio (buffer));
        VORNELO_FUZZ_CHECK (processor.faults().nonFinite() == 0);
        midi.clear();
        samplesLeft -= juce::jmax (samples, 1);
    };

    while (! input.empty() && samplesLeft > 0)
    {
        const auto position = (int) input.byte();

        switch (input.byte() % (live ? 11 : 9))
        {
            case 0: midi.addEvent (juce::MidiMessage::noteOn (1, input.byte() & 127, (juce::uint8) (input.byte() & 127)), position); break;
            case 1: midi.addEvent (juce::MidiMessage::noteOff (1, input.byte() & 127), position); break;
            case 2: midi.addEvent (juce::MidiMessage::controllerEvent (1, input.byte() & 127, input.byte() & 127), position); break;
            case 3: midi.addEvent (juce::MidiMessage::pitchWheel (1, input.word() & 16383), position); break;
            case 4:
            {
                // Any three bytes, as a damaged stream would carry them.
                const uint8_t raw[] = { input.byte(), input.byte(), input.byte() };
                midi.addEvent (raw, 3, position);
                break;
            }
            case 5:
            case 6:
            {
                auto* parameter = parameters[(int) (input.byte() % (uint8_t) parameters.size())];
                parameter->setValueNotifyingHost ((float) input.word() / 65535.0f);
                break;
            }
            case 7: play ((int) (input.word() % 8193)); break;
            case 8:
            {
                const auto rate = rates[input.byte() % rates.size()];
                processor.releaseResources();
                processor.setRateAndBufferSizeDetails (rate, 8192);
                processor.prepareToPlay (rate, 8192);
                break;
            }
            case 9:
            {
                // A, B and A again, a short block each: the operator for B may be built, or being
                // built, when A is asked for again.
                auto* parameter = processor.valueTreeState.getParameter (potentialSettings[input.byte() % potentialSettings.size()]);
                const auto a = (float) input.word() / 65535.0f, b = (float) input.word() / 65535.0f;
                const auto samples = 1 + input.byte();

                for (const auto value : { a, b, a })
                {
                    parameter->setValueNotifyingHost (value);
                    play (samples);
                }
                break;
            }
            default:
            {
                const auto milliseconds = juce::jmin (waitingLeft, input.byte() % 8);
                waitingLeft -= milliseconds;
                std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
                break;
            }
        }
    }
}
