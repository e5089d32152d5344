// A byte stream decoded into a session: MIDI events of every kind, host parameter changes to any
// normalised value, blocks of 0 to 8192 samples and changes of the sample rate, all through
// processBlock. The audio stays finite and within +6 dBFS, and the state still round-trips.

#include "FuzzHelpers.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    initialiseJuceOnce();
    constexpr std::array<double, 7> rates { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };

    FuzzInput input (data, size);
    auto& processor = reusedProcessor (0);
    startAfresh (processor, 44100.0, 512);

    const auto& parameters = processor.getParameters();
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    auto samplesLeft = 32768;    // keeps one input's run short

    while (! input.empty() && samplesLeft > 0)
    {
        const auto position = (int) input.byte();

        switch (input.byte() % 9)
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
            case 7:
            {
                const auto samples = (int) (input.word() % 8193);
                buffer.setSize (2, samples, false, false, true);
                processor.processBlock (buffer, midi);
                VORNELO_FUZZ_CHECK (isSafeAudio (buffer));
                midi.clear();
                samplesLeft -= juce::jmax (samples, 1);
                break;
            }
            default:
            {
                const auto rate = rates[input.byte() % rates.size()];
                processor.releaseResources();
                processor.setRateAndBufferSizeDetails (rate, 8192);
                processor.prepareToPlay (rate, 8192);
                break;
            }
        }
    }

    VORNELO_FUZZ_CHECK (stateRoundTrips (processor));
    return 0;
}
