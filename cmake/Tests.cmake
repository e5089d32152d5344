# Unit tests (GoogleTest through CTest) and benchmarks (Google Benchmark).

find_package (GTest REQUIRED)
include (GoogleTest)

add_executable (vornelo_tests
    tests/support/main.cpp
    tests/common/FaultCounter.cpp
    tests/common/Lists.cpp
    tests/common/TripleBuffer.cpp
    tests/common/WaveMailbox.cpp
    tests/physics/BasisHandOver.cpp
    tests/physics/GridTransform.cpp
    tests/physics/InitialShapes.cpp
    tests/physics/SpectralOperator.cpp
    tests/physics/WaveMeasures.cpp
    tests/voice/AntiAliasing.cpp
    tests/voice/BandLimitedPlayback.cpp
    tests/voice/BandLimitedTable.cpp
    tests/voice/CutoffTracking.cpp
    tests/voice/FilterLanes.cpp
    tests/voice/Envelope.cpp
    tests/voice/LowPassFilter.cpp
    tests/voice/ReadHead.cpp
    tests/voice/SampleType.cpp
    tests/voice/SimulatedWave.cpp
    tests/voice/StepSchedule.cpp
    tests/voice/StereoPlacement.cpp
    tests/voice/Voice.cpp
    tests/engine/DisplayChoice.cpp
    tests/engine/Lfo.cpp
    tests/engine/ModulationMatrix.cpp
    tests/engine/IdleWatch.cpp
    tests/engine/LinearGlide.cpp
    tests/engine/MasterBus.cpp
    tests/engine/OutputSafety.cpp
    tests/engine/ParameterTable.cpp
    tests/engine/Snapshot.cpp
    tests/engine/Tuning.cpp
    tests/engine/VoicePool.cpp
    tests/plugin/FactoryPresets.cpp
    tests/plugin/HostParameters.cpp
    tests/plugin/LiveChanges.cpp
    tests/plugin/Modulation.cpp
    tests/plugin/Mpe.cpp
    tests/plugin/PluginProcessor.cpp
    tests/plugin/StateReader.cpp
    tests/plugin/TuningState.cpp
    tests/plugin/UserPresets.cpp
    tests/render/WavePicture.cpp)
target_link_libraries (vornelo_tests PRIVATE vornelo_engine vornelo_juce GTest::gtest)
gtest_discover_tests (vornelo_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
target_compile_definitions (vornelo_tests PRIVATE VORNELO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")

# The layers of source/ include one way, and the shared containers and the physics stay free of
# the framework.
add_test (NAME Layers.IncludeOnlyTheirOwnAndThoseBelow
          COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/layers.sh" "${CMAKE_CURRENT_SOURCE_DIR}")
set_tests_properties (Layers.IncludeOnlyTheirOwnAndThoseBelow PROPERTIES LABELS unit)

# The built plug-ins, loaded as a host would load them.
get_target_property (VORNELO_VST3_PATH Vornelo_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property (VORNELO_LV2_PATH Vornelo_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property (VORNELO_LV2_URI Vornelo JUCE_LV2URI)

add_executable (vornelo_hosting_tests tests/support/main.cpp tests/system/PluginHosting.cpp)
target_link_libraries (vornelo_hosting_tests PRIVATE vornelo_engine vornelo_juce GTest::gtest)
target_compile_definitions (vornelo_hosting_tests PRIVATE
    VORNELO_VST3_PATH="${VORNELO_VST3_PATH}"
    VORNELO_LV2_PATH="${VORNELO_LV2_PATH}"
    VORNELO_LV2_URI="${VORNELO_LV2_URI}")
add_dependencies (vornelo_hosting_tests Vornelo_VST3 Vornelo_LV2)
gtest_discover_tests (vornelo_hosting_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

add_test (NAME LV2Bundle.ValidatesWithTheLV2Tools
          COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/lv2-bundle.sh" "${VORNELO_LV2_PATH}" "${VORNELO_LV2_URI}")

# A small LV2 host of our own (lilv and the LV2 C API, no framework): what the plug-in tells its
# host of its parameters' values.
pkg_check_modules (VORNELO_LILV REQUIRED IMPORTED_TARGET lilv-0)
add_executable (vornelo_lv2_host_tests tests/system/Lv2Host.cpp)
target_link_libraries (vornelo_lv2_host_tests PRIVATE PkgConfig::VORNELO_LILV GTest::gtest GTest::gtest_main)
add_dependencies (vornelo_lv2_host_tests Vornelo_LV2)
get_filename_component (VORNELO_LV2_DIR "${VORNELO_LV2_PATH}" DIRECTORY)
gtest_discover_tests (vornelo_lv2_host_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS validator ENVIRONMENT "LV2_PATH=${VORNELO_LV2_DIR}")

# A JACK client that plays a note into the plug-in in jalv and records its outputs.
pkg_check_modules (VORNELO_JACK REQUIRED IMPORTED_TARGET jack)
add_executable (vornelo_jack_probe tests/system/JackProbe.cpp)
target_link_libraries (vornelo_jack_probe PRIVATE PkgConfig::VORNELO_JACK)

add_test (NAME LV2Bundle.RunsInJalvOnADummyJackServer
          COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/lv2-jalv.sh" "${VORNELO_LV2_PATH}" "${VORNELO_LV2_URI}"
                  $<TARGET_FILE:vornelo_jack_probe>)
set_tests_properties (LV2Bundle.RunsInJalvOnADummyJackServer PROPERTIES LABELS validator)

add_test (NAME Install.LoadsFromATemporaryPrefix
          COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/install.sh" "${CMAKE_BINARY_DIR}" $<TARGET_FILE:vornelo_hosting_tests>)

add_test (NAME DebianPackage.InstallsAndLoads
          COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/debian-package.sh" "${CMAKE_BINARY_DIR}" "${PROJECT_VERSION}" $<TARGET_FILE:vornelo_hosting_tests>)

# Both install from the build tree, whose install step writes files there (the manifest, the
# packaged changelog): one at a time.
set_tests_properties (Install.LoadsFromATemporaryPrefix DebianPackage.InstallsAndLoads PROPERTIES RESOURCE_LOCK buildTreeInstall)

add_test (NAME VorneloRender.CommandLine
          COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/vornelo-render.sh" $<TARGET_FILE:vornelo-render> "${CMAKE_CURRENT_SOURCE_DIR}/demo/demo.mid")

# The editor needs an X display: every test runs under a virtual one. The tests on a display take
# turns (RESOURCE_LOCK display): two virtual displays started at the same moment may pick the same
# server number, and one test then loses its display to the other's end.
add_executable (vornelo_editor_tests
    tests/support/main.cpp
    tests/editor/EditorSettings.cpp
    tests/editor/PluginEditor.cpp
    tests/editor/VectorArtwork.cpp)
target_link_libraries (vornelo_editor_tests PRIVATE vornelo_editor vornelo_juce GTest::gtest)
target_compile_definitions (vornelo_editor_tests PRIVATE
    VORNELO_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    VORNELO_ASSETS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/assets")
set_target_properties (vornelo_editor_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "bash;${CMAKE_CURRENT_SOURCE_DIR}/tests/system/with-display.sh")
gtest_discover_tests (vornelo_editor_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit RESOURCE_LOCK display)

# What strict plug-in validators check, with the editor on a virtual display.
add_executable (vornelo_validator_tests tests/support/main.cpp tests/system/Validator.cpp)
target_link_libraries (vornelo_validator_tests PRIVATE vornelo_editor vornelo_juce GTest::gtest)
set_target_properties (vornelo_validator_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "bash;${CMAKE_CURRENT_SOURCE_DIR}/tests/system/with-display.sh")
gtest_discover_tests (vornelo_validator_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS validator RESOURCE_LOCK display)

# Many threads at once, as hosts drive a plug-in; the test command also runs it under
# ThreadSanitizer (build-tsan).
add_executable (vornelo_stress_tests tests/support/main.cpp tests/system/ThreadStress.cpp)
target_link_libraries (vornelo_stress_tests PRIVATE vornelo_editor vornelo_juce GTest::gtest)
set_target_properties (vornelo_stress_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "bash;${CMAKE_CURRENT_SOURCE_DIR}/tests/system/with-display.sh")
gtest_discover_tests (vornelo_stress_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS stress RESOURCE_LOCK display)

# The triple buffer's hand-over between two threads, alone: the test command runs it under
# ThreadSanitizer (build-tsan) with the thread-stress test.
add_executable (vornelo_handover_tests tests/common/TripleBuffer.cpp)
target_include_directories (vornelo_handover_tests PRIVATE source)
target_link_libraries (vornelo_handover_tests PRIVATE GTest::gtest GTest::gtest_main)
gtest_discover_tests (vornelo_handover_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "Handover." PROPERTIES LABELS stress)

add_test (NAME Standalone.OpensItsWindow
          COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/with-display.sh"
                  bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/standalone-window.sh" $<TARGET_FILE:Vornelo_Standalone>)
set_tests_properties (Standalone.OpensItsWindow PROPERTIES RESOURCE_LOCK display)

add_test (NAME Standalone.JoinsARunningJackServer
          COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/with-display.sh"
                  bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/standalone-jack.sh" $<TARGET_FILE:Vornelo_Standalone>)
set_tests_properties (Standalone.JoinsARunningJackServer PROPERTIES RESOURCE_LOCK display TIMEOUT 120)

# The audio thread's real-time safety: counts heap calls, locks, waits and sleeps with the C
# library's own functions replaced, so it stays out of the sanitizer builds (they replace them
# too); then runs again under strace, where any system call inside a block fails. The paced
# sessions judge blocks by their time, which a tracer distorts: strace runs the others.
add_executable (vornelo_realtime_tests tests/support/main.cpp tests/system/RealtimeSafety.cpp)
target_link_libraries (vornelo_realtime_tests PRIVATE vornelo_engine vornelo_juce GTest::gtest)
target_link_libraries (vornelo_realtime_tests PRIVATE ${CMAKE_DL_LIBS})
gtest_discover_tests (vornelo_realtime_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS realtime)

add_test (NAME RealtimeSafety.NoSystemCallInsideABlock
          COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/system/realtime-syscalls.sh" $<TARGET_FILE:vornelo_realtime_tests>
                  --gtest_filter=-*PacedRealtime.*)
set_tests_properties (RealtimeSafety.NoSystemCallInsideABlock PROPERTIES LABELS realtime)

# Every build of the vectorised kernels computes the same bits: a program printing fingerprints
# of what they compute, run natively and on emulated processors without AVX-512 or AVX2.
add_executable (vornelo_kernel_fingerprint tests/system/KernelFingerprint.cpp)
target_link_libraries (vornelo_kernel_fingerprint PRIVATE vornelo_engine vornelo_juce)
add_executable (vornelo_variant_tests tests/support/main.cpp tests/system/KernelVariants.cpp)
target_link_libraries (vornelo_variant_tests PRIVATE vornelo_juce GTest::gtest)
target_compile_definitions (vornelo_variant_tests PRIVATE VORNELO_KERNEL_FINGERPRINT="$<TARGET_FILE:vornelo_kernel_fingerprint>")
add_dependencies (vornelo_variant_tests vornelo_kernel_fingerprint)
gtest_discover_tests (vornelo_variant_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS variants)

# Every test program finds the shared helpers (tests/support) and may render offline.
foreach (program vornelo_tests vornelo_hosting_tests vornelo_editor_tests vornelo_validator_tests
                 vornelo_stress_tests vornelo_realtime_tests vornelo_kernel_fingerprint vornelo_variant_tests)
    target_include_directories (${program} PRIVATE tests)
    target_link_libraries (${program} PRIVATE vornelo_render)
endforeach()
