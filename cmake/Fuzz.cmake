# libFuzzer targets (clang, with VORNELO_SANITIZE including fuzzer-no-link so that the engine is
# instrumented for coverage). scripts/fuzz.sh builds and runs them.

foreach (target State Session LiveSession RenderInput VST3State Tuning)
    add_executable (vornelo_fuzz_${target} fuzz/${target}Fuzzer.cpp)
    target_link_libraries (vornelo_fuzz_${target} PRIVATE vornelo_render vornelo_juce)
    target_include_directories (vornelo_fuzz_${target} PRIVATE fuzz)
    target_link_options (vornelo_fuzz_${target} PRIVATE -fsanitize=fuzzer)
endforeach()

# The built VST3, hosted through the framework's plug-in hosting: its wrapper restores the state.
get_target_property (vst3Path Vornelo_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
target_compile_definitions (vornelo_fuzz_VST3State PRIVATE VORNELO_VST3_PATH="${vst3Path}")
target_include_directories (vornelo_fuzz_VST3State PRIVATE tests)
add_dependencies (vornelo_fuzz_VST3State Vornelo_VST3)


# The eigen-decomposition of the simulation step is pure arithmetic on fixed-size matrices, checked
# by the sanitizer build of the unit tests; here it would take most of every input's time.
set_source_files_properties (source/physics/SpectralOperator.cpp PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
