# Command-line tools built on the engine library.

add_executable (vornelo-render tools/vornelo-render.cpp tools/RenderOptions.cpp tools/WavePicture.cpp)
target_link_libraries (vornelo-render PRIVATE vornelo_engine vornelo_juce)
