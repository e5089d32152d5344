#pragma once

#include <pocketfft_hdronly.h>

#include <cmath>
#include <complex>
#include <vector>

/** The unitary discrete Fourier transform as a reference for the engine's own: y_k = N^-1/2
    sum_j x_j exp (-+2 pi i jk / N), the minus sign for forward. Forward then backward returns
    the input up to rounding. Allocates.
*/
inline std::vector<std::complex<float>> referenceTransform (std::vector<std::complex<float>> data, bool forward)
{
    std::vector<std::complex<float>> result (data.size());

    if (data.empty())
        return result;

    const auto scale = (float) (1.0 / std::sqrt ((double) data.size()));
    pocketfft::c2c<float> ({ data.size() },
                           { sizeof (std::complex<float>) },
                           { sizeof (std::complex<float>) },
                           { 0 },
                           forward,
                           data.data(),
                           result.data(),
                           scale,
                           1);
    return result;
}
