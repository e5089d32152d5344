# The engine library: containers, the simulation, voices, the voice pool and the processor.
# It holds none of JUCE's compiled module code; each executable links exactly one copy of it,
# the plug-in through its shared code and everything else through vornelo_juce.

add_library (vornelo_juce_options INTERFACE)
target_compile_definitions (vornelo_juce_options INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
target_link_libraries (vornelo_juce_options INTERFACE
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# The factory bank: the state files of presets/ and their list, embedded.
file (GLOB VORNELO_PRESET_STATES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/presets/*.state")
vornelo_add_binary_data (vornelo_presets
    HEADER_NAME VorneloPresets.h
    NAMESPACE VorneloPresets
    SOURCES "${PROJECT_SOURCE_DIR}/presets/bank.tsv" ${VORNELO_PRESET_STATES})

# One library in layers, each a folder of source/ that includes only those before it: common
# (lock-free hand-overs, lists), physics (the grid and its solver), voice, engine (the pool and
# its bus), plugin (the processor the host talks to). The editor is a library of its own.
add_library (vornelo_engine STATIC
    source/common/FaultCounter.cpp
    source/common/WaveMailbox.cpp
    source/physics/GridTransform.cpp
    source/physics/InitialShapes.cpp
    source/physics/SpectralOperator.cpp
    source/physics/SpectralOperatorBuilder.cpp
    source/physics/SpectralWave.cpp
    source/physics/SplitStep.cpp
    source/physics/StepPhases.cpp
    source/physics/WaveMeasures.cpp
    source/voice/BandLimitedRuns.cpp
    source/voice/BandLimitedTable.cpp
    source/voice/FilterLanes.cpp
    source/voice/SampleType.cpp
    source/voice/SimulatedWave.cpp
    source/voice/Voice.cpp
    source/voice/VoiceLanes.cpp
    source/engine/Lfo.cpp
    source/engine/MasterBus.cpp
    source/engine/Modulation.cpp
    source/engine/MpeZones.cpp
    source/engine/ModulationMatrix.cpp
    source/engine/KeyboardMapping.cpp
    source/engine/ScalaScale.cpp
    source/engine/ScalaText.cpp
    source/engine/Snapshot.cpp
    source/engine/Tuning.cpp
    source/engine/VoicePool.cpp
    source/plugin/FactoryPresets.cpp
    source/plugin/HostParameters.cpp
    source/plugin/PluginProcessor.cpp
    source/plugin/StateReader.cpp
    source/plugin/TuningState.cpp
    source/plugin/UserPresets.cpp)
target_include_directories (vornelo_engine PUBLIC source "${JUCE_MODULES_DIR}")
target_link_libraries (vornelo_engine PUBLIC vornelo_juce_options vornelo_pocketfft PRIVATE vornelo_presets Eigen3::Eigen)
set_target_properties (vornelo_engine PROPERTIES POSITION_INDEPENDENT_CODE ON)
# No fused multiply-adds: the kernels built for AVX2 must round exactly as the baseline ones do,
# so that a render is the same on every x86-64 processor.
target_compile_options (vornelo_engine PRIVATE -ffp-contract=off)

# JUCE's modules, compiled once for the tests, benchmarks and command-line tools. Hosting of
# VST3 and LV2 lets the tests load the built plug-ins.
add_library (vornelo_juce STATIC)
target_link_libraries (vornelo_juce
    PRIVATE juce::juce_audio_utils juce::juce_audio_formats
    PUBLIC vornelo_juce_options)
target_compile_definitions (vornelo_juce
    PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1 JUCE_STANDALONE_APPLICATION=1 JUCE_MODAL_LOOPS_PERMITTED=1
    INTERFACE $<TARGET_PROPERTY:vornelo_juce,COMPILE_DEFINITIONS>)
target_include_directories (vornelo_juce INTERFACE $<TARGET_PROPERTY:vornelo_juce,INCLUDE_DIRECTORIES>)
target_link_libraries (vornelo_juce PUBLIC PkgConfig::VORNELO_SYSTEM_LIBS ${CMAKE_DL_LIBS})
