# libFuzzer targets (clang, with VORNELO_SANITIZE including fuzzer-no-link so that the engine is
# instrumented for coverage). scripts/fuzz.sh builds and runs them.

foreach (target State Session RenderInput)
    add_executable (vornelo_fuzz_${target} fuzz/${target}Fuzzer.cpp)
    target_link_libraries (vornelo_fuzz_${target} PRIVATE vornelo_engine vornelo_juce)
    target_include_directories (vornelo_fuzz_${target} PRIVATE fuzz)
    target_link_options (vornelo_fuzz_${target} PRIVATE -fsanitize=fuzzer)
endforeach()

target_sources (vornelo_fuzz_RenderInput PRIVATE tools/RenderOptions.cpp)
target_include_directories (vornelo_fuzz_RenderInput PRIVATE tools)

# The eigen-decomposition of the simulation step is pure arithmetic on fixed-size matrices, checked
# by the sanitizer build of the unit tests; here it would take most of every input's time.
set_source_files_properties (source/SpectralOperator.cpp PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
