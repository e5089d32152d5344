// The two Scala readers, any bytes: a scale (.scl), a keyboard mapping (.kbm), or both over one
// scale, as an instance loads them. A file is refused with one line, never a crash, and what is
// accepted tunes every key to a finite frequency within reach, or to none.

#include "FuzzHelpers.h"
#include "engine/Tuning.h"
#include "plugin/TuningState.h"

#include <string_view>

namespace
{
bool isOneLine (const std::string& message)
{
    return ! message.empty() && message.find ('\n') == std::string::npos;
}

void checkFrequencies (const Tuning::KeyFrequencies& hz)
{
    for (const auto f : hz)
        VORNELO_FUZZ_CHECK (std::isfinite (f) && f >= 0.0f && f <= (float) Tuning::highestFrequency);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    // The first byte says which file(s); for both, the scale ends at the first zero byte.
    const auto which = data[0] % 3;
    const std::string_view rest (reinterpret_cast<const char*> (data + 1), size - 1);
    const auto split = which == 2 ? std::min (rest.find ('\0'), rest.size()) : rest.size();
    const auto first = rest.substr (0, split);
    const auto second = split < rest.size() ? rest.substr (split + 1) : std::string_view();

    if (which == 0 || which == 2)
    {
        const auto scale = ScalaScale::parse (first);

        if (scale)
        {
            VORNELO_FUZZ_CHECK (scale.value->count() <= ScalaScale::largestCount);
            for (const auto cents : scale.value->cents)
                VORNELO_FUZZ_CHECK (std::isfinite (cents));

            if (const auto hz = Tuning::frequencies (*scale.value, KeyboardMapping::linear()))
                checkFrequencies (*hz.value);
        }
        else
        {
            VORNELO_FUZZ_CHECK (isOneLine (scale.error));
        }
    }

    if (which == 1)
    {
        const auto mapping = KeyboardMapping::parse (first);

        if (mapping)
        {
            const auto& m = *mapping.value;
            VORNELO_FUZZ_CHECK (m.firstKey >= 0 && m.firstKey <= m.lastKey && m.lastKey <= 127);
            VORNELO_FUZZ_CHECK (m.middleKey >= 0 && m.middleKey <= 127 && m.referenceKey >= 0 && m.referenceKey <= 127);
            VORNELO_FUZZ_CHECK (std::isfinite (m.referenceFrequency) && m.referenceFrequency > 0.0);
            VORNELO_FUZZ_CHECK ((int) m.degrees.size() <= m.size);
        }
        else
        {
            VORNELO_FUZZ_CHECK (isOneLine (mapping.error));
        }
    }

    // Both, through the instance's own tuning: a refused file changes nothing.
    TuningState tuning;
    const auto toText = [] (std::string_view bytes) { return TuningState::textOf (juce::MemoryBlock (bytes.data(), bytes.size())); };

    if (which == 2)
    {
        const auto scaleError = tuning.loadScale (toText (first), "fuzz.scl");
        const auto before = tuning.frequencies();
        const auto mappingError = tuning.loadMapping (toText (second), "fuzz.kbm");

        VORNELO_FUZZ_CHECK (! scaleError.containsChar ('\n') && ! mappingError.containsChar ('\n'));
        if (mappingError.isNotEmpty())
            VORNELO_FUZZ_CHECK (tuning.frequencies() == before);

        checkFrequencies (tuning.frequencies());

        // What a state keeps reads back as the same tuning.
        const auto restored = TuningState::fromTree (tuning.toTree());
        VORNELO_FUZZ_CHECK (restored.frequencies() == tuning.frequencies());
    }

    return 0;
}
