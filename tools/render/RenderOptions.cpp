/*
 * Turns the command line into an Options value and a MIDI file into one sequence timed in samples.
 * Arguments are first checked as UTF-8 and collected, then parsed in a single pass from left to
 * right, with numbers read strictly and held to ranges. Whatever cannot be used ends in a thrown
 * Failure carrying the message for the user, and the request for help leaves by the same route,
 * with code 0 where bad usage has 2.
 */
#include "render/RenderOptions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// The first line doubles as the short error message in parseArguments, so it must stay a complete
// usage line by itself.
const char* const renderUsage =
    "usage: vornelo-render [options] INPUT.mid OUTPUT.wav\n"
    "       vornelo-render [options] --save-state FILE\n"
    "       vornelo-render --list-presets\n"
    "\n"
    "  -r, --sample-rate HZ    sample rate of the output (default 48000)\n"
    "  -b, --block-size N      samples per processing block (default 512)\n"
    "  -p, --preset NAME|N     start from a preset: a factory preset by name or number, or a user\n"
    "                          preset by name (see --list-presets); where a user preset has the\n"
    "                          name of a factory preset, the factory preset is the one loaded\n"
    "  -s, --state FILE        start from a saved plug-in state (after --preset, if both are given)\n"
    "      --scl FILE          play in the tuning of a Scala scale (.scl), repeating from middle C\n"
    "      --kbm FILE          lay the scale over the keys by a Scala keyboard mapping (.kbm); alone,\n"
    "                          it maps twelve equal steps\n"
    "      --set NAME=VALUE    set a parameter by its name, e.g. --set \"Filter Frequency=800\";\n"
    "                          choices take their entry (\"Wave Type=Sine\") or index, switches on/off\n"
    "      --save-state FILE   write the state that results (preset, state, settings) to FILE, which\n"
    "                          a host or --state can load; renders nothing unless MIDI is given\n"
    "      --list-presets      list the factory presets with their numbers and what they do, then\n"
    "                          the user presets (in $XDG_DATA_HOME/vornelo/presets, by default\n"
    "                          ~/.local/share/vornelo/presets), each marked user or unreadable\n"
    "      --tail SECONDS      time rendered after the last MIDI event (default 3)\n"
    "      --png FILE          also draw the waveform and spectrogram to a PNG picture\n"
    "      --png-size WxH      the picture's size in pixels (default 1200x600)\n"
    "  -q, --quiet             no progress bar\n"
    "  -h, --help              show this help\n";

juce::StringArray argumentsFromCommandLine (int argc, const char* const* argv)
{
    juce::StringArray arguments;

    // Starts at 1 to skip the program name, so the number in the message below counts the user's
    // arguments from 1.
    for (int i = 1; i < argc; ++i)
    {
        // The framework's strings take UTF-8 on trust; a malformed sequence (a file name in
        // another encoding, say) would be read past its end.
        const auto length = (int) std::strlen (argv[i]);
        if (! juce::CharPointer_UTF8::isValidString (argv[i], length))
            throw Failure { "argument " + juce::String (i) + " is not valid UTF-8", 2 };

        arguments.add (juce::String::fromUTF8 (argv[i], length));
    }

    return arguments;
}

// Accepts text only if all of it, apart from surrounding spaces, is one finite number; otherwise
// the result is empty and the caller words the error.
std::optional<double> parseNumber (const juce::String& text)
{
    // Kept in a variable because end points into its text and is read after the conversion.
    const auto trimmed = text.trim();
    char* end = nullptr;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);

    // Empty text needs its own test, since strtod then stops at the terminator just as it does
    // after a full number. "12x" fails because end rests on the x, while "nan", "inf" and the
    // overflowing "1e999" fail as not finite.
    if (trimmed.isEmpty() || end == nullptr || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

namespace
{
// Both bounds are allowed values. The name is the option as the user typed it, so the message
// shows the short or long form accordingly.
double numberOption (const juce::String& name, const juce::String& text, double minimum, double maximum)
{
    const auto value = parseNumber (text);

    if (! value || *value < minimum || *value > maximum)
        throw Failure { name + " must be a number from " + juce::String (minimum) + " to " + juce::String (maximum) + ", not '" + text + "'", 2 };

    return *value;
}
} // namespace

// Options may come before, between or after the two file names. A repeated option overrides its
// earlier value, except --set, which adds to a list. The first faulty argument ends the parse, so
// --help only works if nothing before it fails.
Options parseArguments (const juce::StringArray& arguments)
{
    Options options;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Captures i by reference and advances it, so the loop does not see the value again as an
        // argument. Call it at most once per option. The next argument is taken whatever it looks
        // like: "--preset -q" asks for a preset named "-q".
        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= arguments.size())
                throw Failure { argument + " needs a value", 2 };

            return arguments[++i];
        };

        if (argument == "-h" || argument == "--help")
            throw Failure { renderUsage, 0 };
        else if (argument == "-r" || argument == "--sample-rate")
            options.sampleRate = numberOption (argument, value(), 8000.0, 384000.0);
        else if (argument == "-b" || argument == "--block-size")
            options.blockSize = (int) numberOption (argument, value(), 1.0, 65536.0);
        else if (argument == "-p" || argument == "--preset")
            options.preset = value();
        else if (argument == "--save-state")
            options.savedState = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (argument == "--scl")
            options.scale = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (argument == "--kbm")
            options.mapping = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (argument == "--list-presets")
            options.listPresets = true;
        else if (argument == "-s" || argument == "--state")
            options.state = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (argument == "--set")
        {
            // Split at the first equals sign, so a value may contain more of them: "A=B=C" sets A
            // to "B=C". Spaces around both parts are dropped, and the settings keep the order in
            // which they were given. Whether the parameter exists is not checked here.
            const auto setting = value();

            if (! setting.contains ("="))
                throw Failure { "--set needs NAME=VALUE, not '" + setting + "'", 2 };

            options.settings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false).trim(),
                                           setting.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--tail")
            options.tailSeconds = numberOption (argument, value(), 0.0, 600.0);
        else if (argument == "--png-size")
        {
            // Without an x, the height part is empty and parseNumber rejects it. "1200x600" gives
            // 1200 and 600.
            const auto size = value();
            const auto width = parseNumber (size.upToFirstOccurrenceOf ("x", false, false));
            const auto height = parseNumber (size.fromFirstOccurrenceOf ("x", false, false));

            // The test for missing numbers must come before those that dereference them. Fractions
            // such as 1200.5 are refused, so the casts below lose nothing.
            if (! size.contains ("x") || ! width || ! height || *width != std::floor (*width) || *height != std::floor (*height)
                || *width < 320 || *width > 4000 || *height < 200 || *height > 3000)
                throw Failure { "--png-size must be WIDTHxHEIGHT, from 320x200 to 4000x3000, not '" + size + "'", 2 };

            options.pictureWidth = (int) *width;
            options.pictureHeight = (int) *height;
        }
        else if (argument == "--png")
            options.picture = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (argument == "-q" || argument == "--quiet")
            options.quiet = true;
        else if (argument.startsWith ("-") && argument.length() > 1)
            throw Failure { "unknown option " + argument + " (see --help)", 2 };
        else
            positional.add (argument);
    }

    // Listing presets or saving a state is work enough without MIDI, so then the two file names
    // may both be left out. A single file name is an error in every case. A lone "-" counts as a
    // file name, because the option test above asks for more than one character.
    const auto somethingElseToDo = options.listPresets || options.savedState != juce::File();

    if (positional.size() != 2 && ! (positional.isEmpty() && somethingElseToDo))
        throw Failure { juce::String (renderUsage).upToFirstOccurrenceOf ("\n", false, false), 2 };

    // Input and output keep their defaults here, which is how a caller can tell that there is
    // nothing to render.
    if (positional.isEmpty())
        return options;

    // Relative names are resolved against the working directory, while an absolute path is taken
    // as it stands.
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}

// Merges all tracks into one sequence whose timestamps are sample positions, the unit
// OfflineRenderer::render reads. The name is used only in the error message, so any stream can be
// passed.
juce::MidiMessageSequence readMidi (juce::InputStream& stream, const juce::String& name, double sampleRate)
{
    juce::MidiFile midi;

    if (! midi.readFrom (stream) || midi.getNumTracks() == 0)
        throw Failure { name + " is not a readable Standard MIDI File" };

    // Must run before the meta events are dropped below, because the tempo changes it relies on
    // are among them.
    midi.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence events;

    for (int track = 0; track < midi.getNumTracks(); ++track)
    {
        for (const auto* event : *midi.getTrack (track))
        {
            // Meta events such as tempo and track names are file information and not something to
            // play.
            if (event->message.isMetaEvent() || event->message.getTimeStamp() < 0.0)
                continue;

            // A copy, as the track's own event is const. At 48000 Hz, an event at 0.5 seconds
            // moves to position 24000.
            auto message = event->message;
            message.setTimeStamp (message.getTimeStamp() * sampleRate);
            events.addEvent (message);
        }
    }

    // Events of different tracks overlap in time, and the renderer stops at the first event beyond
    // its block, so one out of place would hold back those behind it.
    events.sort();
    return events;
}

juce::MidiMessageSequence readMidi (const juce::File& file, double sampleRate)
{
    // Tested separately so that a mistyped path is reported as missing and not as a bad MIDI file.
    // A file that exists but cannot be opened gets the other message.
    if (! file.existsAsFile())
        throw Failure { "cannot read " + file.getFullPathName() + ": no such file" };

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        throw Failure { file.getFullPathName() + " is not a readable Standard MIDI File" };

    return readMidi (stream, file.getFullPathName(), sampleRate);
}
