# The editor: the embedded fonts and drawings, and the window with its widgets.

set (VORNELO_WEBSITE "https://vornelo.example" CACHE STRING
     "Root URL of the project's web site, opened by the editor's link buttons (scheme and host, no trailing slash)")

vornelo_add_binary_data (vornelo_assets
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES
        ${PROJECT_SOURCE_DIR}/assets/fonts/Inter-Light.otf
        ${PROJECT_SOURCE_DIR}/assets/fonts/Inter-Medium.otf
        ${PROJECT_SOURCE_DIR}/assets/svg/attack.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/decay.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/donate.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/filter-envelope.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/filter-frequency.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/filter-resonance.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/gain.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/glide.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/logo.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/potential-amount.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/potential-scale.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/potential-shift.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/potential-type.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/pre-start.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/release.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/reverb.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/sample-type.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/simulation-speed.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/stereoize.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/sustain.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/timesteps.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/update.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/voices.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/wave-scale.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/wave-shift.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/wave-type.svg
        ${PROJECT_SOURCE_DIR}/assets/svg/website.svg)

add_library (vornelo_editor STATIC
    source/editor/EditorAssets.cpp
    source/editor/EditorLookAndFeel.cpp
    source/editor/EditorMenu.cpp
    source/editor/EditorSettings.cpp
    source/editor/Icons.cpp
    source/editor/ModulationMarkers.cpp
    source/editor/ModulationPage.cpp
    source/editor/ModulationSlotRow.cpp
    source/editor/PageTabs.cpp
    source/editor/PlaybackControls.cpp
    source/editor/PresetSelector.cpp
    source/editor/TuningMenu.cpp
    source/editor/PluginEditor.cpp
    source/editor/Widgets.cpp
    source/editor/VectorArtwork.cpp
    source/editor/WaveDisplay.cpp)
target_link_libraries (vornelo_editor PUBLIC vornelo_engine vornelo_assets)
target_compile_definitions (vornelo_editor PRIVATE VORNELO_WEBSITE="${VORNELO_WEBSITE}")
set_target_properties (vornelo_editor PROPERTIES POSITION_INDEPENDENT_CODE ON)
