#include "voice/LowPassFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <complex>
#include <random>

namespace
{
/** |H (e^{i w})| of biquad coefficients (b0, b1, b2, a1, a2, for a0 = 1) at `frequency` Hz. */
double magnitude (const std::array<double, 5>& c, double frequency, double rate)
{
    const auto z = std::polar (1.0, -6.283185307179586 * frequency / rate);
    const auto z2 = z * z;
    return std::abs ((c[0] + c[1] * z + c[2] * z2) / (1.0 + c[3] * z + c[4] * z2));
}
} // namespace

// The filter runs the biquad's response exactly: noise through it and through a double-precision
// biquad of the same coefficients comes out the same to rounding.
TEST (LowPassFilter, RunsTheBiquadsResponse)
{
    for (const auto rate : { 8000.0, 44100.0, 384000.0 })
    {
        for (const auto cutoff : { 30.0, 1000.0, rate / 2.0 - 1.0 })
        {
            for (const auto q : { 0.1, 0.71, 100.0 })
            {
                LowPassFilter filter;
                filter.tune (rate, cutoff, q);
                const auto c = filter.biquad();
                auto z1 = 0.0, z2 = 0.0, worst = 0.0, peak = 0.0;
                std::mt19937 random (3);
                std::uniform_real_distribution<double> noise (-1.0, 1.0);

                for (int i = 0; i < 20000; ++i)
                {
                    const auto x = noise (random);
                    const auto y = filter.process (x);
                    const auto reference = c[0] * x + z1;
                    z1 = c[1] * x + z2 - c[3] * reference;
                    z2 = c[2] * x - c[4] * reference;
                    worst = std::max (worst, std::abs (y - reference));
                    peak = std::max (peak, std::abs (reference));
                }

                EXPECT_LT (worst, 1.0e-6 * peak) << rate << " Hz, cutoff " << cutoff << ", Q " << q;
            }
        }
    }
}

// Against the voice's old filter, the same biquad with its coefficients rounded to single
// precision, below 20 kHz at 44.1 and 48 kHz: from 1 kHz up the responses agree within 0.001 dB.
// Lower down the rounding had moved the old filter's resonance off its design, most at 30 Hz with
// resonance 100 (0.7 dB at the peak); the filter now has the response designed.
TEST (LowPassFilter, SoundsAsTheSinglePrecisionBiquadDid)
{
    struct Case { double cutoff, decibels; };
    const Case cases[] = { { 30.0, 1.0 }, { 100.0, 0.1 }, { 1000.0, 0.001 }, { 5000.0, 0.001 }, { 15000.0, 0.001 }, { 20000.0, 0.001 } };

    for (const auto rate : { 44100.0, 48000.0 })
    {
        for (const auto& c : cases)
        {
            for (const auto q : { 0.1, 0.71, 5.0, 20.0, 100.0 })
            {
                LowPassFilter filter;
                filter.tune (rate, c.cutoff, q);
                const auto exact = filter.biquad();
                const auto rounded = juce::IIRCoefficients::makeLowPass (rate, c.cutoff, q);
                std::array<double, 5> old {};
                for (size_t i = 0; i < 5; ++i)
                    old[i] = (double) rounded.coefficients[i];

                auto worst = 0.0;
                for (auto frequency = 10.0; frequency < 20000.0; frequency *= 1.01)
                    worst = std::max (worst, std::abs (20.0 * std::log10 (magnitude (exact, frequency, rate) / magnitude (old, frequency, rate))));

                EXPECT_LT (worst, c.decibels) << rate << " Hz, cutoff " << c.cutoff << ", Q " << q;
            }
        }
    }
}

// Its biquad form is the one makeLowPass computes.
TEST (LowPassFilter, BiquadFormIsTheLowPassOfTheFramework)
{
    LowPassFilter filter;
    filter.tune (48000.0, 1234.0, 3.0);
    const auto c = filter.biquad();
    const auto reference = juce::IIRCoefficients::makeLowPass (48000.0, 1234.0, 3.0);

    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ ((float) c[i], reference.coefficients[i]) << i;
}
