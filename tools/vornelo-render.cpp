// vornelo-render: plays a Standard MIDI File through Vornelo and writes the sound to a WAV file
// (32-bit float, stereo), optionally with a picture of the waveform and spectrogram.

#include "OfflineRenderer.h"
#include "PluginProcessor.h"
#include "WavePicture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <unistd.h>

namespace
{
const char* const usage =
    "usage: vornelo-render [options] INPUT.mid OUTPUT.wav\n"
    "\n"
    "  -r, --sample-rate HZ    sample rate of the output (default 48000)\n"
    "  -b, --block-size N      samples per processing block (default 512)\n"
    "  -s, --state FILE        start from a saved plug-in state\n"
    "      --set NAME=VALUE    set a parameter by its name, e.g. --set \"Filter Frequency=800\";\n"
    "                          choices take their entry (\"Wave Type=Sine\") or index, switches on/off\n"
    "      --tail SECONDS      time rendered after the last MIDI event (default 3)\n"
    "      --png FILE          also draw the waveform and spectrogram to a PNG picture\n"
    "  -q, --quiet             no progress bar\n"
    "  -h, --help              show this help\n";

/** A failure with a message for the user; the program exits with `status`. */
struct Failure
{
    juce::String message;
    int status = 1;
};

struct Options
{
    juce::File input, output, state, picture;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tailSeconds = 3.0;
    bool quiet = false;
    std::vector<std::pair<juce::String, juce::String>> settings;
};

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    char* end = nullptr;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);

    if (trimmed.isEmpty() || end == nullptr || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

double numberOption (const juce::String& name, const juce::String& text, double minimum, double maximum)
{
    const auto value = parseNumber (text);

    if (! value || *value < minimum || *value > maximum)
        throw Failure { name + " must be a number from " + juce::String (minimum) + " to " + juce::String (maximum) + ", not '" + text + "'", 2 };

    return *value;
}

Options parseArguments (const juce::StringArray& arguments)
{
    Options options;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= arguments.size())
                throw Failure { argument + " needs a value", 2 };

            return arguments[++i];
        };

        if (argument == "-h" || argument == "--help")
            throw Failure { usage, 0 };
        else if (argument == "-r" || argument == "--sample-rate")
            options.sampleRate = numberOption (argument, value(), 8000.0, 384000.0);
        else if (argument == "-b" || argument == "--block-size")
            options.blockSize = (int) numberOption (argument, value(), 1.0, 65536.0);
        else if (argument == "-s" || argument == "--state")
            options.state = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (argument == "--set")
        {
            const auto setting = value();

            if (! setting.contains ("="))
                throw Failure { "--set needs NAME=VALUE, not '" + setting + "'", 2 };

            options.settings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false).trim(),
                                           setting.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--tail")
            options.tailSeconds = numberOption (argument, value(), 0.0, 600.0);
        else if (argument == "--png")
            options.picture = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (argument == "-q" || argument == "--quiet")
            options.quiet = true;
        else if (argument.startsWith ("-") && argument.length() > 1)
            throw Failure { "unknown option " + argument + " (see --help)", 2 };
        else
            positional.add (argument);
    }

    if (positional.size() != 2)
        throw Failure { juce::String (usage).upToFirstOccurrenceOf ("\n", false, false), 2 };

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}

/** All MIDI events of every track, timed in samples. */
juce::MidiMessageSequence readMidi (const juce::File& file, double sampleRate)
{
    if (! file.existsAsFile())
        throw Failure { "cannot read " + file.getFullPathName() + ": no such file" };

    juce::FileInputStream stream (file);
    juce::MidiFile midi;

    if (! stream.openedOk() || ! midi.readFrom (stream) || midi.getNumTracks() == 0)
        throw Failure { file.getFullPathName() + " is not a readable Standard MIDI File" };

    midi.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence events;

    for (int track = 0; track < midi.getNumTracks(); ++track)
    {
        for (const auto* event : *midi.getTrack (track))
        {
            if (event->message.isMetaEvent() || event->message.getTimeStamp() < 0.0)
                continue;

            auto message = event->message;
            message.setTimeStamp (message.getTimeStamp() * sampleRate);
            events.addEvent (message);
        }
    }

    events.sort();
    return events;
}

void loadState (VorneloAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock blob;

    if (! file.existsAsFile() || ! file.loadFileAsData (blob))
        throw Failure { "cannot read the state file " + file.getFullPathName() };

    if (! juce::ValueTree::readFromData (blob.getData(), blob.getSize()).hasType (processor.valueTreeState.state.getType()))
        throw Failure { file.getFullPathName() + " is not a saved Vornelo state" };

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

void applySetting (VorneloAudioProcessor& processor, const juce::String& name, const juce::String& text)
{
    auto* parameter = processor.valueTreeState.getParameter (name);

    if (parameter == nullptr)
        throw Failure { "unknown parameter '" + name + "'" };

    const auto fail = [&] (const juce::String& expected)
    {
        return Failure { "'" + text + "' is not a valid value for '" + name + "': " + expected };
    };

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        auto index = choice->choices.indexOf (text, true);

        if (const auto number = parseNumber (text); index < 0 && number && *number == std::floor (*number))
            index = (int) *number;

        if (index < 0 || index >= choice->choices.size())
            throw fail ("one of " + choice->choices.joinIntoString (", ") + ", or 0 to " + juce::String (choice->choices.size() - 1));

        parameter->setValueNotifyingHost (choice->convertTo0to1 ((float) index));
        return;
    }

    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        const auto lower = text.toLowerCase();
        const auto on = lower == "on" || lower == "true" || lower == "1";

        if (! on && lower != "off" && lower != "false" && lower != "0")
            throw fail ("on or off");

        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        return;
    }

    const auto& range = parameter->getNormalisableRange();
    const auto number = parseNumber (text);

    if (! number || *number < range.start || *number > range.end)
        throw fail ("a number from " + juce::String (range.start) + " to " + juce::String (range.end));

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) *number));
}

void showProgress (double fraction)
{
    constexpr int width = 40;
    const auto filled = (int) (fraction * width);
    std::fprintf (stderr, "\rRendering [%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '.').c_str(), (int) (fraction * 100.0));
    std::fflush (stderr);
}

/** Writes through a temporary file next to the target, so a failure leaves no partial file. */
std::unique_ptr<juce::TemporaryFile> writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& target)
{
    auto temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary->getFile());

    if (! stream->openedOk())
        throw Failure { "cannot write " + target.getFullPathName() };

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));

    if (writer == nullptr)
        throw Failure { "cannot write " + target.getFullPathName() };

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        throw Failure { "cannot write " + target.getFullPathName() };

    return temporary;
}

std::unique_ptr<juce::TemporaryFile> writePng (const juce::Image& image, const juce::File& target)
{
    auto temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    juce::FileOutputStream stream (temporary->getFile());
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream) || (stream.flush(), stream.getStatus().failed()))
        throw Failure { "cannot write " + target.getFullPathName() };

    return temporary;
}

void checkWritable (const juce::File& target)
{
    if (target.isDirectory())
        throw Failure { "cannot write " + target.getFullPathName() + ": it is a directory" };

    if (! target.getParentDirectory().isDirectory())
        throw Failure { "cannot write " + target.getFullPathName() + ": no such directory" };
}

int run (const juce::StringArray& arguments)
{
    const auto options = parseArguments (arguments);
    checkWritable (options.output);

    if (options.picture != juce::File())
        checkWritable (options.picture);

    VorneloAudioProcessor processor;

    if (options.state != juce::File())
        loadState (processor, options.state);

    for (const auto& [name, value] : options.settings)
        applySetting (processor, name, value);

    const auto events = readMidi (options.input, options.sampleRate);
    const auto lastEvent = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
    const auto length = std::ceil (lastEvent + options.tailSeconds * options.sampleRate) + 1.0;

    if (length > (double) std::numeric_limits<int>::max())
        throw Failure { "the piece is too long to render (" + juce::String (length / options.sampleRate / 3600.0, 1) + " hours)" };

    const auto numSamples = (int) length;

    const auto terminal = ! options.quiet && isatty (STDERR_FILENO);
    const auto audio = OfflineRenderer::render (processor, events, numSamples, options.sampleRate, options.blockSize,
                                                terminal ? OfflineRenderer::Progress (showProgress) : OfflineRenderer::Progress());
    if (terminal)
        std::fprintf (stderr, "\n");

    auto wav = writeWav (audio, options.sampleRate, options.output);
    std::unique_ptr<juce::TemporaryFile> png;

    if (options.picture != juce::File())
        png = writePng (drawWaveAndSpectrogram (audio, options.sampleRate, 1200, 600), options.picture);

    if (! wav->overwriteTargetFileWithTemporary() || (png != nullptr && ! png->overwriteTargetFileWithTemporary()))
        throw Failure { "cannot replace " + options.output.getFullPathName() };

    if (! options.quiet)
        std::cout << "Wrote " << options.output.getFullPathName() << " (" << juce::String ((double) numSamples / options.sampleRate, 2)
                  << " s, peak " << juce::String (juce::Decibels::gainToDecibels (audio.getMagnitude (0, numSamples)), 1) << " dBFS)"
                  << (png != nullptr ? "\nWrote " + options.picture.getFullPathName() : juce::String()) << std::endl;

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (arguments);
    }
    catch (const Failure& failure)
    {
        if (failure.status == 0)
        {
            std::cout << failure.message;
            return 0;
        }

        std::cerr << "vornelo-render: " << failure.message << std::endl;
        return failure.status;
    }
}
