#pragma once

#include "FuzzHelpers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

/** Plays the session `input` encodes through processBlock: MIDI events of every kind on any
    channel (notes, controllers, bends, channel pressure and program changes of two bytes, poly
    pressure, the mod wheel's two parts and slide, the parts of an RPN, whole MPE Configuration
    Messages in any order), host parameter changes to any normalised value (the modulation slots
    and the MPE switch among them), blocks of 0 to 8192 samples and changes of the sample rate,
    until the input or `samplesLeft` runs out. After every block the audio is finite and within
    +6 dBFS, and nothing before the safety stage was not finite.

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

    // Each event is a byte for its position in the block, one for its kind, then its own bytes;
    // a MIDI event's own bytes start with its channel (0 ... 15 for 1 ... 16, any byte taken
    // modulo 16).
    while (! input.empty() && samplesLeft > 0)
    {
        const auto position = (int) input.byte();
        const auto kind = input.byte() % (live ? 17 : 15);
        const auto channel = [&input] { return 1 + input.byte() % 16; };

        switch (kind)
        {
            case 0:
            {
                const auto c = channel();
                const auto note = input.byte() & 127;
                midi.addEvent (juce::MidiMessage::noteOn (c, note, (juce::uint8) (input.byte() & 127)), position);
                break;
            }
            case 1:
            {
                const auto c = channel();
                midi.addEvent (juce::MidiMessage::noteOff (c, input.byte() & 127), position);
                break;
            }
            case 2:
            {
                const auto c = channel();
                const auto number = input.byte() & 127;
                midi.addEvent (juce::MidiMessage::controllerEvent (c, number, input.byte() & 127), position);
                break;
            }
            case 3:
            {
                const auto c = channel();
                midi.addEvent (juce::MidiMessage::pitchWheel (c, input.word() & 16383), position);
                break;
            }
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
                // Two bytes: the whole channel's pressure.
                const auto c = channel();
                midi.addEvent (juce::MidiMessage::channelPressureChange (c, input.byte() & 127), position);
                break;
            }
            case 10:
            {
                const auto c = channel();
                const auto note = input.byte() & 127;
                midi.addEvent (juce::MidiMessage::aftertouchChange (c, note, input.byte() & 127), position);
                break;
            }
            case 11:
            {
                // The mod wheel's coarse and fine parts, and slide.
                constexpr std::array<int, 3> expression { 1, 33, 74 };
                const auto c = channel();
                const auto number = expression[input.byte() % expression.size()];
                midi.addEvent (juce::MidiMessage::controllerEvent (c, number, input.byte() & 127), position);
                break;
            }
            case 12:
            {
                // A part of an RPN: its parameter number's two halves, data entry's two halves.
                constexpr std::array<int, 4> rpn { 101, 100, 6, 38 };
                const auto c = channel();
                const auto number = rpn[input.byte() % rpn.size()];
                midi.addEvent (juce::MidiMessage::controllerEvent (c, number, input.byte() & 127), position);
                break;
            }
            case 13:
            {
                // An MPE Configuration Message (RPN 0 6) on a zone's master channel, or now and
                // then any other, its three controllers in any order at one position.
                const auto choice = input.byte();
                const auto c = (choice & 0x80) != 0 ? 1 + (choice & 15) : ((choice & 1) != 0 ? 16 : 1);
                const auto members = input.byte() & 127;
                std::array<juce::MidiMessage, 3> parts { juce::MidiMessage::controllerEvent (c, 101, 0),
                                                         juce::MidiMessage::controllerEvent (c, 100, 6),
                                                         juce::MidiMessage::controllerEvent (c, 6, members) };

                for (auto order = (choice >> 1) % 6; order > 0; --order)
                    std::next_permutation (parts.begin(), parts.end(), [] (const auto& a, const auto& b) { return a.getControllerNumber() < b.getControllerNumber(); });

                for (const auto& part : parts)
                    midi.addEvent (part, position);
                break;
            }
            case 14:
            {
                // Two bytes; the engine has no programs to change to from MIDI.
                const auto c = channel();
                midi.addEvent (juce::MidiMessage::programChange (c, input.byte() & 127), position);
                break;
            }
            case 15:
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
