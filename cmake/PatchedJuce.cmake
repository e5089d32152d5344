# The framework's plug-in client module, with our patches (patches/), built in place of the
# system's copy. The module is copied into the build tree and patched there at configure time;
# /usr/share is never touched. Every plug-in wrapper target then compiles the patched copy.

set (VORNELO_PATCHED_MODULES "${CMAKE_BINARY_DIR}/patched-juce")
set (VORNELO_JUCE_PATCHES "${CMAKE_CURRENT_SOURCE_DIR}/patches/juce-vst3-private-data.patch"
                          "${CMAKE_CURRENT_SOURCE_DIR}/patches/juce-vst3-controller-defaults.patch"
                          "${CMAKE_CURRENT_SOURCE_DIR}/patches/juce-lv2-valid-description.patch"
                          "${CMAKE_CURRENT_SOURCE_DIR}/patches/juce-lv2-report-values.patch")

file (REMOVE_RECURSE "${VORNELO_PATCHED_MODULES}")
file (COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${VORNELO_PATCHED_MODULES}")

foreach (patch_file IN LISTS VORNELO_JUCE_PATCHES)
    execute_process (COMMAND patch --forward --batch --silent -p1 -d "${VORNELO_PATCHED_MODULES}" -i "${patch_file}"
                     RESULT_VARIABLE patch_result)

    if (NOT patch_result EQUAL 0)
        message (FATAL_ERROR "Could not apply ${patch_file} to the framework's plug-in client module")
    endif()
endforeach()

# Re-run the configuration when a patch changes.
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORNELO_JUCE_PATCHES})

foreach (format VST3 LV2 Standalone VST AU AUv3 AAX Unity)
    if (TARGET juce_audio_plugin_client_${format})
        get_target_property (wrapper_sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
        list (TRANSFORM wrapper_sources REPLACE "^${JUCE_MODULES_DIR}/juce_audio_plugin_client/" "${VORNELO_PATCHED_MODULES}/juce_audio_plugin_client/")
        set_target_properties (juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${wrapper_sources}")
    endif()
endforeach()
