# Speed benchmarks (Google Benchmark). Each reports its time as a ratio to a reference measured
# in the same run and timed the same way: real time for audio, FFTW's transforms for the solver's
# transforms and its step, a step for the decomposition, the other form for the two crossovers,
# an unchanged snapshot refresh for an automated one, and mda JX10 (hosted as LV2; an error where
# it is missing) for a chord. They are not part of the test run: build/vornelo_benchmarks.

find_package (benchmark REQUIRED)
pkg_check_modules (VORNELO_FFTW REQUIRED IMPORTED_TARGET fftw3f)

add_executable (vornelo_benchmarks bench/main.cpp bench/LiveHandOver.cpp bench/PacedHost.cpp bench/PluginProcessor.cpp bench/Voice.cpp)
target_link_libraries (vornelo_benchmarks PRIVATE vornelo_engine vornelo_juce benchmark::benchmark PkgConfig::VORNELO_FFTW)

# The paced host's session is the paced real-time test's too (tests/support/PacedHost.h).
target_include_directories (vornelo_benchmarks PRIVATE tests)
