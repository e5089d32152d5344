/*
 * Builds the bank from an embedded table and embedded state files on the first call of
 * factoryPresets; findFactoryPreset searches that same vector, so its result indexes what
 * factoryPresets returns.
 */
#include "plugin/FactoryPresets.h"

#include "VorneloPresets.h"

namespace
{
std::vector<FactoryPreset> readBank()
{
    std::vector<FactoryPreset> bank;
    int size = 0;
    const auto* index = VorneloPresets::getNamedResource ("bank_tsv", size);
    jassert (index != nullptr);

    for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (index, size)))
    {
        if (line.trim().isEmpty() || line.startsWith ("#"))
            continue;

        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        jassert (fields.size() == 3);

        // The table gives file names, but getNamedResource takes generated identifiers; both lists
        // share index i. A row without a matching file adds nothing, and later presets move up one
        // number.
        for (int i = 0; i < VorneloPresets::namedResourceListSize; ++i)
        {
            if (fields[0] == VorneloPresets::originalFilenames[i])
            {
                int stateSize = 0;
                const auto* state = VorneloPresets::getNamedResource (VorneloPresets::namedResourceList[i], stateSize);
                bank.push_back ({ fields[1], fields[2], juce::MemoryBlock (state, (size_t) stateSize) });
            }
        }
    }

    return bank;
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    static const auto bank = readBank();
    return bank;
}

int findFactoryPreset (const juce::String& nameOrNumber)
{
    const auto& bank = factoryPresets();

    // Names come before numbers: a preset named "12" wins over the twelfth one.
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name.equalsIgnoreCase (nameOrNumber.trim()))
            return (int) i;

    const auto number = nameOrNumber.trim();
    // Four digits at most cannot overflow an int. "007" gives index 6, "0" gives -1.
    if (number.containsOnly ("0123456789") && number.length() <= 4 && number.isNotEmpty())
        if (const auto n = number.getIntValue(); n >= 1 && n <= (int) bank.size())
            return n - 1;

    return -1;
}
