/*
 * Turns the texts of a scale and a keyboard mapping into key frequencies, and keeps the texts so
 * that the same frequencies can be built again later. Loading either text, or restoring a saved
 * tree, goes through rebuild, which parses both texts together and changes the object only once
 * everything has succeeded. Files take a separate path: readFile checks and decodes the bytes, and
 * the resulting text is then given to a load call. Failures come back as one-line messages, and an
 * empty message means success.
 */
#include "plugin/TuningState.h"

#include <cstring>

namespace
{
/** Twelve equal steps an octave: the scale a mapping plays when no scale is loaded. */
const ScalaScale& twelveEqualSteps()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const ScalaScale scale = []
    {
        ScalaScale s;
        // Degree 0 is implied and not stored: the list runs 100, 200 ... 1200 cents, its last
        // entry being the octave.
        for (int degree = 1; degree <= 12; ++degree)
            s.cents.push_back (100.0 * degree);
        return s;
    }();

    return scale;
}

juce::String withName (const juce::String& name, const std::string& error)
{
    return (name.isNotEmpty() ? name : juce::String ("the file")) + ": " + juce::String::fromUTF8 (error.c_str());
}
}

// An empty text means "none loaded" here, not an error. The file names serve only the messages;
// the callers store them after success.
juce::String TuningState::rebuild (const juce::String& scale, const juce::String& mapping, const juce::String& scaleFileName, const juce::String& mappingFileName)
{
    std::optional<ScalaScale> parsedScale;

    if (scale.isNotEmpty())
    {
        auto parsed = ScalaScale::parse (scale.toStdString());
        if (! parsed)
            return withName (scaleFileName, parsed.error);

        parsedScale = std::move (parsed.value);
    }

    auto parsedMapping = KeyboardMapping::linear();

    if (mapping.isNotEmpty())
    {
        auto parsed = KeyboardMapping::parse (mapping.toStdString());
        if (! parsed)
            return withName (mappingFileName, parsed.error);

        parsedMapping = std::move (*parsed.value);
    }

    Tuning::KeyFrequencies built;

    // A mapping alone still needs a scale to map, hence the twelve equal steps; only with both
    // texts empty is the standard table used.
    if (parsedScale || mapping.isNotEmpty())
    {
        const auto frequencies = Tuning::frequencies (parsedScale ? *parsedScale : twelveEqualSteps(), parsedMapping);
        if (! frequencies)
            return withName (mappingFileName, frequencies.error);

        built = *frequencies.value;
    }
    else
    {
        built = Tuning::standard();
    }

    // Reached only after the last check, so a failed load leaves the previous frequencies and
    // texts matching each other.
    keyFrequencies = built;
    scaleText = scale;
    mappingText = mapping;
    scaleDescription = parsedScale ? juce::String::fromUTF8 (parsedScale->description.c_str()) : juce::String();
    return {};
}

juce::String TuningState::loadScale (const juce::String& text, const juce::String& name)
{
    // Refused here because rebuild would accept an empty text and silently drop the scale already
    // loaded.
    if (text.isEmpty())
        return (name.isNotEmpty() ? name : juce::String ("the file")) + ": empty, not a scale";

    auto error = rebuild (text, mappingText, name, mappingName);
    // The name changes only along with its text, so a refused file never lends its name to the old
    // scale.
    if (error.isEmpty())
        scaleName = name;

    return error;
}

juce::String TuningState::loadMapping (const juce::String& text, const juce::String& name)
{
    if (text.isEmpty())
        return (name.isNotEmpty() ? name : juce::String ("the file")) + ": empty, not a keyboard mapping";

    auto error = rebuild (scaleText, text, scaleName, name);
    if (error.isEmpty())
        mappingName = name;

    return error;
}

juce::String TuningState::readFile (const juce::File& file, juce::String& text)
{
    if (! file.existsAsFile())
        return file.getFullPathName() + ": no such file";

    // Checked before loading, so an oversized file is never read into memory.
    if (file.getSize() > (juce::int64) ScalaText::largestFile)
        return file.getFileName() + ": larger than 1 MB, not a tuning file";

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return file.getFullPathName() + ": cannot be read";

    // Checked as bytes: the framework's strings end at a NUL, which would hide what follows.
    const auto problem = ScalaText::checkIsText ({ static_cast<const char*> (bytes.getData()), bytes.getSize() });
    if (! problem.empty())
        return file.getFileName() + ": " + juce::String::fromUTF8 (problem.c_str());

    text = TuningState::textOf (bytes);
    return {};
}

void TuningState::reset()
{
    *this = TuningState();
}

juce::String TuningState::summary() const
{
    // Decided by the texts, not the frequencies: a loaded scale of twelve equal steps still gets
    // the longer line below.
    if (isStandard())
        return "Tuning: twelve equal steps, A = 440 Hz";

    juce::String line = "Tuning: ";
    line << (scaleName.isNotEmpty() ? scaleName : juce::String ("twelve equal steps"));

    if (scaleDescription.isNotEmpty())
        line << " (" << scaleDescription << ")";

    if (mappingName.isNotEmpty())
        line << ", mapped by " << mappingName;

    return line;
}

juce::ValueTree TuningState::toTree() const
{
    if (isStandard())
        return {};

    juce::ValueTree tree (treeType);
    // The description and frequencies are left out, since rebuild derives them from the texts.
    tree.setProperty ("scale", scaleText, nullptr);
    tree.setProperty ("scaleName", scaleName, nullptr);
    tree.setProperty ("mapping", mappingText, nullptr);
    tree.setProperty ("mappingName", mappingName, nullptr);
    return tree;
}

TuningState TuningState::fromTree (const juce::ValueTree& tree, juce::String* error)
{
    TuningState tuning;

    if (! tree.isValid() || ! tree.hasType (treeType))
        return tuning;

    // Anything but text is damage; so are texts that no longer read as a tuning.
    const auto textProperty = [&tree] (const char* name)
    {
        // A missing property is not a string either, so it reads as an empty text, meaning none
        // loaded.
        const auto& value = tree.getProperty (name);
        return value.isString() ? value.toString() : juce::String();
    };

    const auto scaleName = textProperty ("scaleName");
    const auto mappingName = textProperty ("mappingName");
    auto problem = tuning.rebuild (textProperty ("scale"), textProperty ("mapping"), scaleName, mappingName);

    if (problem.isNotEmpty())
    {
        if (error != nullptr)
            *error = "the saved tuning does not read (" + problem + "); standard tuning instead";

        return {};
    }

    tuning.scaleName = scaleName;
    tuning.mappingName = mappingName;
    return tuning;
}

juce::String TuningState::textOf (const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return {};

    const auto* data = static_cast<const char*> (bytes.getData());

    // UTF-8 only where it reads back byte for byte: the framework's check lets overlong forms
    // through, which would decode to characters the bytes do not show (a line feed, a NUL).
    if (juce::CharPointer_UTF8::isValidString (data, (int) bytes.getSize()))
    {
        auto text = juce::String::fromUTF8 (data, (int) bytes.getSize());
        // For example, the overlong pair C0 8A decodes to a line feed, which is written back as
        // the single byte 0A; the sizes differ, and the bytes are read as Latin-1 instead.
        if (text.getNumBytesAsUTF8() == bytes.getSize() && std::memcmp (text.toRawUTF8(), data, bytes.getSize()) == 0)
            return text;
    }

    juce::String text;
    // A Latin-1 byte from 80 up takes two bytes in UTF-8 (E9 becomes C3 A9), so twice the size is
    // the most the text can need.
    text.preallocateBytes (bytes.getSize() * 2);

    // The cast through unsigned char matters where char is signed: E9 would otherwise widen to a
    // negative value instead of 233.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        text += juce::String::charToString ((juce::juce_wchar) (unsigned char) data[i]);

    return text;
}
