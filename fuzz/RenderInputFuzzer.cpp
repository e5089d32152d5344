// vornelo-render's input: a MIDI file (first byte even) or a command line (first byte odd, the
// arguments separated by zero bytes). A bad file or option is a Failure with a message, never a
// crash; what is accepted is within the documented ranges.

#include "FuzzHelpers.h"
#include "render/RenderOptions.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto* rest = reinterpret_cast<const char*> (data + 1);
    const auto restSize = size - 1;

    if ((data[0] & 1) == 0)
    {
        juce::MemoryInputStream stream (rest, restSize, false);

        try
        {
            const auto events = readMidi (stream, "input", 48000.0);
            auto previous = 0.0;

            for (const auto* event : events)
            {
                const auto time = event->message.getTimeStamp();
                VORNELO_FUZZ_CHECK (time >= previous);
                previous = time;
            }
        }
        catch (const Failure& failure)
        {
            VORNELO_FUZZ_CHECK (failure.message.isNotEmpty());
        }

        return 0;
    }

    // The arguments as the system hands them to main: zero-terminated, any bytes.
    std::vector<std::string> words { "vornelo-render" };
    for (size_t start = 0; start <= restSize;)
    {
        auto end = start;
        while (end < restSize && rest[end] != '\0')
            ++end;

        words.emplace_back (rest + start, end - start);
        start = end + 1;
    }

    std::vector<const char*> argv;
    for (const auto& word : words)
        argv.push_back (word.c_str());

    try
    {
        const auto options = parseArguments (argumentsFromCommandLine ((int) argv.size(), argv.data()));
        VORNELO_FUZZ_CHECK (options.sampleRate >= 8000.0 && options.sampleRate <= 384000.0);
        VORNELO_FUZZ_CHECK (options.blockSize >= 1 && options.blockSize <= 65536);
        VORNELO_FUZZ_CHECK (options.tailSeconds >= 0.0 && options.tailSeconds <= 600.0);
        VORNELO_FUZZ_CHECK (options.pictureWidth >= 320 && options.pictureWidth <= 4000);
        VORNELO_FUZZ_CHECK (options.pictureHeight >= 200 && options.pictureHeight <= 3000);
    }
    catch (const Failure& failure)
    {
        VORNELO_FUZZ_CHECK (failure.message.isNotEmpty() && (failure.status == 0 || failure.status == 2));
    }

    return 0;
}
