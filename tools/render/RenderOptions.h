#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <utility>
#include <vector>

/** vornelo-render's command line, and the MIDI file it plays. */

extern const char* const renderUsage;

/** A failure with a message for the user; the program exits with `status`. */
struct Failure
{
    juce::String message;
    int status = 1;
};

struct Options
{
    juce::File input, output, state, picture, savedState;
    juce::File scale, mapping;      // a Scala tuning, or none
    juce::String preset;            // a factory preset's name or number, a user preset's name, or empty
    bool listPresets = false;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tailSeconds = 3.0;
    int pictureWidth = 1200, pictureHeight = 600;
    bool quiet = false;
    std::vector<std::pair<juce::String, juce::String>> settings;
};

/** The program's arguments as the system hands them over (without the program's name); throws
    Failure, with status 2, for one that is not valid UTF-8.
*/
juce::StringArray argumentsFromCommandLine (int argc, const char* const* argv);

/** A number written in full (nothing after it) and finite; nothing otherwise. */
std::optional<double> parseNumber (const juce::String& text);

/** The options of a command line (without the program's name); throws Failure for anything it
    cannot take, with status 2, or status 0 for --help. Without MIDI file and output (none of
    either), there must be something else to do: --list-presets or --save-state.
*/
Options parseArguments (const juce::StringArray& arguments);

/** Every MIDI event of every track of a Standard MIDI File, timed in samples and sorted; meta
    events and events before the start are left out. Throws Failure if it is no such file.
*/
juce::MidiMessageSequence readMidi (juce::InputStream& stream, const juce::String& name, double sampleRate);
juce::MidiMessageSequence readMidi (const juce::File& file, double sampleRate);
