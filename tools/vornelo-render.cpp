// vornelo-render: plays a Standard MIDI File through Vornelo and writes the sound to a WAV file
// (32-bit float, stereo), optionally with a picture of the waveform and spectrogram.

#include "plugin/FactoryPresets.h"
#include "render/OfflineRenderer.h"
#include "plugin/PluginProcessor.h"
#include "render/RenderOptions.h"
#include "plugin/StateReader.h"
#include "plugin/UserPresets.h"
#include "render/WavePicture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <unistd.h>

namespace
{
// Checks the whole file before the processor sees it, so a file of another kind leaves the
// processor as it was.
void loadState (VorneloAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock blob;

    if (! file.existsAsFile() || ! file.loadFileAsData (blob))
        throw Failure { "cannot read the state file " + file.getFullPathName() };

    // The framework's own reader trusts the counts in the file; a damaged one could hang it.
    if (! StateReader::read (blob.getData(), blob.getSize()).hasType (processor.valueTreeState.state.getType()))
        throw Failure { file.getFullPathName() + " is not a saved Vornelo state" };

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// Turns the text into the parameter's own value, then into the 0 to 1 that setValueNotifyingHost()
// takes. The choice and on/off kinds must be tested first, because the last branch treats whatever
// remains as a number.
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
        // Names go first, ignoring case, so a choice whose name is itself a number is found by
        // name and not by position.
        auto index = choice->choices.indexOf (text, true);

        // Positions count from 0 and must be whole: "2" picks the third choice, while "1.5" leaves
        // the index at -1 and is refused below.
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

    // Numbers are given in the parameter's own units. One outside the range is refused, not moved
    // to the nearest end.
    const auto& range = parameter->getNormalisableRange();
    const auto number = parseNumber (text);

    // Compared as the parameter holds it: "0.001" is the smallest attack, though the double it reads
    // as is a little smaller than the float that ends the range.
    if (! number || (float) *number < range.start || (float) *number > range.end)
        throw fail ("a number from " + juce::String (range.start) + " to " + juce::String (range.end));

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) *number));
}

// Expects a fraction from 0 to 1, since beyond 1 the count of dots would turn negative and become
// a huge size. At 0.5 it shows 20 hashes, 20 dots and 50%. The carriage return redraws the same
// line, and with no newline the text must be flushed; run() ends the line afterwards.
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
    // The TemporaryFile deletes its file when destroyed, so a throw below cleans up. The caller
    // must hold on to the returned object until it has replaced the target.
    auto temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    // Declared after `temporary`, so that on failure the stream closes before the file is deleted.
    auto stream = std::make_unique<juce::FileOutputStream> (temporary->getFile());

    if (! stream->openedOk())
        throw Failure { "cannot write " + target.getFullPathName() };

    juce::WavAudioFormat wav;
    // Passes a plain pointer and not ownership: if no writer can be made, the stream still belongs
    // to its unique_ptr and is freed there.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));

    if (writer == nullptr)
        throw Failure { "cannot write " + target.getFullPathName() };

    stream.release(); // the writer owns it now

    // Flushing here brings a write error, such as a full disk, to light while it can still be
    // reported. The writer is then destroyed on return, which closes the file before the caller
    // moves it into place.
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        throw Failure { "cannot write " + target.getFullPathName() };

    return temporary;
}

std::unique_ptr<juce::TemporaryFile> writePng (const juce::Image& image, const juce::File& target)
{
    auto temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    juce::FileOutputStream stream (temporary->getFile());
    juce::PNGImageFormat png;

    // The comma makes the flush happen before the status is read, so bytes still in the buffer
    // count towards success. The stream closes when the function returns.
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream) || (stream.flush(), stream.getStatus().failed()))
        throw Failure { "cannot write " + target.getFullPathName() };

    return temporary;
}

// Called before any rendering, so a mistyped path fails at once and not after a long wait. It
// looks only at directories; other obstacles show up when the file is written.
void checkWritable (const juce::File& target)
{
    if (target.isDirectory())
        throw Failure { "cannot write " + target.getFullPathName() + ": it is a directory" };

    if (! target.getParentDirectory().isDirectory())
        throw Failure { "cannot write " + target.getFullPathName() + ": no such directory" };
}

void listPresets()
{
    const auto& bank = factoryPresets();

    for (size_t i = 0; i < bank.size(); ++i)
        std::cout << juce::String ((int) i + 1).paddedLeft (' ', 2) << "  " << bank[i].name.paddedRight (' ', 24)
                  << "  " << bank[i].description << "\n";

    const UserPresets userPresets;
    const auto entries = userPresets.list();

    if (entries.empty())
        return;

    std::cout << "User presets in " << userPresets.folder().getFullPathName() << ":\n";

    // Presets that cannot be read are listed too, marked as such; choosing one ends in the error
    // from choosePreset().
    for (const auto& entry : entries)
        std::cout << "  " << juce::String (entry.readable ? "user" : "unreadable").paddedRight (' ', 10) << "  " << entry.name << "\n";
}

/** The preset --preset names: a factory preset (by name or number) before a user preset of the
    same name.
*/
struct ChosenPreset
{
    juce::String title;              // as the picture names it
    int factoryIndex = -1;           // or -1 for a user preset
    // Filled only for a user preset; run() reads it only when factoryIndex is negative.
    juce::MemoryBlock userSound;
};

// Called by run() to set the sound and again by pictureTitle() for the name alone, so a user
// preset is loaded from its file both times.
ChosenPreset choosePreset (const juce::String& nameOrNumber)
{
    if (const auto index = findFactoryPreset (nameOrNumber); index >= 0)
        return { "preset " + factoryPresets()[(size_t) index].name, index, {} };

    const UserPresets userPresets;
    const auto entry = userPresets.find (nameOrNumber.trim());

    if (! entry)
        throw Failure { "no factory or user preset '" + nameOrNumber + "' (see --list-presets)" };

    const auto sound = userPresets.load (entry->name);
    if (! sound)
        throw Failure { "the user preset '" + entry->name + "' is unreadable: " + entry->file.getFullPathName() + " is not a saved Vornelo state" };

    return { "user preset " + entry->name, -1, *sound };
}

/** The processor's state, ready to replace `target` once everything else has succeeded. */
std::unique_ptr<juce::TemporaryFile> writeState (VorneloAudioProcessor& processor, const juce::File& target)
{
    // Captures the processor as it stands at the call, so the preset, state, tuning and settings
    // must all have been applied before.
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    auto temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    if (! temporary->getFile().replaceWithData (state.getData(), state.getSize()))
        throw Failure { "cannot write " + target.getFullPathName() };

    return temporary;
}

/** What was played and how: the MIDI file, the preset, state and settings, and the rate. */
juce::String pictureTitle (const Options& options)
{
    // A file played with one setting at 48000 Hz might read "song.mid  |  gain 0.5  |  48.0 kHz".
    juce::StringArray parts { options.input.getFileName() };

    if (options.preset.isNotEmpty())
        parts.add (choosePreset (options.preset).title);

    if (options.state != juce::File())
        parts.add ("state " + options.state.getFileName());

    for (const auto& file : { options.scale, options.mapping })
        if (file != juce::File())
            parts.add ("tuning " + file.getFileName());

    juce::StringArray settings;
    for (const auto& [name, value] : options.settings)
        settings.add (name + " " + value);

    // The default wording depends on the preset, state and settings alone, so it can stand beside
    // a tuning.
    if (! settings.isEmpty())
        parts.add (settings.joinIntoString (", "));
    else if (options.preset.isEmpty() && options.state == juce::File())
        parts.add ("default settings");

    parts.add (juce::String (options.sampleRate / 1000.0, 1) + " kHz");
    return parts.joinIntoString ("  |  ");
}

// Works in stages: read the options, check the targets, set up the processor, render, write
// temporary files and only then replace the targets. A Failure thrown at any stage goes up to
// main().
int run (const juce::StringArray& arguments)
{
    const auto options = parseArguments (arguments);

    if (options.listPresets)
        listPresets();

    const auto rendering = options.input != juce::File();
    const auto saving = options.savedState != juce::File();

    // Listing the presets can be the whole job; it can also come before a rendering in the same
    // run.
    if (! rendering && ! saving)
        return 0;

    for (const auto& file : { options.output, options.picture, options.savedState })
        if (file != juce::File())
            checkWritable (file);

    VorneloAudioProcessor processor;

    // The order matters from here on: preset, state, tuning files, then single settings, so that
    // what is named most specifically is applied last and has the final word.
    if (options.preset.isNotEmpty())
    {
        const auto preset = choosePreset (options.preset);

        if (preset.factoryIndex >= 0)
            processor.setCurrentProgram (preset.factoryIndex);
        else
            processor.loadSound (preset.userSound.getData(), (int) preset.userSound.getSize());
    }

    if (options.state != juce::File())
        loadState (processor, options.state);

    // The files replace a tuning the state brought.
    if (options.scale != juce::File())
        if (const auto error = processor.loadScaleFile (options.scale); error.isNotEmpty())
            throw Failure { error };

    if (options.mapping != juce::File())
        if (const auto error = processor.loadMappingFile (options.mapping); error.isNotEmpty())
            throw Failure { error };

    for (const auto& [name, value] : options.settings)
        applySetting (processor, name, value);

    // Saving a state needs no MIDI file: the configured processor is written out without playing
    // anything.
    if (! rendering)
    {
        if (! writeState (processor, options.savedState)->overwriteTargetFileWithTemporary())
            throw Failure { "cannot replace " + options.savedState.getFullPathName() };

        if (! options.quiet)
            std::cout << "Wrote " << options.savedState.getFullPathName() << std::endl;

        return 0;
    }

    const auto events = readMidi (options.input, options.sampleRate);
    const auto lastEvent = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
    // Event times are already in samples. A last event at 480000 with a 3 second tail at 48 kHz
    // gives 480000 + 144000 + 1 = 624001. The extra sample gives an event at the very end a place
    // in the buffer even when the tail is zero. Without events, only the tail is rendered.
    const auto length = std::ceil (lastEvent + options.tailSeconds * options.sampleRate) + 1.0;

    // Checked while still a double, because converting a value too large for an int is undefined.
    // At 48 kHz the limit is about 12.4 hours.
    if (length > (double) std::numeric_limits<int>::max())
        throw Failure { "the piece is too long to render (" + juce::String (length / options.sampleRate / 3600.0, 1) + " hours)" };

    const auto numSamples = (int) length;

    // The bar redraws itself with carriage returns, which would only clutter a log, so it appears
    // only when standard error is a terminal.
    const auto terminal = ! options.quiet && isatty (STDERR_FILENO);
    const auto audio = OfflineRenderer::render (processor, events, numSamples, options.sampleRate, options.blockSize,
                                                terminal ? OfflineRenderer::Progress (showProgress) : OfflineRenderer::Progress());
    if (terminal)
        std::fprintf (stderr, "\n");

    auto wav = writeWav (audio, options.sampleRate, options.output);
    std::unique_ptr<juce::TemporaryFile> png, state;

    // The picture is drawn from the same buffer that went into the WAV file.
    if (options.picture != juce::File())
        png = writePng (drawWaveAndSpectrogram (audio, options.sampleRate, options.pictureWidth, options.pictureHeight, pictureTitle (options)), options.picture);

    // Taken after rendering, from the processor that has just played the piece.
    if (saving)
        state = writeState (processor, options.savedState);

    // Every file is complete before any replaces its target.
    for (const auto* file : { wav.get(), png.get(), state.get() })
        if (file != nullptr && ! file->overwriteTargetFileWithTemporary())
            throw Failure { "cannot replace " + file->getTargetFile().getFullPathName() };

    // The duration includes the tail. The peak is the largest sample of either channel, where 1.0
    // reads as 0 dBFS. The pointers still tell which files were written, since replacing a target
    // does not reset them.
    if (! options.quiet)
        std::cout << "Wrote " << options.output.getFullPathName() << " (" << juce::String ((double) numSamples / options.sampleRate, 2)
                  << " s, peak " << juce::String (juce::Decibels::gainToDecibels (audio.getMagnitude (0, numSamples)), 1) << " dBFS)"
                  << (png != nullptr ? "\nWrote " + options.picture.getFullPathName() : juce::String())
                  << (state != nullptr ? "\nWrote " + options.savedState.getFullPathName() : juce::String()) << std::endl;

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Stands outside the try block so that JUCE outlives the processor that run() creates, even
    // when a Failure unwinds it.
    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        return run (argumentsFromCommandLine (argc, argv));
    }
    catch (const Failure& failure)
    {
        // Status 0 stands for requested text such as the help, which goes to standard output
        // without the program's name in front. Real failures go to standard error and set the exit
        // status.
        if (failure.status == 0)
        {
            std::cout << failure.message;
            return 0;
        }

        std::cerr << "vornelo-render: " << failure.message << std::endl;
        return failure.status;
    }
}
