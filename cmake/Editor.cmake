# The editor: the embedded fonts and images, and the window with its widgets.

set (VORNELO_WEBSITE "https://vornelo.example" CACHE STRING
     "Root URL of the project's web site, opened by the editor's link buttons (scheme and host, no trailing slash)")

vornelo_add_binary_data (vornelo_assets
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES
        ${PROJECT_SOURCE_DIR}/assets/fonts/Inter-Light.otf
        ${PROJECT_SOURCE_DIR}/assets/fonts/Inter-Medium.otf
        ${PROJECT_SOURCE_DIR}/assets/images/attack.png
        ${PROJECT_SOURCE_DIR}/assets/images/decay.png
        ${PROJECT_SOURCE_DIR}/assets/images/donate.png
        ${PROJECT_SOURCE_DIR}/assets/images/filter-envelope.png
        ${PROJECT_SOURCE_DIR}/assets/images/filter-frequency.png
        ${PROJECT_SOURCE_DIR}/assets/images/filter-resonance.png
        ${PROJECT_SOURCE_DIR}/assets/images/gain.png
        ${PROJECT_SOURCE_DIR}/assets/images/glide.png
        ${PROJECT_SOURCE_DIR}/assets/images/logo.png
        ${PROJECT_SOURCE_DIR}/assets/images/potential-amount.png
        ${PROJECT_SOURCE_DIR}/assets/images/potential-scale.png
        ${PROJECT_SOURCE_DIR}/assets/images/potential-shift.png
        ${PROJECT_SOURCE_DIR}/assets/images/potential-type.png
        ${PROJECT_SOURCE_DIR}/assets/images/pre-start.png
        ${PROJECT_SOURCE_DIR}/assets/images/release.png
        ${PROJECT_SOURCE_DIR}/assets/images/reverb.png
        ${PROJECT_SOURCE_DIR}/assets/images/sample-type.png
        ${PROJECT_SOURCE_DIR}/assets/images/simulation-speed.png
        ${PROJECT_SOURCE_DIR}/assets/images/stereoize.png
        ${PROJECT_SOURCE_DIR}/assets/images/sustain.png
        ${PROJECT_SOURCE_DIR}/assets/images/timesteps.png
        ${PROJECT_SOURCE_DIR}/assets/images/update.png
        ${PROJECT_SOURCE_DIR}/assets/images/voices.png
        ${PROJECT_SOURCE_DIR}/assets/images/wave-scale.png
        ${PROJECT_SOURCE_DIR}/assets/images/wave-shift.png
        ${PROJECT_SOURCE_DIR}/assets/images/wave-type.png
        ${PROJECT_SOURCE_DIR}/assets/images/website.png)

add_library (vornelo_editor STATIC
    source/editor/EditorAssets.cpp
    source/editor/ModulationMarkers.cpp
    source/editor/ModulationPage.cpp
    source/editor/ModulationSlotRow.cpp
    source/editor/PageTabs.cpp
    source/editor/PlaybackControls.cpp
    source/editor/PresetSelector.cpp
    source/editor/PluginEditor.cpp
    source/editor/Widgets.cpp
    source/editor/WaveDisplay.cpp)
target_link_libraries (vornelo_editor PUBLIC vornelo_engine vornelo_assets)
target_compile_definitions (vornelo_editor PRIVATE VORNELO_WEBSITE="${VORNELO_WEBSITE}")
set_target_properties (vornelo_editor PROPERTIES POSITION_INDEPENDENT_CODE ON)
