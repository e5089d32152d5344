# Speed benchmarks (Google Benchmark). Each reports its time as a ratio to a reference measured
# in the same run: real time for audio, the bare transforms for a simulation step.

find_package (benchmark REQUIRED)

add_executable (vornelo_benchmarks bench/main.cpp bench/PluginProcessor.cpp bench/WavetableOscillator.cpp)
target_link_libraries (vornelo_benchmarks PRIVATE vornelo_engine vornelo_juce benchmark::benchmark)
