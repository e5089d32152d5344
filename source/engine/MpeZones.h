#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The MPE side of the MIDI input: which channel plays what role (the framework's
    MPEZoneLayout: a lower zone of 15 member channels until a controller configures another)
    and each member channel's expression as last sent, which a note started on the channel takes
    as its own.

    A zone is configured by an MPE Configuration Message, RPN 6 on its master channel. A host may
    deliver the RPN's controllers (101, 100, 6) in any order within a block (the VST3 wrapper
    carries them as separate parameters), so a data entry that comes before its parameter number
    waits for it until the block ends; the parameter number stays selected, as in MIDI.

    Audio thread; nothing here allocates or locks.
*/
class MpeZones
{
public:
    MpeZones() { reset(); }

    /** The default layout, every channel at rest. */
    void reset() noexcept;

    enum class Role
    {
        master,       // its bend and controllers reach every note of its zone
        member,       // its bend, pressure and slide belong to the notes played on it
        outside       // in no zone
    };

    /** The role of MIDI channel 1 ... 16 in the layout. */
    Role roleOf (int channel) const noexcept;

    /** Takes a controller; true where it was part of a configuration message (RPN 101, 100 and
        data entry 6, 38), which has no other meaning.
    */
    bool controller (int channel, int number, int value) noexcept;

    /** At the end of a block: a data entry still waiting for its parameter number is forgotten. */
    void endBlock() noexcept;

    /** A member channel's expression. */
    struct Expression
    {
        int bend = 8192;                  // 0 ... 16383, the centre at rest
        float pressure = -1.0f;           // 0 ... 1, -1 until sent
        float slide = -1.0f;              // 0 ... 1, -1 until sent
    };

    Expression& channel (int midiChannel) noexcept { return channels[(size_t) juce::jlimit (1, 16, midiChannel) - 1]; }

    /** A bend of `position` (0 ... 16383) over `semitones` up and down, as a frequency ratio. */
    static float bendRatio (int position, float semitones) noexcept;

    const juce::MPEZoneLayout& getLayout() const noexcept { return layout; }

private:
    struct PendingRpn
    {
        int parameterCoarse = -1, parameterFine = -1, value = -1;
    };

    juce::MPEZoneLayout layout;
    std::array<Expression, 16> channels {};
    std::array<PendingRpn, 16> pending {};
};
