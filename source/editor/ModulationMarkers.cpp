/*
 * Thirty times a second, shows on seven sliders the value that modulation brings them to. Each row
 * of the table joins a slot in the sums, a slider's id and a function from setting and sum to
 * modulated value. The constructor looks the sliders up once, in table order, and refresh pairs
 * them with the rows by index. They are held as plain pointers, so they must outlive this object.
 */
#include "editor/ModulationMarkers.h"

namespace
{
using D = ModulationDestination;
using M = ModulationMatrix;
} // namespace

// The host holds stereoize in percent, the matrix in 0 ... 1.
const std::array<ModulationMarkers::Target, 7> ModulationMarkers::targets { {
    { D::filterFrequency, "Filter Frequency", [] (double setting, float sum) { return (double) M::filterFrequency ((float) setting, sum); } },
    { D::simulationSpeed, "Simulated sec / Real sec", [] (double setting, float sum) { return (double) M::simulationSpeed ((float) setting, sum); } },
    { D::stereoize, "Stereoize", [] (double setting, float sum) { return 100.0 * (double) M::stereoize ((float) setting / 100.0f, sum); } },
    { D::waveShift, "Wave Shift", [] (double setting, float sum) { return (double) M::waveShape ((float) setting, sum); } },
    { D::waveScale, "Wave Scale", [] (double setting, float sum) { return (double) M::waveShape ((float) setting, sum); } },
    { D::potentialAmount1, "Potential Amount 1", [] (double setting, float sum) { return (double) M::potentialAmount ((float) setting, sum); } },
    { D::potentialAmount2, "Potential Amount 2", [] (double setting, float sum) { return (double) M::potentialAmount ((float) setting, sum); } },
} };

ModulationMarkers::ModulationMarkers (const Sums& shownSums, const std::function<CustomSlider* (std::string_view id)>& sliderFor)
    : sums (shownSums)
{
    // An id without a slider may give nullptr here; refresh passes over it.
    for (std::size_t i = 0; i < targets.size(); ++i)
        sliders[i] = sliderFor (targets[i].id);

    // Sets the markers at once instead of at the first tick, some 33 ms later.
    refresh();
    startTimerHz (30);
}

ModulationMarkers::~ModulationMarkers()
{
    stopTimer();
}

void ModulationMarkers::timerCallback()
{
    refresh();
}

void ModulationMarkers::refresh()
{
    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        auto* slider = sliders[i];
        if (slider == nullptr)
            continue;

        // Its function works in the slider's units: Stereoize at 40 hands the matrix 0.4, and a
        // result of 0.5 comes back as 50.
        const auto& target = targets[i];
        // Loaded once, so that the sum tested below is also the one used, even if it changes
        // meanwhile.
        const auto sum = sums[(std::size_t) target.destination].load();

        // A sum of zero takes the marker away, and so does NaN or infinity, which thus never
        // reaches the functions of the table.
        if (sum == 0.0f || ! std::isfinite (sum))
            slider->setModulatedValue (std::nullopt);
        else
            slider->setModulatedValue (target.modulated (slider->getValue(), sum));
    }
}
