#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
/** The fingerprint program's output, run as `command`: its level line and its hashes. */
struct Fingerprint
{
    juce::String level;
    juce::StringArray hashes;
    juce::String error;
};

Fingerprint runFingerprint (const juce::StringArray& command)
{
    Fingerprint result;
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
    {
        result.error = "cannot start " + command.joinIntoString (" ");
        return result;
    }

    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (600 * 1000) || process.getExitCode() != 0)
    {
        result.error = command.joinIntoString (" ") + " failed:\n" + output;
        return result;
    }

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.startsWith ("level "))
            result.level = line.fromFirstOccurrenceOf ("level ", false, false).trim();
        else if (line.isNotEmpty())
            result.hashes.add (line);
    }

    return result;
}

bool processorHas (const juce::String& flag)
{
    const auto cpuinfo = juce::File ("/proc/cpuinfo").loadFileAsString();
    return juce::StringArray::fromTokens (cpuinfo.upToFirstOccurrenceOf ("\n\n", false, false), " \t\n", {}).contains (flag);
}
} // namespace

// The kernels are built for the baseline instruction set, AVX2 and AVX-512, and the loader picks
// one for the processor. Each build is made to run here: AVX-512 natively where this processor
// has it, AVX2 and the baseline under an emulated processor that has AVX2 but no AVX-512, and one
// with neither. The level each run reports shows which build it took; all must compute the same
// bits.
TEST (KernelVariants, EveryBuildOfTheKernelsComputesTheSameBits)
{
    const juce::String program (VORNELO_KERNEL_FINGERPRINT);
    const auto native = runFingerprint ({ program });
    ASSERT_TRUE (native.error.isEmpty()) << native.error;

    if (native.level == "single")
        GTEST_SKIP() << "this build has one version of the kernels";

    const auto emulator = juce::File ("/usr/bin/qemu-x86_64");
    ASSERT_TRUE (emulator.existsAsFile()) << "qemu-x86_64 (Debian package qemu-user) runs the builds this processor does not pick";

    struct Run { const char* level; juce::StringArray command; };
    std::vector<Run> runs { { "x86-64-v3", { emulator.getFullPathName(), "-cpu", "max", program } },
                            { "baseline", { emulator.getFullPathName(), "-cpu", "qemu64", program } } };

    if (processorHas ("avx512f") && processorHas ("avx512bw") && processorHas ("avx512vl"))
        runs.insert (runs.begin(), { "x86-64-v4", { program } });
    else
        std::cout << "This processor has no AVX-512: the AVX-512 build is not compared.\n";

    const Fingerprint* reference = nullptr;
    std::vector<Fingerprint> results;
    results.reserve (runs.size());

    for (const auto& run : runs)
    {
        results.push_back (runFingerprint (run.command));
        const auto& result = results.back();
        ASSERT_TRUE (result.error.isEmpty()) << result.error;
        ASSERT_EQ (result.level, juce::String (run.level)) << run.command.joinIntoString (" ");
        ASSERT_GE (result.hashes.size(), 10);

        if (reference == nullptr)
        {
            reference = &result;
            continue;
        }

        for (int i = 0; i < reference->hashes.size(); ++i)
            EXPECT_EQ (result.hashes[i], reference->hashes[i]) << run.level << " against " << runs.front().level;
    }
}
