#pragma once

#include "engine/Tuning.h"

#include <juce_data_structures/juce_data_structures.h>

/** An instance's tuning as its state keeps it: the scale's and the mapping's file names and whole
    texts (so that a session reopens in tune when the files are gone), and the key frequencies
    they give. Either file may be missing: without a scale, twelve equal steps; without a
    mapping, degree 0 on key 60 at 261.6256 Hz, the scale repeating from there; with neither,
    the standard tuning at A = 440 Hz.

    A value type; the processor guards its own copy and hands the frequencies to the audio thread.
*/
class TuningState
{
public:
    /** Takes a scale (a .scl file's text and its name), keeping the mapping; an empty message, or
        a one-line one (naming the file and line) with nothing changed.
    */
    juce::String loadScale (const juce::String& text, const juce::String& name);

    /** Takes a keyboard mapping (a .kbm file's text and its name), keeping the scale; as
        loadScale.
    */
    juce::String loadMapping (const juce::String& text, const juce::String& name);

    /** A tuning file's text into `text` (at most 1 MB, text only); an empty message, or a
        one-line one naming the file.
    */
    static juce::String readFile (const juce::File& file, juce::String& text);

    /** Back to twelve equal steps at A = 440 Hz. */
    void reset();

    bool isStandard() const noexcept { return scaleText.isEmpty() && mappingText.isEmpty(); }

    const Tuning::KeyFrequencies& frequencies() const noexcept { return keyFrequencies; }

    juce::String getScaleName() const { return scaleName; }
    juce::String getScaleDescription() const { return scaleDescription; }
    juce::String getMappingName() const { return mappingName; }

    /** One line for the editor: the scale's name and description and the mapping's name. */
    juce::String summary() const;

    /** The tree a state keeps the tuning in, or an invalid tree for the standard tuning (which a
        state leaves out, as states did before tunings).
    */
    juce::ValueTree toTree() const;

    /** The tuning a state's tree holds: the standard one for an invalid tree, or for one whose
        texts no longer read (a damaged state), which `error` then says.
    */
    static TuningState fromTree (const juce::ValueTree& tree, juce::String* error = nullptr);

    static constexpr const char* treeType = "TUNING";

    /** A file's bytes as text: UTF-8 where they are, otherwise Latin-1 (as the format allows). */
    static juce::String textOf (const juce::MemoryBlock& bytes);

private:
    /** Rebuilds the frequencies from both texts; an empty message or what went wrong. */
    juce::String rebuild (const juce::String& scale, const juce::String& mapping, const juce::String& scaleFileName, const juce::String& mappingFileName);

    juce::String scaleText, scaleName, scaleDescription;
    juce::String mappingText, mappingName;
    Tuning::KeyFrequencies keyFrequencies = Tuning::standard();
};
