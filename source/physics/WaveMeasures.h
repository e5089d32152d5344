#pragma once

#include <complex>

/** Expectation values of a wave on the grid, each scaled to -1 ... 1:
    - position: the mean of x = n / 128 - 1/2 over |psi_n|^2, times 2;
    - momentum: the mean of the signed wavenumber m (-64 ... 63) over the spectrum's |phi_m|^2,
      over 64.
    A wave without norm (silence) measures 0 for both.
*/
namespace WaveMeasures
{
struct Measures
{
    float position = 0.0f;
    float momentum = 0.0f;
};

/** Of Grid::size `values`, in momentum space (natural order) if `momentumSpace`. No allocation. */
Measures of (const std::complex<float>* values, bool momentumSpace) noexcept;
}
