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
