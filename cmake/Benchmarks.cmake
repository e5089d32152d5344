# Speed benchmarks (Google Benchmark). Each reports its time as a ratio to a reference measured
# in the same run: real time for audio, an FFTW transform pair for a simulation step, and mda JX10
# (hosted as LV2) for a chord.

find_package (benchmark REQUIRED)
pkg_check_modules (VORNELO_FFTW REQUIRED IMPORTED_TARGET fftw3f)

add_executable (vornelo_benchmarks bench/main.cpp bench/PluginProcessor.cpp bench/WavetableOscillator.cpp)
target_link_libraries (vornelo_benchmarks PRIVATE vornelo_engine vornelo_juce benchmark::benchmark PkgConfig::VORNELO_FFTW)
