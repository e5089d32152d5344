#pragma once

#include "common/FaultCounter.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>

/** The fault totals of the plug-in in `bundle` (a .vst3 or .lv2 directory), as counted inside its
    own shared object, which a host in this process has loaded (the framework's VST3 and LV2
    hosting do, privately). The object is looked up with RTLD_NOLOAD: it is found, never loaded,
    and its exported vorneloFaultTotals is read. `found` is false while no host holds it.
*/
class HostedFaults
{
public:
    explicit HostedFaults (const juce::File& bundle)
    {
        const auto objects = bundle.findChildFiles (juce::File::findFiles, true, "*.so");

        if (! objects.isEmpty())
            handle = dlopen (objects.getFirst().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

        if (handle != nullptr)
            totals = reinterpret_cast<Totals> (dlsym (handle, "vorneloFaultTotals"));
    }

    ~HostedFaults()
    {
        // Drops only the reference taken here; the host's keeps the object loaded.
        if (handle != nullptr)
            dlclose (handle);
    }

    bool found() const noexcept { return totals != nullptr; }

    /** Everything the module's instances counted so far (zeros if not found). */
    FaultCounter::Counts counts() const
    {
        FaultCounter::Counts result;

        if (totals != nullptr)
        {
            uint64_t values[3] {};
            totals (values);
            result.nonFiniteSamples = values[0];
            result.nonFiniteFilterStates = values[1];
            result.limitedBlocks = values[2];
        }

        return result;
    }

private:
    using Totals = void (*) (uint64_t*);

    void* handle = nullptr;
    Totals totals = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HostedFaults)
};
