# The plug-in in every format the platform supports.

set (VORNELO_FORMATS VST3 LV2 Standalone)
if (APPLE)
    list (APPEND VORNELO_FORMATS AU)
endif()

juce_add_plugin (Vornelo
    PRODUCT_NAME "Vornelo"
    COMPANY_NAME "Vornelo"
    COMPANY_WEBSITE "https://vornelo.example"
    COMPANY_EMAIL "mailto:contact@vornelo.example"
    DESCRIPTION "Polyphonic synthesizer playing live simulations of the Schroedinger equation"
    VERSION 0.9
    PLUGIN_MANUFACTURER_CODE Vrnl
    PLUGIN_CODE Vrn1
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Instrument Synth
    AU_MAIN_TYPE kAudioUnitType_MusicDevice
    LV2URI "https://vornelo.example/plugins/vornelo"
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS ${VORNELO_FORMATS})

target_sources (Vornelo PRIVATE source/plugin/PluginEntry.cpp)

# The Standalone joins a running JACK server (StandaloneApp.cpp). The framework loads the JACK
# library when it runs, so the plug-ins and the Standalone start where JACK is not installed.
target_compile_definitions (Vornelo PUBLIC JUCE_JACK=1 JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
if (TARGET Vornelo_Standalone)
    target_sources (Vornelo_Standalone PRIVATE source/plugin/StandaloneApp.cpp)
endif()

target_link_libraries (Vornelo
    PRIVATE
        vornelo_editor
        juce::juce_audio_utils
        PkgConfig::VORNELO_SYSTEM_LIBS
        juce::juce_recommended_lto_flags)

# The wrappers compile the patched copy of the client module (cmake/PatchedJuce.cmake); its headers
# must be found before the system's, or compilers that tell files apart by path (clang) read both.
foreach (format IN LISTS VORNELO_FORMATS)
    target_include_directories (Vornelo_${format} BEFORE PRIVATE "${VORNELO_PATCHED_MODULES}")
endforeach()

# A sanitizer's runtime lives in the executable that loads the plug-in (a test host, a fuzzer), so
# a checking build's plug-in leaves those symbols to it.
if (VORNELO_SANITIZE)
    foreach (format VST3 LV2)
        target_link_options (Vornelo_${format} PRIVATE "-Wl,--allow-shlib-undefined" "-Wl,-z,undefs")
    endforeach()
endif()

# Debian's wrapper headers give the LV2 URI a fallback (the bare product name) before the
# generated definition is read, which would leave the bundle with a relative URI: define it here.
if (TARGET Vornelo_LV2)
    get_target_property (VORNELO_LV2URI Vornelo JUCE_LV2URI)
    target_compile_definitions (Vornelo_LV2 PRIVATE JucePlugin_LV2URI="${VORNELO_LV2URI}")
endif()
