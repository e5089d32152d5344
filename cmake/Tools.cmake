# The offline renderer, its options and the wave picture: a library that vornelo-render, the
# tests and the fuzzers link.

add_library (vornelo_render STATIC tools/render/OfflineRenderer.cpp tools/render/RenderOptions.cpp tools/render/WavePicture.cpp)
target_include_directories (vornelo_render PUBLIC tools)
target_link_libraries (vornelo_render PUBLIC vornelo_engine PRIVATE vornelo_pocketfft)

# Command-line tools built on the engine library.
add_executable (vornelo-render tools/vornelo-render.cpp)
target_link_libraries (vornelo-render PRIVATE vornelo_render vornelo_juce)
